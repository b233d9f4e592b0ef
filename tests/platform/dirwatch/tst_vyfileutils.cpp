/*
 * Checks how a free file name is suggested for a directory. Most cases come from tables: a row
 * lists what already exists, and the test builds that in a fresh temporary directory before it
 * asks for a name. The other tests cover what a table of plain names can't express, such as a
 * dangling link, a missing directory or names taken one after the other. Bad input has to give an
 * empty name and a warning.
 */
#include <vyfileutils.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestVyFileUtils : public QObject
{
    Q_OBJECT

private:
    // Creates an empty file, or empties an existing one; the QFile closes it when it goes out of
    // scope.
    static void touch(const QString &file)
    {
        QFile f(file);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(file));
    }

private Q_SLOTS:
    // An entry in "existing" that ends in a slash stands for a directory, the others for files;
    // suggestName() tells them apart by that slash.
    void suggestName_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free") << QStringList() << "contact.vcard" << "contact.vcard";
        QTest::newRow("taken") << QStringList{"contact.vcard"} << "contact.vcard" << "contact 1.vcard";
        QTest::newRow("first numbers taken") << QStringList{"contact.vcard", "contact 1.vcard", "contact 2.vcard"}
                                             << "contact.vcard" << "contact 3.vcard";
        // Numbers are tried upwards and gaps are filled: 2 is taken but 1 is free, so the result
        // is 1 and not 3.
        QTest::newRow("smallest free number") << QStringList{"contact.vcard", "contact 2.vcard"} << "contact.vcard"
                                              << "contact 1.vcard";
        // A number already in the name is the starting point: "contact 4" leads to 5, although 1
        // is free as well.
        QTest::newRow("counts on from a number") << QStringList{"contact 4.vcard"} << "contact 4.vcard"
                                                 << "contact 5.vcard";
        // Names differing only in case count as the same, even where the file system would keep
        // both.
        QTest::newRow("taken with other case") << QStringList{"Contact.VCARD"} << "contact.vcard" << "contact 1.vcard";
        QTest::newRow("directory of that name") << QStringList{"contact.vcard/"} << "contact.vcard"
                                                << "contact 1.vcard";
        // The number goes before the last suffix, except for a double one like ".tar.gz" in the
        // next row, which stays in one piece.
        QTest::newRow("several dots") << QStringList{"my.old.contact.vcf"} << "my.old.contact.vcf"
                                      << "my.old.contact 1.vcf";
        QTest::newRow("tarball") << QStringList{"archive.tar.gz"} << "archive.tar.gz" << "archive 1.tar.gz";
        QTest::newRow("no extension") << QStringList{"README"} << "README" << "README 1";
        // A leading dot does not start an extension, so the number goes to the end and the file
        // stays hidden.
        QTest::newRow("hidden file") << QStringList{".bashrc"} << ".bashrc" << ".bashrc 1";
        QTest::newRow("trailing dot") << QStringList{"odd."} << "odd." << "odd. 1";
        // The text after the dot contains a space and is not taken for an extension; otherwise the
        // result would be "Dr 1. Who".
        QTest::newRow("dot before words") << QStringList{"Dr. Who"} << "Dr. Who" << "Dr. Who 1";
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
        // Checked against the disk as well, so a wrong expectation in the table can't let a taken
        // name pass.
        QVERIFY(!QFileInfo::exists(dir.filePath(got)));
    }

    // The data source adds contact after contact; each name must be new.
    void successiveNamesAreDistinct()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The trailing separator of a directory URL does not matter.
        const QUrl base = QUrl::fromLocalFile(dir.path() + QLatin1Char('/'));
        QSet<QString> names;
        for (int i = 0; i < 50; ++i) {
            const QString name = VyFileUtils::suggestName(base, QStringLiteral("contact.vcard"));
            QVERIFY(name.endsWith(QLatin1String(".vcard")));
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            // The file has to be created before the next round, as the suggestion depends on what
            // is in the directory. The names run from "contact.vcard" to "contact 49.vcard".
            touch(dir.filePath(name));
        }
    }

    void danglingLinkCounts()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The target is never created. QFileInfo::exists() follows links and reports false for
        // such a link, so a check built on it alone would hand out the name of the link.
        QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("contact.vcard")));
        QCOMPARE(VyFileUtils::suggestName(QUrl::fromLocalFile(dir.path()), "contact.vcard"), "contact 1.vcard");
    }

    void missingDirectoryHasEveryName()
    {
        QTemporaryDir dir;
        // Nothing can be taken in a directory that does not exist, so the name comes back
        // unchanged and without an error.
        QCOMPARE(VyFileUtils::suggestName(QUrl::fromLocalFile(dir.filePath("not/there")), "contact.vcard"),
                 "contact.vcard");
    }

    void badInput_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("message");
        QTest::newRow("remote URL") << QUrl("https://example.org/dir/") << "contact.vcard" << "not a local directory";
        QTest::newRow("empty URL") << QUrl() << "contact.vcard" << "not a local directory";
        // The rows from here on pair a usable directory with a bad name, so that the name is what
        // gets refused.
        QTest::newRow("empty name") << QUrl::fromLocalFile("/tmp") << "" << "not a file name";
        QTest::newRow("path as name") << QUrl::fromLocalFile("/tmp") << "a/contact.vcard" << "not a file name";
        QTest::newRow("dot dot") << QUrl::fromLocalFile("/tmp") << ".." << "not a file name";
    }

    void badInput()
    {
        QFETCH(QUrl, base);
        QFETCH(QString, oldName);
        QFETCH(QString, message);
        // Has to be set up before the call. It also makes the test fail if the warning does not
        // come; escape() keeps characters of the message from acting as a pattern.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(message)));
        QCOMPARE(VyFileUtils::suggestName(base, oldName), QString());
    }
};

QTEST_GUILESS_MAIN(TestVyFileUtils)
#include "tst_vyfileutils.moc"
