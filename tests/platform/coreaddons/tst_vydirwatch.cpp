/*
 * Runs VyDirWatch against real files in a fresh temporary directory, once for each backend row,
 * and compares the signals it emits with the changes made. A test builds a watcher, connects a
 * Recorder to it before adding paths, changes files through write() and renameOver(), and waits in
 * the event loop until the expected signal has been counted. It then calls fence(), which makes
 * one more change elsewhere and waits for its report, so that the recorded list can be checked for
 * things that must be absent. The backend is chosen in init() before the watcher exists, and
 * cleanup() undoes the choice and deletes the directory.
 */
#include <vydirwatch.h>
#include <vydirwatch_p.h>
#include <vyfileutils.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

// Records every notification in order.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // The recorder is the context object of its connections, so they end with it. Tests declare it
    // after the watcher, which means it is destroyed first, and before the first addDir() or
    // addFile(), so no signal is missed.
    explicit Recorder(VyDirWatch *watch)
    {
        connect(watch, &VyDirWatch::created, this, [this](const QString &p) {
            events.append({QStringLiteral("created"), p});
        });
        connect(watch, &VyDirWatch::dirty, this, [this](const QString &p) {
            events.append({QStringLiteral("dirty"), p});
        });
        connect(watch, &VyDirWatch::deleted, this, [this](const QString &p) {
            events.append({QStringLiteral("deleted"), p});
        });
    }

    // Counts exact matches of both kind and path over the whole life of the recorder. Counts are
    // cumulative: a test that has already seen two dirty signals for a file waits for 3, not 1.
    int count(const QString &kind, const QString &path) const
    {
        return int(std::count(events.cbegin(), events.cend(), qMakePair(kind, path)));
    }
    // Everything except the fence files, as "kind path" lines, for readable failures.
    QStringList lines(const QString &except = QString()) const
    {
        QStringList out;
        for (const auto &[kind, path] : events) {
            // Every string starts with an empty one, so without the isEmpty() test the default
            // argument would filter out every event.
            if (except.isEmpty() || !path.startsWith(except)) {
                out << kind + QLatin1Char(' ') + path;
            }
        }
        return out;
    }

    // Appended in the order the signals arrive and not cleared between steps of a test.
    QList<QPair<QString, QString>> events;
};

