// Times the CardDAV source against a local Radicale holding N cards (every
// tenth with a photo), each phase in a child process of its own so that its
// peak memory is its own:
//  - the first sync of every card into an empty mirror;
//  - a sync when nothing changed;
//  - a sync after 100 cards changed on the server;
//  - a start from the mirror (the source's monitor built, every contact's
//    name, e-mails and phones read), beside a warm start of a vCard
//    directory of the same cards;
// and, when Debian's vdirsyncer is installed, vdirsyncer syncing the same
// collection into a directory, first and with nothing changed.
// Usage: bench_carddav [cards=10000]

#include "davtestserver.h"
#include "vcardcorpus.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <carddavaccount.h>
#include <carddavcredentials.h>
#include <carddavsyncer.h>
#include <carddavwriter.h>
#include <vypluginfactory.h>
#include <vypluginmetadata.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

using Sorevan::AbstractContact;

namespace
{
struct ChildRun
{
    bool ok = false;
    double wallMs = 0;
    long peakKiB = 0;
};

// Runs @p program with @p args and @p env added, waiting for it; its wall time and peak resident memory.
ChildRun runChild(const QString &program, const QStringList &args, const QMap<QString, QString> &env, const QString &stdinFile = QString())
{
    QList<QByteArray> argBytes {QFile::encodeName(program)};
    for (const QString &arg : args) {
        argBytes << arg.toLocal8Bit();
    }
    std::vector<char *> argv;
    for (QByteArray &a : argBytes) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    QList<QByteArray> envBytes;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!env.contains(QString::fromLocal8Bit(entry.left(entry.indexOf('='))))) {
            envBytes << entry;
        }
    }
    for (auto it = env.cbegin(); it != env.cend(); ++it) {
        envBytes << (it.key() + QLatin1Char('=') + it.value()).toLocal8Bit();
    }
    std::vector<char *> envp;
    for (QByteArray &e : envBytes) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray input = QFile::encodeName(stdinFile.isEmpty() ? QStringLiteral("/dev/null") : stdinFile);
    posix_spawn_file_actions_addopen(&actions, 0, input.constData(), O_RDONLY, 0);
    // A peer's chatter (one line per card) would drown the figures.
    if (!program.startsWith(QLatin1Char('/'))) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const QByteArray path = QStandardPaths::findExecutable(program).toLocal8Bit();
    if (path.isEmpty() || posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.wallMs = timer.nsecsElapsed() / 1e6;
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void report(const char *what, const ChildRun &run, const QString &note = QString())
{
    printf("%-44s %9.1f ms  peak %7.1f MB%s%s\n", what, run.wallMs, run.peakKiB / 1024.0, run.ok ? "" : "  FAILED",
           note.isEmpty() ? "" : qPrintable(QStringLiteral("  ") + note));
    fflush(stdout);
}

int touchContacts(const QMap<QString, AbstractContact::Ptr> &contacts)
{
    int seen = 0;
    for (const AbstractContact::Ptr &c : contacts) {
        seen += c->customProperty(AbstractContact::NameProperty).isValid();
        seen += c->customProperty(AbstractContact::AllEmailsProperty).toList().size();
        seen += c->customProperty(AbstractContact::AllPhoneNumbersProperty).toList().size();
    }
    return seen;
}

// Child: syncs the account "bench"; prints what it did. Exit status 0 when it synced.
int childSync(int expected)
{
    const CardDavSyncResult result = syncAccount(QStringLiteral("bench"));
    fprintf(stderr, "  synced: %d downloaded, %d removed, %d requests%s\n", result.downloaded, result.removed, result.requests,
            result.ok ? "" : qPrintable(QStringLiteral(", failed: ") + result.error));
    return result.ok && (expected < 0 || result.downloaded == expected) ? 0 : 1;
}

// Child: a start of the plugin @p pluginId, every contact read; @p rounds starts, the last timed.
int childStart(const QString &pluginId, int rounds, int expected)
{
    QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR)});
    const auto plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource"), [&](const VyPluginMetaData &plugin) {
        return plugin.pluginId() == pluginId;
    });
    if (plugins.isEmpty()) {
        return 1;
    }
    auto created = VyPluginFactory::instantiatePlugin<Sorevan::BasePersonsDataSource>(plugins.first());
    std::unique_ptr<Sorevan::BasePersonsDataSource> source(created.plugin);
    double ms = 0;
    int count = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto monitor = source->allContactsMonitor();
        const auto contacts = monitor->contacts();
        touchContacts(contacts);
        ms = timer.nsecsElapsed() / 1e6;
        count = contacts.size();
    }
    fprintf(stderr, "  %s start: %d contacts in %.1f ms\n", qPrintable(pluginId), count, ms);
    return count == expected ? 0 : 1;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("SOREVAN_CARDDAV_NO_KEYRING", "1");
    qputenv("SOREVAN_CARDDAV_SYNC_DELAY_MS", "-1");
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--child-sync")) {
        return childSync(args.at(2).toInt());
    }
    if (args.size() >= 5 && args.at(1) == QLatin1String("--child-start")) {
        return childStart(args.at(2), args.at(3).toInt(), args.at(4).toInt());
    }
    const int count = argc > 1 ? atoi(argv[1]) : 10000;
    if (!DavTestServer::available(DavTestServer::Radicale)) {
        fprintf(stderr, "radicale is not installed\n");
        return 1;
    }
    DavTestServer server(DavTestServer::Radicale);
    QString error;
    if (!server.start(&error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The cards go straight into Radicale's store (uploading 10,000 one by
    // one would time Radicale), each made as the source uploads it.
    const QString store = server.storeDirectory() + QStringLiteral("/collections/collection-root") + server.bookPath();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QByteArray prepared;
        QString uid;
        CardDavWriter::prepareCard(VCardCorpus::card(i, true), &prepared, &uid, &error);
        QFile file(store + QStringLiteral("card-%1.vcf").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(prepared) != prepared.size()) {
            fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    printf("%d cards (every tenth with a photo) in Radicale's store, written in %lld ms\n", count, timer.elapsed());

    QTemporaryDir work;
    const QString self = QCoreApplication::applicationFilePath();
    auto dataDir = [&](const QString &name) {
        const QString dir = work.filePath(name);
        QDir().mkpath(dir);
        return dir;
    };
    auto addAccount = [&](const QString &data) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        CardDavAccount account;
        account.name = QStringLiteral("bench");
        account.url = server.rootUrl();
        account.user = server.user();
        QString e;
        return CardDavCredentials::store(&account, server.password(), &e) && account.save(&e);
    };

    // Radicale reads and caches every item on its first listing: one sync
    // that is not timed, so every client below meets a warm server.
    const QString warm = dataDir(QStringLiteral("warm"));
    addAccount(warm);
    report("warming Radicale (one untimed sync)",
           runChild(self, {QStringLiteral("--child-sync"), QString::number(count)}, {{QStringLiteral("XDG_DATA_HOME"), warm}}));

    const QString data = dataDir(QStringLiteral("data"));
    addAccount(data);
    const QMap<QString, QString> env {{QStringLiteral("XDG_DATA_HOME"), data}};
    report("sorevan: first sync", runChild(self, {QStringLiteral("--child-sync"), QString::number(count)}, env));
    ChildRun best;
    for (int round = 0; round < 3; ++round) {
        const ChildRun run = runChild(self, {QStringLiteral("--child-sync"), QStringLiteral("0")}, env);
        if (round == 0 || run.wallMs < best.wallMs) {
            best = run;
        }
    }
    report("sorevan: no-change sync (best of 3)", best, QStringLiteral("process start included"));
    // The same in this process, without the process start.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    timer.restart();
    const CardDavSyncResult quiet = syncAccount(QStringLiteral("bench"));
    printf("%-44s %9.1f ms  (%d downloaded, %d requests)\n", "sorevan: no-change sync, in process", timer.nsecsElapsed() / 1e6,
           quiet.downloaded, quiet.requests);

    int changed = 0;
    for (int i = 0; i < 100 && i < count; ++i) {
        const int index = i * (count / 100);
        const QString name = QStringLiteral("card-%1.vcf").arg(index, 5, 10, QLatin1Char('0'));
        QFile stored(store + name);
        if (!stored.open(QIODevice::ReadOnly)) {
            continue;
        }
        QByteArray card = stored.readAll();
        card.replace("END:VCARD", "NOTE:changed\r\nEND:VCARD");
        const int status = server.request("PUT", server.bookPath() + name, card, {}, "text/vcard; charset=utf-8").status;
        changed += status / 100 == 2 ? 1 : 0;
    }
    if (changed != qMin(100, count)) {
        fprintf(stderr, "only %d of the cards could be changed on the server\n", changed);
    }
    report("sorevan: sync of 100 changed cards", runChild(self, {QStringLiteral("--child-sync"), QStringLiteral("100")}, env));

    report("sorevan: start from the mirror",
           runChild(self, {QStringLiteral("--child-start"), QStringLiteral("CardDavProvider"), QStringLiteral("1"), QString::number(count)},
                    env));
    // The same cards as a vCard directory, started twice: the second start is warm (its cache).
    const QString vcardData = dataDir(QStringLiteral("vcard"));
    VCardCorpus::writeFiles(vcardData + QStringLiteral("/sorevanvcard"), count, true);
    runChild(self, {QStringLiteral("--child-start"), QStringLiteral("VCardProvider"), QStringLiteral("1"), QString::number(count)},
             {{QStringLiteral("XDG_DATA_HOME"), vcardData}});
    report("vcard directory: warm start",
           runChild(self, {QStringLiteral("--child-start"), QStringLiteral("VCardProvider"), QStringLiteral("1"), QString::number(count)},
                    {{QStringLiteral("XDG_DATA_HOME"), vcardData}}));

    if (QStandardPaths::findExecutable(QStringLiteral("vdirsyncer")).isEmpty()) {
        printf("vdirsyncer is not installed: no comparison\n");
        return 0;
    }
    const QString vdir = dataDir(QStringLiteral("vdirsyncer"));
    QDir().mkpath(vdir + QStringLiteral("/local"));
    QFile config(vdir + QStringLiteral("/config"));
    config.open(QIODevice::WriteOnly);
    QUrl book = server.bookUrl();
    config.write(QStringLiteral("[general]\nstatus_path = \"%1/status/\"\n\n"
                                "[pair bench]\na = \"bench_local\"\nb = \"bench_remote\"\ncollections = null\n\n"
                                "[storage bench_local]\ntype = \"filesystem\"\npath = \"%1/local/\"\nfileext = \".vcf\"\n\n"
                                "[storage bench_remote]\ntype = \"carddav\"\nurl = \"%2\"\nusername = \"%3\"\npassword = \"%4\"\n")
                     .arg(vdir, book.toString(), server.user(), server.password())
                     .toUtf8());
    config.close();
    const QString yes = vdir + QStringLiteral("/yes");
    {
        QFile f(yes);
        f.open(QIODevice::WriteOnly);
        f.write("y\ny\ny\n");
    }
    const QStringList base {QStringLiteral("-c"), config.fileName()};
    runChild(QStringLiteral("vdirsyncer"), base + QStringList {QStringLiteral("discover")}, {}, yes);
    const ChildRun first = runChild(QStringLiteral("vdirsyncer"), base + QStringList {QStringLiteral("sync")}, {});
    report("vdirsyncer: first sync", first,
           QStringLiteral("%1 files").arg(QDir(vdir + QStringLiteral("/local")).entryList(QDir::Files).size()));
    report("vdirsyncer: no-change sync", runChild(QStringLiteral("vdirsyncer"), base + QStringList {QStringLiteral("sync")}, {}));
    return 0;
}
