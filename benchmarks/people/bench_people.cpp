// The sorevan-people commands on a large book, as a user runs them: each
// command in a fresh process on warm caches (its first run is not counted),
// its wall time from fork to exit and its peak resident memory (the child's
// own rusage). The floor, measured in the same run and the same way, is a
// process that loads the persons model and exits: what no command can avoid.
// `duplicates` is also set against the evidence search alone: the
// framework's duplicates finder on the loaded model, timed inside a process
// of its own.
//
// Two kinds of book, written below a temporary directory and removed at the
// end: the generated trees bench_startup reads too (one card per file, every
// tenth with a photo), for every command; and an address book of many
// duplicates (about a fifth of the humans on two or three cards, written
// differently), for `duplicates`, whose output there is large.
//
// Usage: bench_people [--files N[,N...]] [--rounds R] [--dir PARENT] [--keep]
//                     [--program PATH] [--reference PATH] [--import-only]
//   N defaults to 10000,100000; R (runs per figure, median and range) to 3.
//   --program is the sorevan-people to measure (default: the build's own);
//   --reference another one (an older build) whose output of every command
//   measured must be byte for byte the same; the run fails when it is not.
//
// The import rows take the book's export: into an empty data home (its
// floor a process that creates one file per card, exclusively, and flushes
// them with one syncfs), and the same export once more into that home, where
// every card is present already, on a warm start (aim: at most 1.5 s at
// 100,000 cards).

#include "addressbook.h"
#include "vcardcorpus.h"

