// How long until a burst of file changes is reported: a writer thread
// rewrites every file of a watched tree while the watcher's thread reports.
// Target: 1,000 changed files give 1,000 dirty notifications within 2 s.
//
// bench_dirwatch [files] [rounds]

#include <vydirwatch.h>
#include <vydirwatch_p.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace
{
struct Round
{
    qint64 ms = -1;
    qint64 writerMs = 0; // how long the writes themselves took
    int dirty = 0; // notifications, duplicates included
    int distinct = 0;
};

Round runRound(VyDirWatch &watch, const QStringList &files, int round, bool threaded)
{
    Round r;
    QSet<QString> seen;
    QEventLoop loop;
    QElapsedTimer clock;
    auto conn = QObject::connect(&watch, &VyDirWatch::dirty, &loop, [&](const QString &path) {
        ++r.dirty;
        seen.insert(path);
        if (seen.size() == files.size()) {
            r.ms = clock.elapsed();
            loop.quit();
        }
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);

    const QByteArray content = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Round " + QByteArray::number(round) + "\r\nEND:VCARD\r\n";
    auto writeAll = [&] {
        QElapsedTimer writing;
        writing.start();
        for (const QString &file : files) {
            QFile f(file);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                f.write(content);
            }
        }
        r.writerMs = writing.elapsed();
    };
    if (threaded) {
        // Writes and reports overlap, as with an outside program saving.
        clock.start();
        std::thread writer(writeAll);
        loop.exec();
        writer.join();
    } else {
        // Everything is queued before the watcher looks: its own throughput.
        writeAll();
        clock.start();
        loop.exec();
    }
    // Late duplicates would show up now.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QObject::disconnect(conn);
    r.distinct = seen.size();
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    bool met = true;

    QList<VyDirWatch::Method> methods;
#ifdef Q_OS_LINUX
    methods << VyDirWatch::INotify;
#endif
    methods << VyDirWatch::QFSWatch;

    for (VyDirWatch::Method method : std::as_const(methods)) {
        vyDirWatchSetMethodForTesting(method);
        QTemporaryDir dir;
        QStringList files;
        // A tree like a contacts directory: a few subdirectories of files.
        for (int i = 0; i < count; ++i) {
            const QString sub = dir.filePath(QStringLiteral("d%1").arg(i % 10));
            QDir().mkpath(sub);
            const QString file = sub + QStringLiteral("/contact%1.vcf").arg(i);
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write("BEGIN:VCARD\r\nEND:VCARD\r\n");
            files << file;
        }
        QElapsedTimer setup;
        setup.start();
        VyDirWatch watch;
        // As the vCard monitor does: the tree, each directory and each file.
        for (int i = 0; i < 10 && i < count; ++i) {
            watch.addDir(dir.filePath(QStringLiteral("d%1").arg(i)), VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs);
        }
        watch.addDir(dir.path(), VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs);
        for (const QString &file : std::as_const(files)) {
            watch.addFile(file);
        }
        const qint64 setupMs = setup.elapsed();
        const char *name = method == VyDirWatch::INotify ? "inotify" : "qfilesystemwatcher";

        for (const bool threaded : {true, false}) {
            const char *how = threaded ? "while writing" : "after writing";
            QList<qint64> times;
            for (int round = 0; round < rounds; ++round) {
                const Round r = runRound(watch, files, round, threaded);
                std::printf("%-18s %s, round %d: %d files, %d dirty (%d distinct) in %lld ms (writing took %lld ms)\n", name, how,
                            round + 1, count, r.dirty, r.distinct, static_cast<long long>(r.ms), static_cast<long long>(r.writerMs));
                if (r.ms < 0 || r.distinct != count) {
                    met = false;
                }
                times << (r.ms < 0 ? 999999 : r.ms);
            }
            std::sort(times.begin(), times.end());
            const qint64 median = times.at(times.size() / 2);
            std::printf("%-18s %s: all %d reported in median %lld ms, worst %lld ms (target 2000 ms)\n", name, how, count,
                        static_cast<long long>(median), static_cast<long long>(times.last()));
            if (method == VyDirWatch::INotify && median > 2000) {
                met = false;
            }
        }
        std::printf("%-18s setup (adding the tree and every file): %lld ms\n\n", name, static_cast<long long>(setupMs));
    }
    std::printf("%s\n", met ? "target met" : "target MISSED");
    return met ? 0 : 1;
}
