// Renames reported as moves: within a directory, between watched
// subdirectories, over an existing file, and out of or into the tree; and
// what the portable method, which cannot pair them, reports instead.

#include <vydirwatch.h>
#include <vydirwatch_p.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// Turns the watch's four signals into lines of text in their order of arrival, so that a test
// compares one list and sees the order between kinds too. The recorder is the context object of
// the connections, so they end with it.
class MoveRecorder : public QObject
{
public:
    explicit MoveRecorder(VyDirWatch *watch)
    {
        connect(watch, &VyDirWatch::created, this, [this](const QString &p) {
            lines << QStringLiteral("created ") + p;
        });
        connect(watch, &VyDirWatch::dirty, this, [this](const QString &p) {
            lines << QStringLiteral("dirty ") + p;
        });
        connect(watch, &VyDirWatch::deleted, this, [this](const QString &p) {
            lines << QStringLiteral("deleted ") + p;
        });
        connect(watch, &VyDirWatch::moved, this, [this](const QString &from, const QString &to) {
            lines << QStringLiteral("moved %1 %2").arg(from, to);
        });
    }
    QStringList lines;
};

class TestVyDirWatchMoves : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    static void write(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(data), data.size());
    }
    // A file made after the change: once it is reported, the change has been as well.
    void fence(VyDirWatch &watch, MoveRecorder &rec)
    {
        // Counts over the whole process, so a marker's name does not come up twice and a line from
        // an earlier fence cannot end a later wait.
        static int n = 0;
        const QString marker = path(QStringLiteral("fence/f%1").arg(++n));
        // The first fence for a watch makes and adds a directory beside the tree under test, so
        // the markers change nothing in the tree itself.
        if (!watch.contains(path(QStringLiteral("fence")))) {
            QDir().mkpath(path(QStringLiteral("fence")));
            watch.addDir(path(QStringLiteral("fence")), VyDirWatch::WatchFiles);
        }
        write(marker, "x");
        QTRY_VERIFY_WITH_TIMEOUT(rec.lines.contains(QStringLiteral("created ") + marker), 15000);
        rec.lines.removeAll(QStringLiteral("created ") + marker);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("tree/sub"))));
        // Stands beside tree and is not watched: a move to or from it shows the watch just one of
        // its two ends.
        QVERIFY(QDir().mkpath(path(QStringLiteral("outside"))));
    }

    void cleanup()
    {
        // Undoes the override made in renames(), after a failed row as well, so that it does not
        // reach the next one.
        vyDirWatchResetMethodForTesting();
        m_dir.reset();
    }

    void renames_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("report");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");

        const QStringList methods {QStringLiteral("inotify"), QStringLiteral("qfsw")};
        for (const QString &name : methods) {
            const int method = name == QLatin1String("inotify") ? VyDirWatch::INotify : VyDirWatch::QFSWatch;
            const bool pairs = method == VyDirWatch::INotify;
#ifndef Q_OS_LINUX
            if (pairs) {
                continue;
            }
#endif
            const auto row = [&](const char *what, bool report, const char *from, const char *to, const QStringList &expected) {
                QTest::newRow(qPrintable(name + QLatin1String(": ") + QLatin1String(what)))
                    << method << report << QString::fromLatin1(from) << QString::fromLatin1(to) << expected;
            };
            row("rename in a directory", true, "tree/a.vcf", "tree/b.vcf",
                pairs ? QStringList {"moved tree/a.vcf tree/b.vcf"} : QStringList {"deleted tree/a.vcf", "created tree/b.vcf"});
            row("into a subdirectory", true, "tree/a.vcf", "tree/sub/a.vcf",
                pairs ? QStringList {"moved tree/a.vcf tree/sub/a.vcf"} : QStringList {"deleted tree/a.vcf", "created tree/sub/a.vcf"});
            // Here the target existed before, so the portable method finds it changed, not new,
            // and reports dirty where the rows above have created.
            row("over an existing file", true, "tree/a.vcf", "tree/old.vcf",
                pairs ? QStringList {"moved tree/a.vcf tree/old.vcf"} : QStringList {"deleted tree/a.vcf", "dirty tree/old.vcf"});
            row("out of the tree", true, "tree/a.vcf", "outside/a.vcf", {"deleted tree/a.vcf"});
            row("into the tree", true, "outside/in.vcf", "tree/in.vcf", {"created tree/in.vcf"});
            row("not asked for", false, "tree/a.vcf", "tree/b.vcf", {"deleted tree/a.vcf", "created tree/b.vcf"});
        }
    }

    void renames()
    {
        QFETCH(int, method);
        QFETCH(bool, report);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);

        vyDirWatchSetMethodForTesting(VyDirWatch::Method(method));
        write(path(QStringLiteral("tree/a.vcf")), "a");
        write(path(QStringLiteral("tree/old.vcf")), "old");
        write(path(QStringLiteral("outside/in.vcf")), "in");

        VyDirWatch watch;
        watch.setReportMoves(report);
        QCOMPARE(watch.reportsMoves(), report);
        MoveRecorder rec(&watch);
        watch.addDir(path(QStringLiteral("tree")), VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs);
        // Once the first marker has come through, the tree is being watched; the empty list then
        // shows that the files already there were not reported as created.
        fence(watch, rec);
        QCOMPARE(rec.lines, QStringList());

        // std::rename() replaces an existing target on POSIX systems, which the row over an
        // existing file needs; QFile::rename() would refuse.
        QCOMPARE(std::rename(QFile::encodeName(path(from)).constData(), QFile::encodeName(path(to)).constData()), 0);
        // Waits for the first line, then for another fence: a surplus report for the same rename
        // should by then be in the list and fail the comparison.
        QTRY_VERIFY_WITH_TIMEOUT(!rec.lines.isEmpty(), 15000);
        fence(watch, rec);
        QStringList expectedPaths;
        for (const QString &line : std::as_const(expected)) {
            // The rows hold relative paths, the reports absolute ones. In "moved tree/a.vcf
            // tree/b.vcf" word 0 stays and words 1 and 2 get the temporary directory in front;
            // joined again they match a line of MoveRecorder.
            QStringList words = line.split(QLatin1Char(' '));
            for (int i = 1; i < words.size(); ++i) {
                words[i] = path(words.at(i));
            }
            expectedPaths << words.join(QLatin1Char(' '));
        }
        if (method == VyDirWatch::QFSWatch) {
            // It lists directories one after the other, in no fixed order.
            rec.lines.sort();
            expectedPaths.sort();
        }
        QCOMPARE(rec.lines, expectedPaths);

        // The file is followed at its new place.
        if (!to.startsWith(QLatin1String("outside"))) {
            // Emptied first, because the comparison below wants a single dirty line and nothing
            // before it. After a move out of the tree there is nothing left to follow.
            rec.lines.clear();
            write(path(to), "changed");
            QTRY_COMPARE_WITH_TIMEOUT(rec.lines, QStringList {QStringLiteral("dirty ") + path(to)}, 15000);
        }
    }
};

QTEST_GUILESS_MAIN(TestVyDirWatchMoves)
#include "tst_vydirwatchmoves.moc"