class TestVyDirWatch : public QObject
{
    Q_OBJECT

private:
    // Absolute path below the temporary directory of the current test, so it needs the m_dir that
    // init() creates.
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    // Replaces the whole content of a file, creating it if needed. The QFile is closed when it
    // goes out of scope, so the write is complete on return, which the inotify tests rely on. A
    // failed check returns from this helper and not from the calling test, which goes on already
    // marked as failed.
    static void write(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file));
        QCOMPARE(f.write(data), data.size());
    }
    // Uses the C rename because QFile::rename() refuses to replace an existing target, while this
    // one replaces a file in a single step. It moves directories as well. Both paths lie in the
    // same temporary directory, so no copy between file systems is involved.
    static void renameOver(const QString &from, const QString &to)
    {
        QCOMPARE(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    }

    // Events of one watcher arrive in the order they happened, so once a
    // change made afterwards has been reported, everything before it has
    // been too. Lets tests check that something was NOT reported without
    // sleeping for an arbitrary time.
    void fence(VyDirWatch &watch, Recorder &rec)
    {
        // The first fence of a watcher adds the directory and later ones find it there. WatchFiles
        // is needed because the marker has to be reported under its own name. A fence changes what
        // is watched, so stopAndStart() calls it once before stopping.
        if (!watch.contains(m_fenceDir)) {
            QDir().mkpath(m_fenceDir);
            watch.addDir(m_fenceDir, VyDirWatch::WatchFiles);
        }
        // The number makes each marker a new file, f1, then f2 and so on, so the wait below cannot
        // be satisfied by the report of an earlier fence. As write() closes the marker at once, it
        // is reported even in tests that set the modified delay to an hour.
        const QString marker = m_fenceDir + QStringLiteral("/f%1").arg(++m_fences);
        write(marker, "x");
        QTRY_VERIFY_WITH_TIMEOUT(rec.count(QStringLiteral("created"), marker) == 1, Timeout);
    }

    // Upper limit in milliseconds, 15 seconds. The waiting macros return as soon as their
    // condition holds, so a passing test does not spend this time.
    static constexpr int Timeout = 15000;
    // Replaced for every test by init() and released by cleanup(), which removes the files from
    // disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_fenceDir;
    // Not reset between tests, so marker names are unique over the whole run.
    int m_fences = 0;

private Q_SLOTS:
    // Global data: Qt Test runs every test function once per row here, multiplied by the
    // function's own rows. With both backends, replaceByRename() and its three rows run six times.
    void initTestCase_data()
    {
        QTest::addColumn<VyDirWatch::Method>("method");
#ifdef Q_OS_LINUX
        QTest::newRow("inotify") << VyDirWatch::INotify;
#endif
        QTest::newRow("qfilesystemwatcher") << VyDirWatch::QFSWatch;
    }

    void init()
    {
        QFETCH_GLOBAL(VyDirWatch::Method, method);
        // Has to come before the test constructs its VyDirWatch, since the tests expect the
        // watcher to come up with this backend, as usesChosenMethod() checks.
        vyDirWatchSetMethodForTesting(method);
        m_dir = std::make_unique<QTemporaryDir>();
        // A failed check in init() makes Qt Test skip the test function, so no test runs without
        // its directories.
        QVERIFY(m_dir->isValid());
        // Outside the watched tree, so fences never show up in a watched directory's reports.
        m_fenceDir = path(QStringLiteral("fence"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("tree"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("outside"))));
    }

    void cleanup()
    {
        // Runs after the test function has returned, when its local watcher is already destroyed,
        // so deleting the tree below causes no reports.
        vyDirWatchResetMethodForTesting();
        m_dir.reset();
    }

    void usesChosenMethod()
    {
        QFETCH_GLOBAL(VyDirWatch::Method, method);
        VyDirWatch watch;
        QCOMPARE(watch.internalMethod(), method);
    }

    void createWriteDeleteRecreate()
    {
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles);
        const QString file = path(QStringLiteral("tree/a.vcf"));

        write(file, "BEGIN:VCARD\n");
        // Waiting here separates the creation from the writes that follow. Without it they could
        // be taken in together and no dirty would be due.
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), file), 1, Timeout);

        // Truncate, write and close make several kernel events; one completed
        // write is one notification, and writes before a look coalesce.
        for (int round = 1; round <= 2; ++round) {
            // Returning to the event loop after each write keeps the rounds apart, so the total is
            // 1 after the first and 2 after the second.
            write(file, "BEGIN:VCARD\nFN:" + QByteArray::number(round) + "\n");
            QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), file), round, Timeout);
        }
        // No event loop runs between these two writes, so the watcher sees both in one look. They
        // add a single dirty to the two from the loop, which gives the 3 checked after the fence.
        write(file, "one");
        write(file, "two");
        fence(watch, rec);
        QCOMPARE(rec.count(QStringLiteral("dirty"), file), 3);

        QVERIFY(QFile::remove(file));
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("deleted"), file), 1, Timeout);
        // The name was reported deleted, so its return is a second created and not a dirty.
        write(file, "again");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), file), 2, Timeout);
        fence(watch, rec);
        // The counts above say nothing about order or about stray paths. Comparing the full list
        // covers both.
        QCOMPARE(rec.lines(m_fenceDir),
                 QStringList({"created " + file, "dirty " + file, "dirty " + file, "dirty " + file, "deleted " + file, "created " + file}));
    }

    // A write taken in half done is reported once, when it completes.
    void writeSeenHalfDone()
    {
        QFETCH_GLOBAL(VyDirWatch::Method, method);
        if (method != VyDirWatch::INotify) {
            QSKIP("QFileSystemWatcher reports every modification");
        }
        // One hour is far beyond the 15 second timeout, so a dirty seen in this test can come from
        // the closing of the file and not from the delay running out.
        vyDirWatchSetModifiedDelayForTesting(3600 * 1000); // never within the test
        const QString file = path(QStringLiteral("tree/a.vcf"));
        write(file, "old");
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles);

        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("BEGIN:VCARD\n");
        // Without the flush the data could stay in the buffer of QFile, and the kernel would have
        // no half-done write to report.
        QVERIFY(f.flush());
        // Makes sure the watcher has already taken in the modification while the file is still
        // open. The count of 0 then shows that it is holding it back.
        fence(watch, rec);
        QCOMPARE(rec.count(QStringLiteral("dirty"), file), 0);
        f.write("END:VCARD\n");
        f.close();
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), file), 1, Timeout);
        fence(watch, rec);
        // The modification held back earlier and the close must end up as one report, so a second
        // fence checks that nothing trails behind.
        QCOMPARE(rec.count(QStringLiteral("dirty"), file), 1);
    }

    // A writer that keeps its file open (a log, a memory map) is heard anyway.
    void writerKeepsFileOpen()
    {
        QFETCH_GLOBAL(VyDirWatch::Method, method);
        if (method != VyDirWatch::INotify) {
            QSKIP("QFileSystemWatcher reports every modification");
        }
        // Short enough to run out during the test. Here the file stays open, so the first dirty
        // has to come from the delay.
        vyDirWatchSetModifiedDelayForTesting(50);
        const QString file = path(QStringLiteral("tree/a.log"));
        write(file, "");
        VyDirWatch watch;
        Recorder rec(&watch);
        // Watches the file on its own, not through its directory, so this also covers the delay
        // for files added by addFile().
        watch.addFile(file);

        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        f.write("line\n");
        QVERIFY(f.flush());
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), file), 1, Timeout);
        // Closing a file that was open for writing counts as a completed write, even with no new
        // data since the last report. The first dirty has been waited for, so the two cannot merge
        // and the total becomes 2.
        f.close();
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), file), 2, Timeout);
    }

    // A new file is announced once its writer has finished it, so readers
    // never see it half written: one created, and no dirty for the same write.
    void newFileReportedWhenComplete()
    {
        QFETCH_GLOBAL(VyDirWatch::Method, method);
        if (method != VyDirWatch::INotify) {
            QSKIP("QFileSystemWatcher reports every modification");
        }
        // With an hour's delay the created signal has to be set off by the close. If the delay
        // could run out, the empty list checked below would depend on timing.
        vyDirWatchSetModifiedDelayForTesting(3600 * 1000); // never within the test
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles);
        const QString file = path(QStringLiteral("tree/new.vcf"));

        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\n");
        QVERIFY(f.flush());
        fence(watch, rec);
        // The watcher knows of the new name by now, but neither a created nor a dirty may be out
        // while the writer holds the file open.
        QCOMPARE(rec.lines(m_fenceDir), QStringList());
        f.write("END:VCARD\n");
        f.close();
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), file), 1, Timeout);
        fence(watch, rec);
        QCOMPARE(rec.lines(m_fenceDir), QStringList {QStringLiteral("created ") + file});

        // Created and removed again before its writer finished: nothing happened.
        const QString brief = path(QStringLiteral("tree/brief.vcf"));
        QFile g(brief);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write("BEGIN:VCARD\n");
        QVERIFY(g.flush());
        // Lets the watcher take in the new name first, so the removal has to cancel a report that
        // is already pending, not one it has yet to hear about.
        fence(watch, rec);
        QVERIFY(QFile::remove(brief));
        // The name is gone but the open file lives on, so this close happens on a file without a
        // name. It must not bring the dropped report back.
        g.close();
        fence(watch, rec);
        QCOMPARE(rec.lines(m_fenceDir), QStringList {QStringLiteral("created ") + file});
    }

    // A file that appears without a write (a hard link) is reported after the delay.
    void fileWithoutWriteReportedAfterDelay()
    {
        QFETCH_GLOBAL(VyDirWatch::Method, method);
        if (method != VyDirWatch::INotify) {
            QSKIP("QFileSystemWatcher sees the listing, not the writer");
        }
        // Making a link opens and closes nothing, so no completed write will follow and the delay
        // is what releases the report.
        vyDirWatchSetModifiedDelayForTesting(50);
        // Kept out of the watched tree so that writing it is not reported, yet in the same
        // temporary directory because a hard link cannot cross file systems.
        const QString source = path(QStringLiteral("outside/card.vcf"));
        write(source, "BEGIN:VCARD\nEND:VCARD\n");
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles);
        const QString linked = path(QStringLiteral("tree/linked.vcf"));
        QCOMPARE(::link(QFile::encodeName(source).constData(), QFile::encodeName(linked).constData()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), linked), 1, Timeout);
        fence(watch, rec);
        QCOMPARE(rec.lines(m_fenceDir), QStringList {QStringLiteral("created ") + linked});
    }

    void replaceByRename_data()
    {
        QTest::addColumn<QString>("tempName");
        QTest::addColumn<bool>("tempSeenFirst");
        // In the first two rows the temporary name comes and goes before the watcher looks. The
        // third forces it to be noticed, which changes what is due for the temporary name but not
        // for the target.
        QTest::newRow("temp renamed at once") << QStringLiteral("a.vcf.new") << false;
        QTest::newRow("hidden temp") << QStringLiteral(".a.vcf.swp") << false;
        QTest::newRow("temp seen before the rename") << QStringLiteral("a.vcf.new") << true;
    }

    // Editors and sync tools save by renaming a new file over the old one.
    void replaceByRename()
    {
        QFETCH(QString, tempName);
        QFETCH(bool, tempSeenFirst);
        const QString file = path(QStringLiteral("tree/a.vcf"));
        const QString temp = path(QStringLiteral("tree/") + tempName);
        // Written before the watcher exists, so the target is known from the start and the
        // replacement is a change, not a creation.
        write(file, "old");

        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs);
        // The file is now covered twice, through the tree and by itself. One replacement must
        // still give one dirty.
        watch.addFile(file);

        write(temp, "new");
        if (tempSeenFirst) {
            // The fence runs the event loop, so the temporary file is reported as created before
            // it is renamed. The rename then owes a deleted for it.
            fence(watch, rec);
        }
        renameOver(temp, file);
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), file), 1, Timeout);
        fence(watch, rec);
        QCOMPARE(rec.count(QStringLiteral("created"), file), 0);
        QCOMPARE(rec.count(QStringLiteral("deleted"), file), 0);
        QCOMPARE(rec.count(QStringLiteral("dirty"), file), 1);

        // The new file is watched like the old one was.
        write(file, "newer");
        // After the rename the name belongs to a different file on disk. A watch still tied to the
        // old file would hear nothing of this write, and the count would stay at 1.
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), file), 2, Timeout);
        if (tempSeenFirst) {
            QCOMPARE(rec.count(QStringLiteral("created"), temp), 1);
            QCOMPARE(rec.count(QStringLiteral("deleted"), temp), 1);
        } else {
            // Made and renamed away before anyone looked: nothing to tell.
            QCOMPARE(rec.lines(m_fenceDir).filter(temp), QStringList());
        }
    }

    void moves()
    {
        const QString a = path(QStringLiteral("tree/a.vcf"));
        const QString b = path(QStringLiteral("tree/b.vcf"));
        const QString away = path(QStringLiteral("outside/a.vcf"));
        write(a, "a");
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs);

        // Every rename is waited for before the next. Moving the file out and back within one look
        // could leave nothing to report.
        renameOver(a, away);
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("deleted"), a), 1, Timeout);
        renameOver(away, a);
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), a), 1, Timeout);
        // A rename inside the tree is told as two separate facts, the old name deleted and the new
        // one created. Since b.vcf did not exist, it is not a dirty as in replaceByRename().
        renameOver(a, b);
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), b), 1, Timeout);
        fence(watch, rec);
        QCOMPARE(rec.lines(m_fenceDir), QStringList({"deleted " + a, "created " + a, "deleted " + a, "created " + b}));
    }

    void newSubdirectory_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("files made right after mkdir") << QStringLiteral("mkdir");
        QTest::newRow("files made once the directory is reported") << QStringLiteral("wait");
        QTest::newRow("tree moved in") << QStringLiteral("move");
    }

    // A new subdirectory is followed, and what it holds is reported even when
    // it was there before the watch on it existed.
    void newSubdirectory()
    {
        QFETCH(QString, how);
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs);

        // For "move" the whole tree is built outside and renamed into place later, so the watcher
        // meets it complete. In the other rows it grows inside the watched tree.
        const QString base = how == QLatin1String("move") ? path(QStringLiteral("outside")) : path(QStringLiteral("tree"));
        const QString sub = path(QStringLiteral("tree/sub"));
        const QStringList files = {sub + "/x.vcf", sub + "/notes.txt", sub + "/deeper/y.vcf"};
        QVERIFY(QDir().mkpath(base + "/sub/deeper"));
        if (how == QLatin1String("wait")) {
            // By the time the deeper directory is reported the new directories are being followed,
            // so the files below arrive as ordinary changes. The "mkdir" row skips this and writes
            // before the watcher has looked at all.
            QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), sub + "/deeper"), 1, Timeout);
        }
        for (const QString &f : files) {
            // Turns the final name into the one to write to. For "move", tree/sub/x.vcf becomes
            // outside/sub/x.vcf, while in the other rows the path stays the same. The copy is
            // needed because replace() changes the string in place.
            write(QString(f).replace(sub, base + "/sub"), "data");
        }
        if (how == QLatin1String("move")) {
            renameOver(base + "/sub", sub);
        }
        for (const QString &f : files) {
            QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), f), 1, Timeout);
        }
        fence(watch, rec);
        // Two directories and three files make five created lines. The lists are compared whole,
        // so an entry found both by listing a new directory and by an event must still be reported
        // once.
        QStringList expected = {"created " + sub, "created " + sub + "/deeper"};
        for (const QString &f : files) {
            expected << "created " + f;
        }
        QStringList got = rec.lines(m_fenceDir);
        // Writes after the file was announced may add a dirty; order is not the point here.
        got.removeIf([](const QString &l) {
            return l.startsWith(QLatin1String("dirty"));
        });
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);

        // The new directories are watched themselves.
        write(sub + "/deeper/y.vcf", "changed");
        QTRY_VERIFY_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), sub + "/deeper/y.vcf") >= 1, Timeout);
        write(sub + "/deeper/z.vcf", "new");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), sub + "/deeper/z.vcf"), 1, Timeout);
    }

    void subdirectoryGone_data()
    {
        QTest::addColumn<bool>("moveOut");
        QTest::newRow("removed") << false;
        QTest::newRow("moved out") << true;
    }

    // Whether removed file by file or moved away whole, every file that was
    // reported before is reported gone, so a consumer keeps nothing stale.
    void subdirectoryGone()
    {
        QFETCH(bool, moveOut);
        const QString sub = path(QStringLiteral("tree/sub"));
        QVERIFY(QDir().mkpath(sub + "/deeper"));
        write(sub + "/x.vcf", "x");
        write(sub + "/deeper/y.vcf", "y");
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs);
        // Shows that adding the tree has taken in both levels. The files already there are known
        // without being announced, which is why no created lines appear in the list below.
        QVERIFY(watch.contains(sub + "/deeper"));

        if (moveOut) {
            renameOver(sub, path(QStringLiteral("outside/sub")));
        } else {
            QVERIFY(QDir(sub).removeRecursively());
        }
        // Once the directory itself is reported gone, the fence collects the reports for its
        // content, which may come in a different order.
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("deleted"), sub), 1, Timeout);
        fence(watch, rec);
        QStringList got = rec.lines(m_fenceDir);
        got.sort();
        // The expected lines are written in sorted order to match got.sort(): the directory, then
        // deeper, deeper/y.vcf and x.vcf. A missing or doubled deletion changes the list.
        QCOMPARE(
            got,
            QStringList({"deleted " + sub, "deleted " + sub + "/deeper", "deleted " + sub + "/deeper/y.vcf", "deleted " + sub + "/x.vcf"}));
        QVERIFY(!watch.contains(sub + "/deeper"));

        // Changes in the moved tree are not reported under its old name.
        if (moveOut) {
            // An inotify watch stays with a directory when it is renamed. If it were not dropped,
            // this write would be reported as tree/sub/x.vcf and the size would rise from 4 to 5.
            write(path(QStringLiteral("outside/sub/x.vcf")), "changed");
            fence(watch, rec);
            QCOMPARE(rec.lines(m_fenceDir).size(), 4);
        }
    }

    void watchedDirectoryRemoved()
    {
        const QString tree = path(QStringLiteral("tree"));
        VyDirWatch watch;
        Recorder rec(&watch);
        // The tree is empty, so removing it takes away no entries beforehand. The one dirty
        // expected at the end therefore belongs to the file made after the second addDir().
        watch.addDir(tree);
        QVERIFY(QDir(tree).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("deleted"), tree), 1, Timeout);
        QVERIFY(!watch.contains(tree));
        // Re-created, it can be watched again.
        QVERIFY(QDir().mkpath(tree));
        watch.addDir(tree);
        write(tree + "/a", "a");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), tree), 1, Timeout);
    }

    // Without WatchFiles only the directory's list of entries counts.
    void directoryOnly()
    {
        const QString tree = path(QStringLiteral("tree"));
        const QString file = tree + "/a.vcf";
        write(file, "a");
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(tree);

        // Overwriting keeps the name, so the list of entries stays the same. The fence confirms
        // that neither this write nor the hidden file leads to a report.
        write(file, "content changes are not the directory's");
        write(tree + "/.hidden", "nor are hidden entries");
        fence(watch, rec);
        QCOMPARE(rec.lines(m_fenceDir), QStringList());

        // Each change is waited for before the next, otherwise several could merge into one dirty.
        // The count climbs from 1 to 2 to 3 for a new file, a removed file and a new subdirectory.
        write(tree + "/b.vcf", "b");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), tree), 1, Timeout);
        QVERIFY(QFile::remove(file));
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), tree), 2, Timeout);
        QVERIFY(QDir().mkdir(tree + "/sub"));
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), tree), 3, Timeout);
        fence(watch, rec);
        // Changes to entries show as dirty on the directory itself. No line names b.vcf, a.vcf or
        // sub.
        QCOMPARE(rec.lines(m_fenceDir), QStringList({"dirty " + tree, "dirty " + tree, "dirty " + tree}));
    }

    // A file watched on its own: only that name in its directory is reported.
    void singleFile()
    {
        const QString file = path(QStringLiteral("tree/a.vcf"));
        const QString other = path(QStringLiteral("tree/b.vcf"));
        const QString later = path(QStringLiteral("tree/later.vcf"));
        write(file, "a");
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addFile(file);
        // A missing file can be added as long as its directory exists. badPaths() covers the case
        // where the directory is missing too.
        watch.addFile(later); // not there yet
        QVERIFY(watch.contains(file));
        QVERIFY(!watch.contains(other));
        // Watching a file does not make its directory count as watched, even though changes are
        // noticed there.
        QVERIFY(!watch.contains(path(QStringLiteral("tree"))));

        // The unwatched neighbour is written first, so if it were reported it would show up in the
        // full list compared at the end.
        write(other, "b");
        write(file, "changed");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), file), 1, Timeout);
        write(later, "here now");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), later), 1, Timeout);
        QVERIFY(QFile::remove(file));
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("deleted"), file), 1, Timeout);
        write(file, "back");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), file), 1, Timeout);

        watch.removeFile(file);
        QVERIFY(!watch.contains(file));
        // Written before the file that is still watched. A leftover watch on this one would add a
        // second dirty for it to the final list.
        write(file, "unwatched");
        write(later, "still watched");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), later), 1, Timeout);
        fence(watch, rec);
        QCOMPARE(rec.lines(m_fenceDir),
                 QStringList({"dirty " + file, "created " + later, "deleted " + file, "created " + file, "dirty " + later}));
    }

    // What a consumer like the vCard monitor does: add the tree, then every
    // directory and file again, and again from inside its slots.
    void addedTwice()
    {
        const QString tree = path(QStringLiteral("tree"));
        const QString file = tree + "/a.vcf";
        write(file, "a");
        VyDirWatch watch;
        Recorder rec(&watch);
        // The number has to equal both flags combined, which the next line checks. Callers that
        // pass 3 depend on the flag values staying as they are.
        const VyDirWatch::WatchModes all = VyDirWatch::WatchModes(3);
        QCOMPARE(all, VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs);
        watch.addDir(tree, all);
        watch.addDir(tree, all);
        watch.addFile(file);
        watch.addFile(file);
        // Adds paths while the watcher is in the middle of emitting, so the watcher's own lists
        // change under it. The recorder was connected first and so records each signal before this
        // slot runs.
        connect(&watch, &VyDirWatch::created, &watch, [&](const QString &p) {
            if (QFileInfo(p).isDir()) {
                watch.addDir(p, all);
            } else {
                watch.addFile(p);
            }
        });

        write(file, "changed");
        QVERIFY(QDir().mkdir(tree + "/sub"));
        write(tree + "/sub/b.vcf", "b");
        // Waiting for the creation keeps the next write from being merged into it, so the file
        // gives one created and one dirty.
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), tree + "/sub/b.vcf"), 1, Timeout);
        write(tree + "/sub/b.vcf", "changed");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), tree + "/sub/b.vcf"), 1, Timeout);
        fence(watch, rec);
        // Changes seen together come in no particular order across paths.
        QStringList got = rec.lines(m_fenceDir);
        got.sort();
        // Four changes give four lines, although the paths were added repeatedly and are also
        // covered by the tree.
        QCOMPARE(
            got,
            QStringList({"created " + tree + "/sub", "created " + tree + "/sub/b.vcf", "dirty " + file, "dirty " + tree + "/sub/b.vcf"}));

        // Removing the explicit additions of the subdirectory keeps it
        // followed from its parent.
        watch.removeDir(tree + "/sub");
        QVERIFY(watch.contains(tree + "/sub"));
        // The tree was added twice and one removal ends it, so additions are not counted. With the
        // parent gone, nothing keeps the subdirectory watched.
        watch.removeDir(tree);
        QVERIFY(!watch.contains(tree + "/sub"));
        QVERIFY(watch.contains(file)); // still added on its own
    }

    void watchedDirectoryComesBack_data()
    {
        QTest::addColumn<QString>("gone"); // how the watched tree/books/contacts goes
        QTest::addColumn<QString>("back"); // and how it comes back
        QTest::addColumn<bool>("settle"); // the going is reported before it comes back
        QTest::newRow("removed, made again") << "remove"
                                             << "mkdir" << true;
        // Without the wait, the watcher may see the removal and the return in one look, and must
        // still end up watching the new directory.
        QTest::newRow("removed, made again at once") << "remove"
                                                     << "mkdir" << false;
        QTest::newRow("parent removed, both made again") << "remove-parent"
                                                         << "mkdir" << true;
        QTest::newRow("moved away, moved back") << "move"
                                                << "move-back" << true;
        QTest::newRow("removed, a full one moved in") << "remove"
                                                      << "move-in" << true;
        QTest::newRow("removed, a link made instead") << "remove"
                                                      << "link" << true;
    }

    // A directory added to the watch that goes away is watched again when
    // it comes back, through a watch on the nearest ancestor left.
    void watchedDirectoryComesBack()
    {
        QFETCH(QString, gone);
        QFETCH(QString, back);
        QFETCH(bool, settle);
        const QString watched = path(QStringLiteral("tree/books/contacts"));
        QVERIFY(QDir().mkpath(watched));
        write(watched + QStringLiteral("/old.vcf"), "old");
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(watched, VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs);

        if (gone == QLatin1String("remove")) {
            QVERIFY(QDir(watched).removeRecursively());
        } else if (gone == QLatin1String("remove-parent")) {
            QVERIFY(QDir(path(QStringLiteral("tree/books"))).removeRecursively());
        } else {
            // The new name is in the same parent, so the directory leaves the watched path while
            // staying next to it.
            renameOver(watched, path(QStringLiteral("tree/books/moved")));
        }
        if (settle) {
            QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("deleted"), watched + QStringLiteral("/old.vcf")), 1, Timeout);
            // Checked without another wait, so the directory has to be reported gone by the time
            // its file is.
            QCOMPARE(rec.count(QStringLiteral("deleted"), watched), 1);
            // While the watcher waits for the directory to return, the path does not count as
            // contained.
            QVERIFY(!watch.contains(watched));
        }

        // Name of the file whose report proves that the directory is watched again. It changes for
        // "move-back", where the directory brings its old file along.
        QString inside = QStringLiteral("first.vcf");
        if (back == QLatin1String("mkdir")) {
            QVERIFY(QDir().mkpath(watched));
        } else if (back == QLatin1String("move-back")) {
            renameOver(path(QStringLiteral("tree/books/moved")), watched);
            inside = QStringLiteral("old.vcf");
        } else if (back == QLatin1String("move-in")) {
            QVERIFY(QDir().mkpath(path(QStringLiteral("outside/full"))));
            write(path(QStringLiteral("outside/full/first.vcf")), "first");
            renameOver(path(QStringLiteral("outside/full")), watched);
        } else {
            QVERIFY(QDir().mkpath(path(QStringLiteral("outside/real"))));
            // On Unix this makes a symbolic link, so the watched path now leads to a directory
            // elsewhere. Reports must still use the watched path and not the link's target.
            QVERIFY(QFile::link(path(QStringLiteral("outside/real")), watched));
        }
        // True for "mkdir" and "link", where the directory is still empty. The moved directories
        // already hold their file, and writing it again would hide whether existing content is
        // noticed on arrival.
        if (inside == QLatin1String("first.vcf") && back != QLatin1String("move-in")) {
            write(watched + QLatin1Char('/') + inside, "first");
        }
        // Either kind will do, since what matters here is that the file is heard of at all. The
        // steps after this one ask for exact counts.
        QTRY_VERIFY_WITH_TIMEOUT(rec.count(QStringLiteral("created"), watched + QLatin1Char('/') + inside) >= 1
                                     || rec.count(QStringLiteral("dirty"), watched + QLatin1Char('/') + inside) >= 1,
                                 Timeout);
        QVERIFY(watch.contains(watched));

        // Followed as before: new files and new subdirectories.
        write(watched + QStringLiteral("/later.vcf"), "later");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), watched + QStringLiteral("/later.vcf")), 1, Timeout);
        QVERIFY(QDir().mkpath(watched + QStringLiteral("/sub")));
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), watched + QStringLiteral("/sub")), 1, Timeout);
        write(watched + QStringLiteral("/sub/deep.vcf"), "deep");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), watched + QStringLiteral("/sub/deep.vcf")), 1, Timeout);
        // Nothing of the waiting shows: the ancestors' other entries are not reported.
        write(path(QStringLiteral("tree/books/beside.vcf")), "beside");
        fence(watch, rec);
        QCOMPARE(rec.count(QStringLiteral("created"), path(QStringLiteral("tree/books/beside.vcf"))), 0);
    }

    // Stopping the watch of a directory waited for stops the waiting.
    void removeDirStopsWaiting()
    {
        const QString watched = path(QStringLiteral("tree/contacts"));
        QVERIFY(QDir().mkpath(watched));
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(watched, VyDirWatch::WatchFiles);
        QVERIFY(QDir(watched).removeRecursively());
        // The removal has to be noticed first, because the waiting starts with it. Calling
        // removeDir() earlier would test the plain removal of a watched directory instead.
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("deleted"), watched), 1, Timeout);
        // Must find the path among those waited for, although contains() no longer reports such a
        // path.
        watch.removeDir(watched);
        QVERIFY(QDir().mkpath(watched));
        write(watched + QStringLiteral("/x.vcf"), "x");
        fence(watch, rec);
        QCOMPARE(rec.count(QStringLiteral("created"), watched), 0);
        QCOMPARE(rec.count(QStringLiteral("created"), watched + QStringLiteral("/x.vcf")), 0);
        QVERIFY(!watch.contains(watched));
    }

    // Names that are not UTF-8 are reported as VyFileUtils::decodeFileName()
    // gives them, so the path names the file.
    void namesThatAreNotUtf8()
    {
        QFETCH_GLOBAL(VyDirWatch::Method, method);
        if (method != VyDirWatch::INotify) {
            QSKIP("QFileSystemWatcher takes names as UTF-8 text");
        }
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles);
        // The escape stops at r, which is not a hexadecimal digit, so it gives the single byte
        // 0xFC. That byte is not valid in UTF-8, and the name is built as raw bytes and opened
        // with fopen() because QFile would encode it from a QString.
        const QByteArray native = QFile::encodeName(path(QStringLiteral("tree"))) + "/J\xfcrgen.vcf";
        FILE *f = std::fopen(native.constData(), "w");
        QVERIFY(f);
        std::fputs("x", f);
        QCOMPARE(std::fclose(f), 0);
        const QString reported = path(QStringLiteral("tree/")) + VyFileUtils::decodeFileName("J\xfcrgen.vcf");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), reported), 1, Timeout);
        // Removing it through the same bytes shows that the deletion is reported under the same
        // decoded name as the creation.
        QCOMPARE(::unlink(native.constData()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("deleted"), reported), 1, Timeout);
    }

    void badPaths()
    {
        VyDirWatch watch;
        Recorder rec(&watch);
        const QString missing = path(QStringLiteral("missing"));
        // Has to be set before the call that logs. It also works as a check, since Qt Test fails
        // the test if the message does not appear. One message is consumed per call, so the second
        // attempt needs its own.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("no such directory.*missing"));
        watch.addDir(missing, VyDirWatch::WatchFiles);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("no such directory.*missing"));
        watch.addFile(missing + "/a.vcf");
        QVERIFY(!watch.contains(missing));
        QVERIFY(!watch.contains(missing + "/a.vcf"));

        const QString file = path(QStringLiteral("tree/plain"));
        write(file, "x");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a directory.*plain"));
        watch.addDir(file);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("empty path"));
        watch.addDir(QString());
        // Neither path was taken in, so both removals have nothing to undo and must leave the
        // watcher working.
        watch.removeDir(missing);
        watch.removeFile(missing + "/a.vcf");

        // The watcher still works for good paths.
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles);
        write(path(QStringLiteral("tree/ok.vcf")), "ok");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), path(QStringLiteral("tree/ok.vcf"))), 1, Timeout);
    }

    void unreadableDirectory()
    {
        if (::geteuid() == 0) {
            QSKIP("permissions do not apply to root");
        }
        const QString locked = path(QStringLiteral("tree/locked"));
        QVERIFY(QDir().mkpath(locked));
        // Write permission alone lets nobody list or enter the directory, so the watcher can
        // neither read its entries nor put an inotify watch on it.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        VyDirWatch watch;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("locked"));
        watch.addDir(locked, VyDirWatch::WatchFiles);
        // Followed as a subdirectory: logged, and the rest is still watched.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("locked"));
        // Comes to the same directory by way of its parent. The failure there must not keep the
        // parent from being watched.
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchSubDirs);
        QVERIFY(watch.contains(path(QStringLiteral("tree"))));
        // Gives access back so that the temporary directory can be cleared away afterwards.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void stopAndStart_data()
    {
        QTest::addColumn<bool>("notify");
        QTest::newRow("drop what happened meanwhile") << false;
        QTest::newRow("report what happened meanwhile") << true;
    }

    void stopAndStart()
    {
        QFETCH(bool, notify);
        const QString file = path(QStringLiteral("tree/a.vcf"));
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles);
        fence(watch, rec); // the fence directory is watched before the stop

        watch.stopScan();
        QVERIFY(watch.isStopped());
        write(file, "while stopped");
        QTest::qWait(50); // give the event loop a chance to misbehave
        QCOMPARE(rec.count(QStringLiteral("created"), file), 0);
        // With false, changes made during the stop are taken in silently, so the count below stays
        // 0. With true, the file is reported as created and the count is 1.
        watch.startScan(notify);
        QVERIFY(!watch.isStopped());
        fence(watch, rec);
        QCOMPARE(rec.count(QStringLiteral("created"), file), notify ? 1 : 0);

        // This is a dirty in both rows. Even when its creation was dropped, the file is known
        // after the restart and must not be announced as new.
        write(file, "after");
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("dirty"), file), 1, Timeout);
    }

    // Lost events are made up for by listing everything again.
    void queueOverflow()
    {
        QFETCH_GLOBAL(VyDirWatch::Method, method);
        if (method != VyDirWatch::INotify) {
            QSKIP("the kernel queue belongs to the inotify backend");
        }
        QFile limits(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        // Unreadable text becomes 0, which the next check turns into a skip. The upper bound keeps
        // the number of writes, about half the limit, small enough for a test.
        const int maxQueued = limits.readAll().trimmed().toInt();
        if (maxQueued <= 0 || maxQueued > 200000) {
            QSKIP("queue too large to overflow quickly");
        }
        const QString known = path(QStringLiteral("tree/known.vcf"));
        const QString gone = path(QStringLiteral("tree/gone.vcf"));
        const QString fresh = path(QStringLiteral("tree/fresh.vcf"));
        write(known, "k");
        write(gone, "g");
        VyDirWatch watch;
        Recorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles);

        watch.stopScan(); // nothing is read meanwhile, so the queue fills
        // Each write queues a modification and a close, which the kernel does
        // not merge with each other.
        QFile flood(path(QStringLiteral("tree/flood")));
        // At two events or more per round this exceeds the limit by at least 200 for an even
        // limit. For example, a limit of 16384 gives 8292 rounds and at least 16584 events.
        for (int i = 0; i < maxQueued / 2 + 100; ++i) {
            QVERIFY(flood.open(QIODevice::WriteOnly));
            flood.write("x");
            flood.close();
        }
        // Done once the queue is full, so the kernel drops the events for these two changes. They
        // can be found by comparing a new listing with what was known before.
        QVERIFY(QFile::remove(gone));
        write(fresh, "f");
        watch.startScan(true);
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("created"), fresh), 1, Timeout);
        // Not waited for separately, so the deletion must be out by the time the new file is
        // reported.
        QCOMPARE(rec.count(QStringLiteral("deleted"), gone), 1);
        // This file was not touched. With events lost, the watcher cannot tell whether it was, so
        // it has to report a possible change.
        QVERIFY(rec.count(QStringLiteral("dirty"), known) >= 1);
    }
};

// Provides an event loop without needing a display. The moc output included after it is required
// because both classes with Q_OBJECT are defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestVyDirWatch)
#include "tst_vydirwatch.moc"
