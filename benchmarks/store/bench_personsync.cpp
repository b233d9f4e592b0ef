// How long a merge made in one process takes to reach another process's
// PersonManager as its contactAddedToPerson() signal, through the file watch
// and the journal: 200 merges one after another, each waited for.
// Usage: bench_personsync [directory for the database file, default: a temporary one]

#include <personmanager.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// The monotonic clock is shared by all processes on the machine and is not affected by wall-clock
// changes, so a reading taken in the child can be subtracted from one taken in the parent.
qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The other process: prints the clock when the second contact of each merge arrives.
int follow(const QString &path)
{
    PersonManager *const manager = PersonManager::instance(path);
    QObject::connect(manager, &PersonManager::contactAddedToPerson, manager, [](const QString &contact) {
        // Reporting just the contact ending in "b" yields one line per merge, which is what the
        // parent's loop expects.
        if (contact.endsWith(QLatin1Char('b'))) {
            // std::endl flushes; without it the line could sit in the pipe's buffer while the
            // parent waits.
            std::cout << nowNs() << std::endl;
        }
    });
    // Printed after connecting, so the parent cannot start merging before the slot is in place.
    std::cout << "ready" << std::endl;
    return QCoreApplication::exec();
}

void report(const char *what, std::vector<double> ms)
{
    // With 200 samples the p95 index is 200 * 95 / 100 = 190, the 191st smallest value.
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s min %7.2f ms  median %7.2f ms  p95 %7.2f ms  max %7.2f ms  (%zu merges)\n", what, ms.front(), ms[ms.size() / 2],
                ms[ms.size() * 95 / 100], ms.back(), ms.size());
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The same executable plays both roles; the parent starts it again with this option and the
    // database path.
    if (argc == 3 && qstrcmp(argv[1], "--follow") == 0) {
        return follow(QString::fromLocal8Bit(argv[2]));
    }
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench_personsync-XXXXXX") : QString());
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    const QString path = tmp.filePath(QStringLiteral("persondb"));
    PersonManager manager(path);

    QProcess other;
    // Standard output carries the protocol lines, so the child's error messages go directly to the
    // parent's stderr.
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--follow"), path});
    if (!other.waitForReadyRead(10000) || other.readLine().trimmed() != "ready") {
        std::fprintf(stderr, "the other process did not start\n");
        return 1;
    }

    std::vector<double> fromCall;
    std::vector<double> fromReturn;
    for (int i = 0; i < 200; ++i) {
        const QString base = QStringLiteral("vcard:/home/user/.local/share/sorevanvcard/s%1-").arg(i);
        const qint64 called = nowNs();
        if (manager.mergeContacts({base + QLatin1Char('a'), base + QLatin1Char('b')}).isEmpty()) {
            std::fprintf(stderr, "merge %d failed\n", i);
            return 1;
        }
        const qint64 returned = nowNs();
        // Check the buffer before waiting: a line that has already been received would not trigger
        // another readyRead.
        while (!other.canReadLine()) {
            if (!other.waitForReadyRead(5000)) {
                std::fprintf(stderr, "merge %d did not arrive within 5 s\n", i);
                return 1;
            }
        }
        const qint64 arrived = other.readLine().trimmed().toLongLong();
        // The first figure includes the merge itself, the second just the remaining delay. A call
        // at 0 ms returning at 3 ms and arriving at 5 ms gives 5 and 2.
        fromCall.push_back((arrived - called) / 1e6);
        fromReturn.push_back((arrived - returned) / 1e6);
    }
    // The child's event loop has no exit of its own, so it is killed and reaped before the
    // temporary directory is removed.
    other.kill();
    other.waitForFinished();
    report("merge call to the other's signal", fromCall);
    report("merge return to the other's signal", fromReturn);
    return 0;
}