#include <duplicatesfinder.h>
#include <personsmodel.h>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoreApplication>
#include <vyjob.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// The floor child: the persons model loaded, nothing more.
bool loadModel(Sorevan::PersonsModel *model)
{
    bool ok = model->isInitialized();
    if (!ok) {
        QEventLoop loop;
        QObject::connect(model, &Sorevan::PersonsModel::modelInitialized, &loop, [&](bool success) {
            ok = success;
            loop.quit();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return ok;
}

int runFloor()
{
    Sorevan::PersonsModel model;
    const bool ok = loadModel(&model);
    printf("%d\n", model.rowCount());
    return ok ? 0 : 1;
}

// The evidence search child: the model loaded, then the duplicates finder
// as `duplicates` runs it; prints the finder's own time.
int runEvidenceSearch()
{
    Sorevan::PersonsModel model;
    if (!loadModel(&model)) {
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    auto *finder = new Sorevan::DuplicatesFinder(&model);
    finder->setRule(Sorevan::DuplicatesFinder::EvidenceRule);
    finder->setPhoneRegion(QString());
    qsizetype pairs = -1;
    QEventLoop loop;
    QObject::connect(finder, &VyJob::result, &loop, [&](VyJob *job) {
        pairs = static_cast<Sorevan::DuplicatesFinder *>(job)->gradedResults().size();
        loop.quit();
    });
    finder->start();
    loop.exec();
    printf("search_ns=%lld pairs=%lld\n", timer.nsecsElapsed(), qint64(pairs));
    return pairs >= 0 ? 0 : 1;
}

// The import floor's child: each card of the export @p exportPath created
// as a file of its own in @p dir (exclusive create, write, close), then one
// syncfs: what an import into an empty directory cannot do without.
int runCreateFloor(const QString &exportPath, const QString &dir)
{
    QFile in(exportPath);
    if (!in.open(QIODevice::ReadOnly) || !QDir().mkpath(dir)) {
        return 1;
    }
    const QByteArray all = in.readAll();
    const QByteArray end = "END:VCARD\r\n";
    const QByteArray base = QFile::encodeName(dir) + "/card-";
    qsizetype from = 0;
    for (int i = 0;; ++i) {
        const qsizetype at = all.indexOf(end, from);
        if (at < 0) {
            break;
        }
        const QByteArray path = base + QByteArray::number(i) + ".vcard";
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const qsizetype size = at + end.size() - from;
        if (fd < 0 || write(fd, all.constData() + from, size_t(size)) != size || close(fd) != 0) {
            return 1;
        }
        from = at + end.size();
    }
    const int dfd = open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dfd >= 0 && syncfs(dfd) == 0 ? 0 : 1;
}

struct Run
{
    bool ok = false;
    qint64 ns = 0;
    qint64 rss = 0; // bytes
};

qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Runs @p program with @p arguments on the data home @p dataHome, its
// stdout into @p stdoutPath; wall time and the child's own peak RSS.
Run runProcess(const QString &program, const QStringList &arguments, const QString &dataHome, const QString &stdoutPath)
{
    std::vector<QByteArray> argBytes {QFile::encodeName(program)};
    for (const QString &a : arguments) {
        argBytes.push_back(a.toLocal8Bit());
    }
    std::vector<char *> argv;
    for (QByteArray &a : argBytes) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const QByteArray dataEnv = "XDG_DATA_HOME=" + QFile::encodeName(dataHome);
    const QByteArray outPath = QFile::encodeName(stdoutPath);

    Run run;
    const qint64 start = nowNs();
    const pid_t pid = fork();
    if (pid < 0) {
        return run;
    }
    if (pid == 0) {
        putenv(const_cast<char *>(dataEnv.constData()));
        putenv(const_cast<char *>("QT_QPA_PLATFORM=offscreen"));
        const int fd = open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_WRONLY);
        if (fd < 0 || null < 0) {
            _exit(127);
        }
        dup2(fd, 1);
        dup2(null, 2); // progress and load reports
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    run.ns = nowNs() - start;
    run.rss = qint64(usage.ru_maxrss) * 1024;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

struct Figures
{
    std::vector<qint64> ns, rss;
    bool ok = true;
    qint64 median(std::vector<qint64> v) const
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    qint64 medianNs() const { return median(ns); }
    qint64 medianRss() const { return median(rss); }
};

QString fileBytesDiffer(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read the outputs");
    }
    const QByteArray x = fa.readAll(), y = fb.readAll();
    if (x == y) {
        return QString();
    }
    qsizetype i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i]) {
        ++i;
    }
    return QStringLiteral("differ from byte %1 (%2 and %3 bytes): ...%4... against ...%5...")
        .arg(i)
        .arg(x.size())
        .arg(y.size())
        .arg(QString::fromUtf8(x.mid(std::max<qsizetype>(0, i - 40), 80)), QString::fromUtf8(y.mid(std::max<qsizetype>(0, i - 40), 80)));
}

// The import rows on the book in @p home (see the top of this file).
int runImportRows(const QString &home, const QString &self, const QString &program, int rounds, qint64 loadFloorNs)
{
    const QString exported = home + QStringLiteral("/import-source.vcf");
    const QString sink = home + QStringLiteral("/stdout");
    if (!runProcess(program, {QStringLiteral("export"), QStringLiteral("-o"), exported}, home, sink).ok) {
        printf("  import rows: the export FAILED\n");
        return 1;
    }
    const QString target = home + QStringLiteral("/import-target");
    const QString floorDir = home + QStringLiteral("/import-floor");
    Figures empty, present, floor;
    for (int r = 0; r < rounds; ++r) {
        QDir(target).removeRecursively();
        QDir(floorDir).removeRecursively();
        // Nothing of either is left in the page cache's dirty lists.
        sync();
        const Run f = runProcess(self, {QStringLiteral("--create-floor"), exported, floorDir}, home, sink);
        sync();
        const Run e = runProcess(program, {QStringLiteral("import"), exported}, target, sink);
        // The cards just written are read anew by any start (their files
        // have not settled yet); once they have, a first run fills the cache,
        // and the figure is a warm start's, as for the other rows.
        QThread::sleep(4);
        runProcess(program, {QStringLiteral("import"), exported}, target, sink);
        const Run p = runProcess(program, {QStringLiteral("import"), exported}, target, sink);
        for (auto [figures, run] : {std::pair {&floor, f}, std::pair {&empty, e}, std::pair {&present, p}}) {
            figures->ok = figures->ok && run.ok;
            figures->ns.push_back(run.ns);
            figures->rss.push_back(run.rss);
        }
    }
    QDir(target).removeRecursively();
    QDir(floorDir).removeRecursively();
    QFile::remove(exported);
    QFile::remove(sink);
    const auto row = [](const char *label, const Figures &f, qint64 floorNs, const char *floorName) {
        const auto [minNs, maxNs] = std::minmax_element(f.ns.begin(), f.ns.end());
        printf("  %-26s %7.0f ms (%.0f–%.0f)  %5.2f x %s   peak RSS %5.0f MB%s\n", label, f.medianNs() / 1e6, *minNs / 1e6, *maxNs / 1e6,
               double(f.medianNs()) / floorNs, floorName, f.medianRss() / 1e6, f.ok ? "" : "  FAILED");
    };
    row("create files + syncfs", floor, floor.medianNs(), "itself");
    row("import into empty", empty, floor.medianNs(), "that  ");
    row("import, all present", present, loadFloorNs, "load  ");
    return floor.ok && empty.ok && present.ok ? 0 : 1;
}

// A card file of the address book of many duplicates: its name as FN, its
// structured name and birthday, its e-mail addresses and numbers.
QByteArray duplicatesBookCard(const GeneratedCard &card)
{
    const auto escaped = [](const QString &text) {
        QByteArray out;
        for (const char c : text.toUtf8()) {
            if (c == '\\' || c == ',' || c == ';') {
                out += '\\';
            }
            out += c;
        }
        return out;
    };
    QByteArray vcard = card.vcard.isEmpty() ? QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n") : card.vcard;
    QByteArray fields;
    if (!card.name.isEmpty()) {
        fields += "FN:" + escaped(card.name) + "\r\n";
    }
    for (const QString &email : card.emails) {
        fields += "EMAIL:" + escaped(email) + "\r\n";
    }
    for (const QString &phone : card.phones) {
        fields += "TEL:" + escaped(phone) + "\r\n";
    }
    vcard.insert(vcard.lastIndexOf("END:VCARD"), fields);
    return vcard;
}

void writeDuplicatesBook(const QString &contactsDir, int files)
{
    const QList<GeneratedCard> cards = generateAddressBook(files, 20270103);
    for (int i = 0; i < int(cards.size()); ++i) {
        const QString dir = contactsDir + QStringLiteral("/book%1").arg(i / 10000, 2, 10, QLatin1Char('0'));
        if (i % 10000 == 0) {
            QDir().mkpath(dir);
        }
        QFile file(dir + QStringLiteral("/contact-%1.vcf").arg(i, 6, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(duplicatesBookCard(cards.at(i)));
        }
    }
}

enum class Book { Generated, ManyDuplicates };

struct Command
{
    const char *label;
    QStringList arguments; // a --floor... mode of this program, or the command's arguments
    bool ownChild = false; // run this program, not sorevan-people
    QString outputFile; // where the command writes (else its stdout is compared)
};

qint64 searchNsOf(const QString &sink)
{
    QFile file(sink);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = file.readAll();
    const qsizetype at = text.indexOf("search_ns=");
    return at < 0 ? 0 : text.mid(at + 10).split(' ').value(0).toLongLong();
}

int runBook(Book kind, const QString &parent, int files, int rounds, bool keep, const QString &program, const QString &reference,
            bool importOnly)
{
    QTemporaryDir data(parent + QStringLiteral("/sorevan-people-bench-XXXXXX"));
    data.setAutoRemove(!keep);
    const QString home = data.path();
    QElapsedTimer t;
    t.start();
    if (kind == Book::Generated) {
        VCardCorpus::writeBook(home + QStringLiteral("/sorevanvcard"), files);
    } else {
        writeDuplicatesBook(home + QStringLiteral("/sorevanvcard"), files);
    }
    fprintf(stderr, "generated %d files below %s in %.1f s\n", files, qPrintable(home), t.elapsed() / 1e3);
    // A file changed moments before a start is always read, never taken
    // from the cache; a user's files are older than that.
    QThread::sleep(4);

    const QString self = QCoreApplication::applicationFilePath();
    const QString sink = home + QStringLiteral("/stdout");
    const QString exported = home + QStringLiteral("/exported.vcf");
    std::vector<Command> commands = {
        {"model load alone (floor)", {QStringLiteral("--floor")}, true, {}},
        {"evidence search alone", {QStringLiteral("--floor-evidence")}, true, {}},
    };
    if (kind == Book::Generated) {
        commands.push_back({"list", {QStringLiteral("list")}, false, {}});
        commands.push_back({"list --json", {QStringLiteral("list"), QStringLiteral("--json")}, false, {}});
    }
    commands.push_back({"duplicates", {QStringLiteral("duplicates")}, false, {}});
    if (kind == Book::Generated) {
        commands.push_back({"export -o FILE", {QStringLiteral("export"), QStringLiteral("-o"), exported}, false, exported});
    }
    if (importOnly) {
        commands.resize(1);
    }
    const auto runCommand = [&](const Command &c, const QString &with, const QString &out) {
        return runProcess(c.ownChild ? self : with, c.arguments, home, out);
    };

    int status = 0;
    // The first runs fill the persons database and the card cache: every
    // figure below is a warm start.
    for (const Command &c : commands) {
        if (!runCommand(c, program, sink).ok) {
            printf("  %s FAILED on its first run\n", c.label);
            status = 1;
        }
    }

    if (!reference.isEmpty()) {
        for (const Command &c : commands) {
            if (c.ownChild) {
                continue;
            }
            const QString mine = home + QStringLiteral("/mine.out"), theirs = home + QStringLiteral("/reference.out");
            bool ran = runCommand(c, program, mine).ok;
            if (!c.outputFile.isEmpty()) {
                QFile::remove(mine);
                ran = ran && QFile::rename(c.outputFile, mine);
            }
            ran = ran && runCommand(c, reference, theirs).ok;
            if (!c.outputFile.isEmpty()) {
                QFile::remove(theirs);
                ran = ran && QFile::rename(c.outputFile, theirs);
            }
            const QString diff = ran ? fileBytesDiffer(mine, theirs) : QStringLiteral("a run failed");
            printf("  `%s` against the reference: %s\n", c.label,
                   diff.isEmpty() ? "byte for byte the same" : qPrintable(QStringLiteral("FAILED: ") + diff));
            status |= diff.isEmpty() ? 0 : 1;
            QFile::remove(mine);
            QFile::remove(theirs);
        }
    }

    // Rounds interleave the commands, so that a disturbance of the shared
    // machine spreads over all of them instead of spoiling one.
    std::vector<Figures> figures(commands.size());
    std::vector<qint64> searchNs;
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < commands.size(); ++i) {
            const Run run = runCommand(commands[i], program, sink);
            figures[i].ok = figures[i].ok && run.ok;
            figures[i].ns.push_back(run.ns);
            figures[i].rss.push_back(run.rss);
            if (i == 1) {
                searchNs.push_back(searchNsOf(sink));
            }
        }
    }
    QFile::remove(sink);
    QFile::remove(exported);

    printf("%d cards, %s; warm; medians of %d (range)\n", files, kind == Book::Generated ? "every tenth with a photo" : "many duplicates",
           rounds);
    const qint64 floorNs = figures[0].medianNs();
    const qint64 search = Figures().median(searchNs);
    for (size_t i = 0; i < commands.size(); ++i) {
        const Figures &f = figures[i];
        const auto [minNs, maxNs] = std::minmax_element(f.ns.begin(), f.ns.end());
        QString against = QStringLiteral("%1 x floor").arg(double(f.medianNs()) / floorNs, 5, 'f', 2);
        if (i == 1) {
            against = QStringLiteral("the search itself %1 ms").arg(search / 1e6, 0, 'f', 0);
        } else if (qstrcmp(commands[i].label, "duplicates") == 0 && search > 0) {
            against += QStringLiteral(", %1 x the search").arg(double(f.medianNs()) / search, 0, 'f', 2);
        }
        printf("  %-26s %7.0f ms (%.0f–%.0f)  %s   peak RSS %5.0f MB%s\n", commands[i].label, f.medianNs() / 1e6, *minNs / 1e6,
               *maxNs / 1e6, qPrintable(against), f.medianRss() / 1e6, f.ok ? "" : "  FAILED");
        status |= f.ok ? 0 : 1;
    }
    if (kind == Book::Generated) {
        status |= runImportRows(home, self, program, rounds, figures[0].medianNs());
    }
    fflush(stdout);
    return status;
}
}

