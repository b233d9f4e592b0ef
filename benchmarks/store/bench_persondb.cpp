// Timings of the persons database on a real file:
//  - allPersons() over 100,000 rows (50,000 persons of two contacts);
//  - 1,000 two-contact merges one after another, each synced to disk;
//  - opening a database whose trash holds 10,000 deleted cards, against one without.
// Usage: bench_persondb [directory for the database files, default: a temporary one]

#include <personmanager.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// Fills the persons table with two contacts for each person id, bypassing PersonManager. The table
// must already exist, as nothing here creates it. For p = 1 the rows are contact1-0.vcf and
// contact1-1.vcf, both under the id "1".
void seed(const QString &path, int persons)
{
    {
        // The inner scope destroys db and insert before removeDatabase(), which warns about a
        // connection that is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(path);
        db.open();
        // One transaction around the inserts means one commit; without it SQLite would commit each
        // row by itself, 100,000 times for main().
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO persons VALUES (?, ?)"));
        for (int p = 1; p <= persons; ++p) {
            for (int c = 0; c < 2; ++c) {
                insert.addBindValue(QStringLiteral("vcard:/home/user/.local/share/sorevanvcard/contact%1-%2.vcf").arg(p).arg(c));
                insert.addBindValue(QString::number(p));
                insert.exec();
            }
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
}

// Takes the samples by value, so sorting leaves the caller's order alone. The vector must not be
// empty. With an even count the median is the upper of the two middle values: of 10 runs ms[5],
// the sixth smallest. The target is printed, not checked.
void report(const char *what, std::vector<double> ms, const char *target)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s min %8.2f ms  median %8.2f ms  max %8.2f ms  (%zu runs; target %s)\n", what, ms.front(), ms[ms.size() / 2],
                ms.back(), ms.size(), target);
}
}

int main(int argc, char **argv)
{
    // Qt's SQL drivers need an application object before the first connection opens.
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench_persondb-XXXXXX") : QString());
    // Also reached when the directory given on the command line does not exist, because
    // QTemporaryDir does not create missing parents.
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }

    {
        const QString path = tmp.filePath(QStringLiteral("all"));
        {
            // Creates the table that seed() inserts into, and is destroyed before seed() opens its
            // own connection.
            PersonManager create(path);
        }
        seed(path, 50000);
        PersonManager manager(path);
        std::vector<double> ms;
        qsizetype rows = 0;
        for (int run = 0; run < 10; ++run) {
            QElapsedTimer timer;
            timer.start();
            rows = manager.allPersons().size();
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        // seed() ignores failed inserts, so this count is what catches them: 50,000 persons of two
        // contacts must give 100,000 rows.
        if (rows != 100000) {
            std::fprintf(stderr, "allPersons() returned %lld rows\n", static_cast<long long>(rows));
            return 1;
        }
        report("allPersons(), 100,000 rows", ms, "< 150 ms");
    }

    {
        std::vector<double> ms;
        for (int run = 0; run < 5; ++run) {
            // A new file for each run, so that no run starts with the persons merged by the one
            // before.
            const QString path = tmp.filePath(QStringLiteral("merge%1").arg(run));
            PersonManager manager(path);
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < 1000; ++i) {
                const QString base = QStringLiteral("vcard:/home/user/.local/share/sorevanvcard/m%1-").arg(i);
                if (manager.mergeContacts({base + QLatin1Char('a'), base + QLatin1Char('b')}).isEmpty()) {
                    std::fprintf(stderr, "merge %d failed\n", i);
                    return 1;
                }
            }
            // One sample covers all 1,000 merges, so a target of 3000 ms allows 3 ms for each.
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        report("1,000 merges (rollback journal, synchronous=FULL)", ms, "< 3000 ms");
    }
    {
        // Opening with a full trash: the expiry reads the names of its files
        // and no file, so a month of deletions costs the start next to nothing.
        const auto openMs = [](const QString &path) {
            std::vector<double> ms;
            for (int run = 0; run < 10; ++run) {
                QElapsedTimer timer;
                timer.start();
                PersonManager manager(path);
                // Taken while the manager still lives, so its destruction is not in the figure.
                ms.push_back(timer.nsecsElapsed() / 1e6);
            }
            return ms;
        };
        const QString bare = tmp.filePath(QStringLiteral("trashless/persondb"));
        QDir().mkpath(QFileInfo(bare).absolutePath());
        {
            PersonManager create(bare);
        }
        report("open, no trash", openMs(bare), "(reference)");

        const QString full = tmp.filePath(QStringLiteral("trashful/persondb"));
        QDir().mkpath(QFileInfo(full).absolutePath() + QStringLiteral("/trash"));
        {
            PersonManager create(full);
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Someone Deleted\r\nEND:VCARD\r\n";
        for (int i = 0; i < 10000; ++i) {
            // A 13-digit time in milliseconds and the card's number as 16 hex digits; i = 255 ends
            // in 00000000000000ff. The cards lie a minute apart, so the oldest, i = 9999, is just
            // under seven days old.
            const QString id =
                QStringLiteral("%1-%2").arg(now - qint64(i) * 60000, 13, 10, QLatin1Char('0')).arg(i, 16, 16, QLatin1Char('0'));
            for (const char *suffix : {".vcf", ".json"}) {
                QFile file(QFileInfo(full).absolutePath() + QStringLiteral("/trash/") + id + QLatin1String(suffix));
                if (!file.open(QIODevice::WriteOnly) || file.write(card) != card.size()) {
                    std::fprintf(stderr, "cannot seed the trash\n");
                    return 1;
                }
            }
        }
        report("open, 10,000 cards in the trash", openMs(full), "< 20 ms");
    }
    return 0;
}
