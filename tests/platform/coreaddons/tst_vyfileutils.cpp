/*
 * Checks how VyFileUtils picks free file names, writes new files, replaces old ones, makes private
 * directories and turns file name bytes into text and back. The tests work in temporary
 * directories, and after most writes they compare the full directory listing as well as the
 * content, so that a forgotten temporary file fails them too. Where a test needs several
 * processes, a file size limit or a failing directory flush, startWriter() runs a separate writer
 * program, and its exit code and output are judged instead of a return value. A function ending in
 * _data fills the table from which the test of the same name fetches its row.
 */
#include <vyfileutils.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class TestVyFileUtils : public QObject
{
    Q_OBJECT

private:
    // Creates an empty file, or empties one that is there. A failure marks the running test as
    // failed but returns only from this helper, so the caller still goes on.
    static void touch(const QString &file)
    {
        QFile f(file);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(file));
    }

    // Replaces whatever the file held. The result is false when the file cannot be opened or takes
    // fewer bytes than given.
    static bool writeFile(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    // A file that cannot be opened reads as empty, so a comparison with content that is not empty
    // also proves that the file is there.
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every entry, hidden ones included, so that leftovers of a write show.
    static QStringList allEntries(const QString &dir)
    {
        // QDir::System is what brings dangling links into the list, which several tests rely on.
        // The order by name lets the result be compared with a sorted list.
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Starts the writer program; with @p sizeLimit it runs under that file
    // size limit, with SIGXFSZ ignored so that a write past it fails with
    // EFBIG instead of killing the process.
    static void startWriter(QProcess *process, const QStringList &args, rlim_t sizeLimit = RLIM_INFINITY)
    {
        if (sizeLimit != RLIM_INFINITY) {
            // The modifier runs in the child between fork and exec, so the limit never touches the
            // test process. An ignored signal stays ignored across exec, which a handler would
            // not.
            process->setChildProcessModifier([sizeLimit] {
                ::signal(SIGXFSZ, SIG_IGN);
                // Soft and hard limit are the same, so an ordinary process cannot raise its limit
                // again.
                const struct rlimit limit = {sizeLimit, sizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        process->start(QStringLiteral(VYFILEWRITER_BIN), args);
    }

private Q_SLOTS:
    // A name that ends in "/" in the first column stands for a directory; the others become empty
    // files.
    void suggestName_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free") << QStringList() << "contact.vcard"
                              << "contact.vcard";
        QTest::newRow("taken") << QStringList {"contact.vcard"} << "contact.vcard"
                               << "contact 1.vcard";
        QTest::newRow("first numbers taken") << QStringList {"contact.vcard", "contact 1.vcard", "contact 2.vcard"} << "contact.vcard"
                                             << "contact 3.vcard";
        // Numbers are tried from 1 upwards and the first gap wins: with "contact 2.vcard" taken,
        // the answer is 1 and not 3.
        QTest::newRow("smallest free number") << QStringList {"contact.vcard", "contact 2.vcard"} << "contact.vcard"
                                              << "contact 1.vcard";
        // A number already at the end of the name is counted up, so "contact 4" becomes "contact
        // 5" rather than "contact 4 1".
        QTest::newRow("counts on from a number") << QStringList {"contact 4.vcard"} << "contact 4.vcard"
                                                 << "contact 5.vcard";
        // Names that differ only in case count as taken here, although the file system may allow
        // both.
        QTest::newRow("taken with other case") << QStringList {"Contact.VCARD"} << "contact.vcard"
                                               << "contact 1.vcard";
        QTest::newRow("directory of that name") << QStringList {"contact.vcard/"} << "contact.vcard"
                                                << "contact 1.vcard";
        // With several dots only the last part is the extension. The next row is the exception:
        // "tar.gz" stays together, and the number goes before both parts.
        QTest::newRow("several dots") << QStringList {"my.old.contact.vcf"} << "my.old.contact.vcf"
                                      << "my.old.contact 1.vcf";
        QTest::newRow("tarball") << QStringList {"archive.tar.gz"} << "archive.tar.gz"
                                 << "archive 1.tar.gz";
        QTest::newRow("no extension") << QStringList {"README"} << "README"
                                      << "README 1";
        // The leading dot of a hidden file does not start an extension, so the number goes to the
        // end. A dot with nothing behind it, as in the next row, starts none either.
        QTest::newRow("hidden file") << QStringList {".bashrc"} << ".bashrc"
                                     << ".bashrc 1";
        QTest::newRow("trailing dot") << QStringList {"odd."} << "odd."
                                      << "odd. 1";
        // " Who" after the dot is not taken for an extension; otherwise the result would be "Dr 1.
        // Who".
        QTest::newRow("dot before words") << QStringList {"Dr. Who"} << "Dr. Who"
                                          << "Dr. Who 1";
    }

    void suggestName()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, oldName);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &name : std::as_const(existing)) {
            if (name.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
            } else {
                touch(dir.filePath(name));
            }
        }
        const QString got = VyFileUtils::suggestName(QUrl::fromLocalFile(dir.path()), oldName);
        QCOMPARE(got, expected);
        // suggestName() only proposes a name and creates nothing. The caller has to make the file
        // itself, and until then the name is not reserved.
        QVERIFY(!QFileInfo::exists(dir.filePath(got)));
    }

    // The data source adds contact after contact; each name must be new.
    void successiveNamesAreDistinct()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The trailing separator of a directory URL does not matter.
        const QUrl base = QUrl::fromLocalFile(dir.path() + QLatin1Char('/'));
        // Remembers the names handed out so far, so that a repeated one is reported by name.
        QSet<QString> names;
        for (int i = 0; i < 50; ++i) {
            const QString name = VyFileUtils::suggestName(base, QStringLiteral("contact.vcard"));
            QVERIFY(name.endsWith(QLatin1String(".vcard")));
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            // Without this the next round would find the name still free and get it again. With it
            // the names run from "contact.vcard" through "contact 1.vcard" to "contact 49.vcard".
            touch(dir.filePath(name));
        }
    }

    void danglingLinkCounts()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The link leads to a file that does not exist, so an existence check that follows links
        // would call the name free. The entry itself has to count.
        QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("contact.vcard")));
        QCOMPARE(VyFileUtils::suggestName(QUrl::fromLocalFile(dir.path()), "contact.vcard"), "contact 1.vcard");
    }

    void missingDirectoryHasEveryName()
    {
        QTemporaryDir dir;
        // Where there is no directory nothing can be taken, so the name comes back unchanged and
        // not as an error.
        QCOMPARE(VyFileUtils::suggestName(QUrl::fromLocalFile(dir.filePath("not/there")), "contact.vcard"), "contact.vcard");
    }

    // The ending of a name in the first column tells what to create: "/" a directory, "@" a
    // dangling link, anything else a file with the content "old".
    void writeNewFile_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free name") << QStringList() << "card.vcf"
                                   << "card.vcf";
        QTest::newRow("taken name") << QStringList {"card.vcf"} << "card.vcf"
                                    << "card 1.vcf";
        // Unlike suggestName(), the file system decides: here names differ in case.
        QTest::newRow("other case is another name") << QStringList {"CARD.vcf"} << "card.vcf"
                                                    << "card.vcf";
        QTest::newRow("several taken") << QStringList {"card.vcf", "card 1.vcf", "card 2.vcf"} << "card.vcf"
                                       << "card 3.vcf";
        QTest::newRow("directory of that name") << QStringList {"card.vcf/"} << "card.vcf"
                                                << "card 1.vcf";
        QTest::newRow("dangling link of that name") << QStringList {"card.vcf@"} << "card.vcf"
                                                    << "card 1.vcf";
    }

    // What is there already is never replaced, and nothing but the new file is left.
    void writeNewFile()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Collects the names as they appear on disk, without the markers, for the listing expected
        // at the end.
        QStringList before;
        for (const QString &entry : std::as_const(existing)) {
            if (entry.endsWith(QLatin1Char('/'))) {
                before << entry.chopped(1);
                QVERIFY(QDir(dir.path()).mkdir(before.last()));
            } else if (entry.endsWith(QLatin1Char('@'))) {
                before << entry.chopped(1);
                QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(before.last())));
            } else {
                before << entry;
                QVERIFY(writeFile(dir.filePath(entry), "old"));
            }
        }
        const QByteArray data = "BEGIN:VCARD\r\nEND:VCARD\r\n";
        QString error;
        const QString path = VyFileUtils::writeNewFile(dir.path(), name, data, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        // The result is the full path under the name really used, which need not be the one asked
        // for.
        QCOMPARE(path, dir.filePath(expected));
        QCOMPARE(readFile(path), data);
        for (const QString &entry : std::as_const(existing)) {
            // Only plain files were given content, so directories and dangling links have nothing
            // to compare. The listing below covers them.
            if (!entry.endsWith(QLatin1Char('/')) && !entry.endsWith(QLatin1Char('@'))) {
                QCOMPARE(readFile(dir.filePath(entry)), QByteArray("old"));
            }
        }
        // The new name has to be sorted in, because the listing comes back by name. "card 3.vcf"
        // goes before "card.vcf", as a space sorts before a dot.
        QStringList after = before;
        after << expected;
        after.sort();
        QCOMPARE(allEntries(dir.path()), after);
        // Readable by whoever may read the directory, as any new file.
        QVERIFY(QFileInfo(path).permissions() & QFile::ReadOwner);
    }

    // Writers in several processes, all asking for the same name at once:
    // every file lands under a name of its own, none replaces another.
    void concurrentWritersLoseNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const int writers = 6;
        const int filesEach = 25;
        // A QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> processes;
        QList<qint64> pids;
        // All writers are started before the first is waited for, so that they run side by side
        // and compete for the same names.
        for (int i = 0; i < writers; ++i) {
            processes.push_back(std::make_unique<QProcess>());
            startWriter(processes.back().get(),
                        {QStringLiteral("new"), dir.path(), QStringLiteral("card.vcf"), QStringLiteral("200"), QString::number(filesEach)});
            // The process id is known only once the process runs. It is kept at the same index as
            // its writer, because the files are matched to it below.
            QVERIFY(processes.back()->waitForStarted());
            pids << processes.back()->processId();
        }
        QSet<QString> written;
        for (int i = 0; i < writers; ++i) {
            QProcess *p = processes.at(i).get();
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            // The writer prints one path per line. Without trimmed() the last line end would give
            // an extra empty entry, and the count would be off by one.
            const QList<QByteArray> lines = p->readAllStandardOutput().trimmed().split('\n');
            QCOMPARE(lines.size(), filesEach);
            for (int n = 0; n < lines.size(); ++n) {
                const QString path = QString::fromLocal8Bit(lines.at(n));
                // The set spans all writers, so a path reported by two of them is caught here,
                // even if the file holds a complete card.
                QVERIFY2(!written.contains(path), qPrintable(path));
                written.insert(path);
                // The file named is the one this writer wrote as its n-th.
                const QByteArray expected = "writer " + QByteArray::number(pids.at(i)) + " file " + QByteArray::number(n) + '\n';
                QVERIFY2(readFile(path).startsWith(expected), qPrintable(path));
            }
        }
        // Six writers with 25 files each make 150 different paths, and the listing below must show
        // exactly as many entries.
        QCOMPARE(written.size(), writers * filesEach);
        // No temporary file is left behind.
        QCOMPARE(allEntries(dir.path()).size(), writers * filesEach);
    }

    void writeFailsPastFileSizeLimit_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("fits");
        // The same number is passed to startWriter() in the test, and the two have to change
        // together. The rows around it use 16384 bytes, which still fit, and 16385, which do not.
        const int limit = 16 * 1024;
        QTest::newRow("new file past the limit") << "new" << 4 * limit << false;
        QTest::newRow("new file one byte past") << "new" << limit + 1 << false;
        QTest::newRow("new file at the limit") << "new" << limit << true;
        QTest::newRow("replacement past the limit") << "replace" << 4 * limit << false;
        QTest::newRow("replacement at the limit") << "replace" << limit << true;
        // The same sizes again, with the content handed to the writer's replacement in pieces,
        // where a failure can come after some pieces have been taken.
        QTest::newRow("replacement in pieces past the limit") << "replace-pieces" << 4 * limit << false;
        QTest::newRow("replacement in pieces at the limit") << "replace-pieces" << limit << true;
    }

    // A write that fails part-way (here: the file size limit, as a full disk
    // would) is reported, and leaves neither a new file nor a damaged old one.
    void writeFailsPastFileSizeLimit()
    {
        QFETCH(QString, mode);
        QFETCH(int, size);
        QFETCH(bool, fits);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString old = dir.filePath(QStringLiteral("old.vcf"));
        // The old file is there in every mode. For a replacement it is the target; for a new file
        // it is a bystander that must stay as it was.
        QVERIFY(writeFile(old, "old content"));

        QProcess writer;
        // The modes take different arguments: "new" wants directory, name, size and number of
        // files, the others the path of the file and a size.
        const QStringList args = mode == QLatin1String("new")
            ? QStringList {mode, dir.path(), QStringLiteral("new.vcf"), QString::number(size), QStringLiteral("1")}
            : QStringList {mode, old, QString::number(size)};
        startWriter(&writer, args, 16 * 1024);
        QVERIFY(writer.waitForFinished(60000));
        // A writer killed by SIGXFSZ would show up here as a crash. The failure has to arrive as
        // an error the program reports itself.
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        const QByteArray err = writer.readAllStandardError();
        if (fits) {
            QVERIFY2(writer.exitCode() == 0, err.constData());
            const QString target = mode == QLatin1String("new") ? dir.filePath(QStringLiteral("new.vcf")) : old;
            QCOMPARE(readFile(target).size(), size);
            // A new file stands beside the old one, which makes two entries; a replacement leaves
            // one.
            QCOMPARE(allEntries(dir.path()).size(), mode == QLatin1String("new") ? 2 : 1);
            return;
        }
        QCOMPARE(writer.exitCode(), 1);
        // The writer prints the paths it has written, so after a failure there must be none.
        QVERIFY(writer.readAllStandardOutput().isEmpty());
        // The message names the file and the cause.
        QVERIFY2(err.contains(mode == QLatin1String("new") ? "new.vcf" : "old.vcf"), err.constData());
        // The expected text is the system's own message for EFBIG, fetched in this process rather
        // than spelled out.
        QVERIFY2(err.contains(qPrintable(qt_error_string(EFBIG))), err.constData());
        QCOMPARE(allEntries(dir.path()), QStringList {QStringLiteral("old.vcf")});
        QCOMPARE(readFile(old), QByteArray("old content"));
    }

    void replaceKeepsPermissionsAndLinks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString real = dir.filePath(QStringLiteral("real.vcf"));
        QVERIFY(writeFile(real, "old"));
        // 0640 is neither the private 0600 nor the 0644 that a new file gets under a umask of 022,
        // so a mode that was not carried over would show.
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
        const QString link = dir.filePath(QStringLiteral("link.vcf"));
        QVERIFY(QFile::link(real, link));

        QString error;
        QVERIFY2(VyFileUtils::replaceFile(link, "new", &error), qPrintable(error));
        // The rename has to happen at the place the link leads to. Done on the link's own path, it
        // would turn the link into a plain file and leave the real one with the old content.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(real), QByteArray("new"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
        // The mask drops the file type bits that st_mode also holds and keeps the permissions with
        // the setuid, setgid and sticky bits.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(allEntries(dir.path()), QStringList({QStringLiteral("link.vcf"), QStringLiteral("real.vcf")}));

        // A file that is not there yet is created.
        const QString fresh = dir.filePath(QStringLiteral("fresh.vcf"));
        QVERIFY2(VyFileUtils::replaceFile(fresh, "fresh", &error), qPrintable(error));
        QCOMPARE(readFile(fresh), QByteArray("fresh"));
    }

    // Content handed over piece by piece lands whole; content that gives up
    // part-way leaves the old file and nothing else.
    void replaceFromPieces()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("export.vcf"));
        QVERIFY(writeFile(path, "old content"));
        // The empty piece in the middle must not be taken for the end of the content or for a
        // failed write. The large one makes the content bigger than a single small buffer.
        const QList<QByteArray> pieces {"BEGIN:VCARD\r\n", QByteArray(), QByteArray(100000, 'x'), "END:VCARD\r\n"};
        QString error;
        QVERIFY2(VyFileUtils::replaceFile(
                     path,
                     [&pieces](const std::function<bool(QByteArrayView)> &write) {
                         for (const QByteArray &piece : pieces) {
                             // A refused piece ends the production at once, and the false is
                             // passed on, so that replaceFile() learns that the content is not
                             // complete.
                             if (!write(piece)) {
                                 return false;
                             }
                         }
                         return true;
                     },
                     &error),
                 qPrintable(error));
        QCOMPARE(readFile(path), pieces.join());

        int asked = 0;
        const bool replaced = VyFileUtils::replaceFile(
            path,
            [&asked](const std::function<bool(QByteArrayView)> &write) {
                ++asked;
                // The piece is really written first, and only then does the callback report
                // failure. So there is half a file to throw away, not just an empty one.
                return write("half a card") && false;
            },
            &error);
        QVERIFY(!replaced);
        // The callback is asked once and not again after it has given up.
        QCOMPARE(asked, 1);
        QVERIFY2(error.contains(QLatin1String("export.vcf")), qPrintable(error));
        // The content is still that of the successful replacement above, not "old content".
        QCOMPARE(readFile(path), pieces.join());
        QCOMPARE(allEntries(dir.path()), QStringList {QStringLiteral("export.vcf")});
    }

    // The text after a colon in the operation is the name for the new file; without one the test
    // uses "x.vcf". The message need only be part of the error reported.
    void writeErrors_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("target"); // relative to a temporary directory
        QTest::addColumn<QString>("message");
        QTest::newRow("new file in a missing directory") << "new"
                                                         << "missing"
                                                         << "no such directory";
        QTest::newRow("new file with a path as name") << "new:a/b.vcf"
                                                      << "."
                                                      << "not a file name";
        QTest::newRow("new file named dot dot") << "new:.."
                                                << "."
                                                << "not a file name";
        QTest::newRow("replacing a directory") << "replace"
                                               << "sub"
                                               << "not a regular file";
        // Here a plain file stands where a directory is needed, and the expected text is the
        // system's message for that.
        QTest::newRow("replacing below a file") << "replace"
                                                << "plain/x.vcf"
                                                << "Not a directory";
        QTest::newRow("replacing through a dangling link") << "replace"
                                                           << "dangling"
                                                           << "leads nowhere";
        // Its owner made it read-only: the rename would replace it all the same.
        QTest::newRow("replacing a read-only file") << "replace"
                                                    << "readonly"
                                                    << "read-only";
        // The permissions that count are those of the file the link leads to.
        QTest::newRow("replacing a read-only file through a link") << "replace"
                                                                   << "readonly-link"
                                                                   << "read-only";
    }

    void writeErrors()
    {
        QFETCH(QString, operation);
        QFETCH(QString, target);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Sets up every kind of target for all rows, whichever of them a row uses, so that the
        // checks at the end can be the same for all.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "plain"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling"))));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("readonly")), "kept"));
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("readonly"))).constData(), 0444), 0);
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("readonly")), dir.filePath(QStringLiteral("readonly-link"))));
        const QStringList before = allEntries(dir.path());
        QString error;
        if (operation.startsWith(QLatin1String("new"))) {
            // section() with index 1 gives the part after the first colon: "a/b.vcf" for
            // "new:a/b.vcf", and nothing for plain "new".
            const QString name = operation.section(QLatin1Char(':'), 1);
            QCOMPARE(VyFileUtils::writeNewFile(dir.filePath(target), name.isEmpty() ? QStringLiteral("x.vcf") : name, "data", &error),
                     QString());
        } else {
            QVERIFY(!VyFileUtils::replaceFile(dir.filePath(target), "data", &error));
        }
        QVERIFY2(error.contains(message), qPrintable(error));
        // A refused operation must leave the listing as it was, which also rules out a temporary
        // file made before the refusal.
        QCOMPARE(allEntries(dir.path()), before);
        QCOMPARE(readFile(dir.filePath(QStringLiteral("plain"))), QByteArray("plain"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("readonly"))), QByteArray("kept"));
    }

    // A flush of the directory that fails after the rename leaves the old
    // state, as every other failure does: a caller that retries finds
    // nothing changed.
    void failedDirectoryFlushLeavesTheOldState_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("replacing a file") << true;
        QTest::newRow("creating a file") << false;
    }
    void failedDirectoryFlushLeavesTheOldState()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("card.vcf"));
        if (existing) {
            QVERIFY(writeFile(path, "old content"));
        }
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The preloaded library makes fsync() fail for directories only, so the content still
        // reaches its file and the failure comes at the flush of the directory. It is set for the
        // child alone.
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAILFSYNC_LIB));
        // A sanitized writer accepts a library loaded before its runtime.
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        writer.setProcessEnvironment(env);
        startWriter(&writer, {QStringLiteral("replace"), path, QStringLiteral("100")});
        QVERIFY(writer.waitForFinished(30000));
        const QByteArray err = writer.readAllStandardError();
        QCOMPARE(writer.exitCode(), 1);
        // The message shows that the run failed at the intended step and not earlier, where the
        // old state would be no achievement.
        QVERIFY2(err.contains("flush directory"), err.constData());
        if (existing) {
            QCOMPARE(readFile(path), QByteArray("old content"));
            QCOMPARE(allEntries(dir.path()), QStringList {QStringLiteral("card.vcf")});
        } else {
            // With no old file the old state is an empty directory, so the file that the rename
            // had already put in place has to be gone again.
            QCOMPARE(allEntries(dir.path()), QStringList());
        }
    }

    // Files and directories for personal data are private to their owner.
    void privateFilesAndDirectories()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // None of the three levels exists yet, and each one has to come out with the private mode,
        // not only the last.
        const QString deep = dir.filePath(QStringLiteral("a/b/c"));
        QString error;
        QVERIFY2(VyFileUtils::makePrivatePath(deep, &error), qPrintable(error));
        for (const QString &made : {dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("a/b")), deep}) {
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(made).constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
        }
        // A directory that is there already counts as success, and the error argument may be left
        // out.
        QVERIFY(VyFileUtils::makePrivatePath(deep)); // there already
        QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "plain"));
        // "plain" is a file, so nothing can be created below it, and the error has to say so.
        QVERIFY(!VyFileUtils::makePrivatePath(dir.filePath(QStringLiteral("plain/sub")), &error));
        QVERIFY2(error.contains(QLatin1String("not a directory")), qPrintable(error));

        // The flag asks for a file that only its owner may read and write, which the mode 0600
        // below confirms.
        const QString path = VyFileUtils::writeNewFile(deep, QStringLiteral("card.vcf"), "data", &error, VyFileUtils::PrivateFile);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
    }

    // A byte that is not part of valid UTF-8 becomes the character 0xEF00 plus its value: 0xFC
    // turns into U+EFFC. Valid sequences are decoded as usual.
    void fileNameCodec_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("Bob.vcf") << QStringLiteral("Bob.vcf");
        QTest::newRow("utf-8") << QByteArray("J\xc3\xbcrgen.vcf") << QString::fromUtf8("J\xc3\xbcrgen.vcf");
        QTest::newRow("latin-1") << QByteArray("J\xfcrgen.vcf") << (QStringLiteral("J") + QChar(0xEFFC) + QStringLiteral("rgen.vcf"));
        QTest::newRow("cut sequence at the end") << QByteArray("a\xc3") << (QStringLiteral("a") + QChar(0xEFC3));
        // Read loosely, these two bytes would give a "/", which would split the name into a path.
        // Both are escaped instead, so no separator appears.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << (QString(QChar(0xEFC0)) + QChar(0xEFAF));
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << (QString(QChar(0xEFED)) + QChar(0xEFA0) + QChar(0xEF80));
        // A name that holds an escape character itself keeps its bytes apart.
        QTest::newRow("escape character in the name")
            << QByteArray("x\xee\xbf\xbc") << (QStringLiteral("x") + QChar(0xEFEE) + QChar(0xEFBF) + QChar(0xEFBC));
        // U+E000 is for private use too, but lies outside the range used for escapes, so it is
        // decoded like other text.
        QTest::newRow("other private use") << QByteArray("\xee\x80\x80") << QString(QChar(0xE000));
        QTest::newRow("astral") << QByteArray("\xf0\x9f\x98\x80.vcf") << QString::fromUtf8("\xf0\x9f\x98\x80.vcf");
    }

    // Every byte string names its own file after a round trip through text.
    void fileNameCodec()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Both directions are checked against the table. A pair of functions that made the same
        // mistake both ways would pass a mere round trip.
        QCOMPARE(VyFileUtils::decodeFileName(bytes), text);
        QCOMPARE(VyFileUtils::encodeFileName(text), bytes);
    }

    void writesUnderNamesThatAreNotUtf8()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = VyFileUtils::decodeFileName("J\xfcrgen.vcf");
        QString error;
        const QString path = VyFileUtils::writeNewFile(dir.path(), name, "first", &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        // The path is put together from bytes and looked up with system calls, so the check does
        // not depend on how Qt would translate the name.
        const QByteArray native = QFile::encodeName(dir.path()) + "/J\xfcrgen.vcf";
        QVERIFY(::access(native.constData(), F_OK) == 0);
        // Takes the path that writeNewFile() returned, so that text must lead back to the same
        // bytes on disk.
        QVERIFY2(VyFileUtils::replaceFile(path, "second", &error), qPrintable(error));
        struct stat st;
        QCOMPARE(::stat(native.constData(), &st), 0);
        // "second" has six bytes and "first" has five, so the size alone tells that this file was
        // replaced and not another one created beside it.
        QCOMPARE(qint64(st.st_size), qint64(6));
    }

    // suggestName() has no argument for an error, so each row names the warning that must be
    // logged along with the empty result.
    void badInput_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("message");
        QTest::newRow("remote URL") << QUrl("https://example.org/dir/") << "contact.vcard"
                                    << "not a local directory";
        QTest::newRow("empty URL") << QUrl() << "contact.vcard"
                                   << "not a local directory";
        QTest::newRow("empty name") << QUrl::fromLocalFile("/tmp") << ""
                                    << "not a file name";
        QTest::newRow("path as name") << QUrl::fromLocalFile("/tmp") << "a/contact.vcard"
                                      << "not a file name";
        QTest::newRow("dot dot") << QUrl::fromLocalFile("/tmp") << ".."
                                 << "not a file name";
    }

    void badInput()
    {
        QFETCH(QUrl, base);
        QFETCH(QString, oldName);
        QFETCH(QString, message);
        // Has to come before the call, as it announces the message. If the warning does not
        // appear, the test fails. The text is escaped so that it is matched literally.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(message)));
        QCOMPARE(VyFileUtils::suggestName(base, oldName), QString());
    }
};

QTEST_GUILESS_MAIN(TestVyFileUtils)
#include "tst_vyfileutils.moc"