int main(int argc, char **argv)
{
    if (argc > 1 && (qstrcmp(argv[1], "--floor") == 0 || qstrcmp(argv[1], "--floor-evidence") == 0)) {
        // As the command-line program starts: no GUI application.
        QCoreApplication app(argc, argv);
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
        return qstrcmp(argv[1], "--floor") == 0 ? runFloor() : runEvidenceSearch();
    }
    if (argc > 3 && qstrcmp(argv[1], "--create-floor") == 0) {
        return runCreateFloor(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Book sizes, comma separated."), QStringLiteral("N"),
                                         QStringLiteral("10000,100000"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Runs per figure."), QStringLiteral("R"),
                                          QStringLiteral("3"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Where the books are generated."), QStringLiteral("PARENT"),
                                       QDir::tempPath());
    const QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("Keep the generated books."));
    const QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The sorevan-people to measure."),
                                           QStringLiteral("PATH"), QStringLiteral(SOREVAN_PEOPLE_PROGRAM));
    const QCommandLineOption referenceOption(QStringLiteral("reference"),
                                             QStringLiteral("A sorevan-people whose list output must be the same, byte for byte."),
                                             QStringLiteral("PATH"));
    const QCommandLineOption importOnlyOption(QStringLiteral("import-only"), QStringLiteral("Only the floor and the import rows."));
    parser.addOptions({filesOption, roundsOption, dirOption, keepOption, programOption, referenceOption, importOnlyOption});
    parser.process(app);

    printf("machine: %d logical cores (shared with whatever else runs); program %s\n", QThread::idealThreadCount(),
           qPrintable(parser.value(programOption)));
    int status = 0;
    for (const QString &n : parser.value(filesOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (const Book kind : {Book::Generated, Book::ManyDuplicates}) {
            if (kind == Book::ManyDuplicates && parser.isSet(importOnlyOption)) {
                continue;
            }
            status |=
                runBook(kind, parser.value(dirOption), n.toInt(), std::max(1, parser.value(roundsOption).toInt()), parser.isSet(keepOption),
                        parser.value(programOption), parser.value(referenceOption), parser.isSet(importOnlyOption));
        }
    }
    return status;
}
