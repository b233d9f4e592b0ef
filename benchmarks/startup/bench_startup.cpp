// Start-up on a large vCard directory, as an application meets it: a
// persons model over the vCard plugin, from construction to
// modelInitialized, once with nothing cached (cold) and once as a second
// start on unchanged files (warm), each in a fresh process; then every row's
// name and photo is read and the peak resident memory taken. The floor is
// the single-thread plain read of every file of the tree.
//
// Trees of generated cards (one card per file, every tenth with a photo,
// about 1.2 KB a card on average) are written below a temporary directory
// and removed at the end.
//
// Usage: bench_startup [--files N[,N...]] [--rounds R] [--dir PARENT] [--keep]
//   N defaults to 10000,100000; R (rounds per figure: median and range) to 3.

#include "vcardcorpus.h"

#include <personsmodel.h>

#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
// Peak (VmHWM) or present (VmRSS) resident set of this process, in bytes.
qint64 residentSet(const char *field = "VmHWM:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

qint64 plainRead(const QString &dir, qint64 *bytes)
{
    QElapsedTimer t;
    t.start();
    *bytes = 0;
    QDirIterator it(dir, {QStringLiteral("*.vcf"), QStringLiteral("*.vcard")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) {
            *bytes += f.readAll().size();
        }
    }
    return t.nsecsElapsed();
}

// The child: one start of the model on the data directory in XDG_DATA_HOME.
int runChild()
{
    QElapsedTimer t;
    t.start();
    Sorevan::PersonsModel model;
    bool ok = false;
    if (!model.isInitialized()) {
        QEventLoop loop;
        QObject::connect(&model, &Sorevan::PersonsModel::modelInitialized, &loop, [&](bool success) {
            ok = success;
            loop.quit();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const qint64 initNs = t.nsecsElapsed();
    const int rows = model.rowCount();
    qint64 photos = 0;
    qint64 names = 0;
    for (int r = 0; r < rows; ++r) {
        const QModelIndex index = model.index(r, 0);
        names += model.data(index, Sorevan::PersonsModel::FormattedNameRole).toString().size();
        const QVariant photo = model.data(index, Sorevan::PersonsModel::PhotoRole);
        photos += photo.typeId() == QMetaType::QImage ? 1 : 0;
    }
    const qint64 readNs = t.nsecsElapsed() - initNs;
    const qint64 peak = residentSet();
    // What the program keeps once the start's work is done: the cache
    // written (a cold start writes it a second after the start) and the
    // cards packed.
    const QDir store(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevan"));
    QElapsedTimer settling;
    settling.start();
    while (store.entryList({QStringLiteral("vcardcache-*")}, QDir::Files).isEmpty() && settling.elapsed() < 30000) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    printf("RESULT ok=%d rows=%d photos=%lld names=%lld init_ns=%lld read_ns=%lld rss=%lld settled=%lld\n", ok, rows, photos, names, initNs,
           readNs, peak, residentSet("VmRSS:"));
    return ok ? 0 : 1;
}

struct ChildResult
{
    bool ok = false;
    int rows = 0;
    qint64 photos = 0;
    qint64 initNs = 0;
    qint64 readNs = 0;
    qint64 rss = 0;
    qint64 settled = 0;
};

ChildResult startChild(const QString &dataHome)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    child.waitForFinished(-1);
    ChildResult r;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT ")) {
            continue;
        }
        for (const QByteArray &field : line.mid(7).split(' ')) {
            const qsizetype eq = field.indexOf('=');
            const QByteArray key = field.left(eq);
            const qint64 value = field.mid(eq + 1).toLongLong();
            if (key == "ok") {
                r.ok = value != 0;
            } else if (key == "rows") {
                r.rows = int(value);
            } else if (key == "photos") {
                r.photos = value;
            } else if (key == "init_ns") {
                r.initNs = value;
            } else if (key == "read_ns") {
                r.readNs = value;
            } else if (key == "rss") {
                r.rss = value;
            } else if (key == "settled") {
                r.settled = value;
            }
        }
    }
    return r;
}

// Everything the vCard plugin may have cached between starts, so that the
// next start is cold; the persons database stays, as it does for a user.
void dropCaches(const QString &dataHome)
{
    const QDir store(dataHome + QStringLiteral("/sorevan"));
    for (const QString &name : store.entryList({QStringLiteral("vcardcache*")}, QDir::Files)) {
        QFile::remove(store.filePath(name));
    }
}

// The figures of a few rounds: their median is reported, with their range.
struct Range
{
    std::vector<qint64> values;
    void add(qint64 v) { values.push_back(v); }
    qint64 median() const
    {
        std::vector<qint64> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    qint64 best() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    qint64 worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

QString ms(const Range &r)
{
    return QStringLiteral("%1 ms (%2–%3)").arg(r.median() / 1e6, 0, 'f', 0).arg(r.best() / 1e6, 0, 'f', 0).arg(r.worst() / 1e6, 0, 'f', 0);
}

QString mb(const Range &r)
{
    return QStringLiteral("%1 MB (%2–%3)").arg(r.median() / 1e6, 0, 'f', 0).arg(r.best() / 1e6, 0, 'f', 0).arg(r.worst() / 1e6, 0, 'f', 0);
}

int runSize(const QString &parent, int files, int rounds, bool keep)
{
    QTemporaryDir data(parent + QStringLiteral("/sorevan-startup-XXXXXX"));
    data.setAutoRemove(!keep);
    const QString contactsDir = data.path() + QStringLiteral("/sorevanvcard");
    QElapsedTimer t;
    t.start();
    VCardCorpus::writeBook(contactsDir, files);
    fprintf(stderr, "generated %d files below %s in %.1f s\n", files, qPrintable(contactsDir), t.elapsed() / 1e3);

    // A file changed moments before a start is always read, never taken from
    // the cache; a user's files are older than that.
    QThread::sleep(4);
    qint64 bytes = 0;
    plainRead(contactsDir, &bytes); // into the page cache
    Range read;
    for (int i = 0; i < rounds; ++i) {
        read.add(plainRead(contactsDir, &bytes));
    }

    Range cold, warm, coldRss, warmRss, coldRead, warmRead, coldSettled, warmSettled;
    int rows = 0;
    qint64 photos = 0;
    bool ok = true;
    for (int i = 0; i < rounds; ++i) {
        dropCaches(data.path());
        const ChildResult c = startChild(data.path());
        const ChildResult w = startChild(data.path());
        ok = ok && c.ok && w.ok && c.rows == w.rows && c.photos == w.photos;
        rows = c.rows;
        photos = c.photos;
        cold.add(c.initNs);
        coldRss.add(c.rss);
        coldRead.add(c.readNs);
        warm.add(w.initNs);
        warmRss.add(w.rss);
        warmRead.add(w.readNs);
        coldSettled.add(c.settled);
        warmSettled.add(w.settled);
    }
    printf("%d files, %.1f MB; %d rows, %lld with a photo%s\n", files, bytes / 1e6, rows, photos,
           ok ? "" : "  FAILED: the starts disagree");
    printf("  plain read, one thread:           %s\n", qPrintable(ms(read)));
    printf("  cold start to modelInitialized:   %s  = %.2f x plain read\n", qPrintable(ms(cold)), double(cold.median()) / read.median());
    printf("  warm start to modelInitialized:   %s  = %.2f x plain read\n", qPrintable(ms(warm)), double(warm.median()) / read.median());
    printf("  reading every row's name, photo:  cold %s, warm %s\n", qPrintable(ms(coldRead)), qPrintable(ms(warmRead)));
    printf("  peak RSS after that:              cold %s, warm %s\n", qPrintable(mb(coldRss)), qPrintable(mb(warmRss)));
    printf("  RSS once the cache is written:    cold %s, warm %s\n", qPrintable(mb(coldSettled)), qPrintable(mb(warmSettled)));
    fflush(stdout);
    return ok ? 0 : 1;
}
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        QGuiApplication app(argc, argv);
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
        return runChild();
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Tree sizes, comma separated."), QStringLiteral("N"),
                                         QStringLiteral("10000,100000"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Starts per figure."), QStringLiteral("R"),
                                          QStringLiteral("3"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Where the trees are generated."), QStringLiteral("PARENT"),
                                       QDir::tempPath());
    const QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("Keep the generated trees."));
    parser.addOptions({filesOption, roundsOption, dirOption, keepOption});
    parser.process(app);

    printf("machine: %d logical cores (shared with whatever else runs)\n", QThread::idealThreadCount());
    int status = 0;
    for (const QString &n : parser.value(filesOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        status |= runSize(parser.value(dirOption), n.toInt(), std::max(1, parser.value(roundsOption).toInt()), parser.isSet(keepOption));
    }
    return status;
}
