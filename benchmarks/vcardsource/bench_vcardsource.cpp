// Times the vCard data source on a directory of generated cards:
//  - the initial scan of N files, reading every contact's name, e-mails,
//    phones and photo, against only reading the same files' bytes;
//  - M files rewritten on disk until M contactChanged reports arrived.
// Usage: bench_vcardsource [files=10000] [changes=1000] [directories=10]
// (many directories with few files each show what walking the tree costs).

#include "vcardcorpus.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <vypluginfactory.h>
#include <vypluginmetadata.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using Sorevan::AbstractContact;

namespace
{
qint64 readAllBytes(const QString &dir, qint64 *bytes)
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

int touchContacts(const QMap<QString, AbstractContact::Ptr> &contacts)
{
    int seen = 0;
    for (const AbstractContact::Ptr &c : contacts) {
        seen += c->customProperty(AbstractContact::NameProperty).isValid();
        seen += c->customProperty(AbstractContact::AllEmailsProperty).toList().size();
        seen += c->customProperty(AbstractContact::AllPhoneNumbersProperty).toList().size();
        seen += !c->customProperty(AbstractContact::PictureProperty).value<QImage>().isNull();
    }
    return seen;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? atoi(argv[1]) : 10000;
    const int changes = argc > 2 ? atoi(argv[2]) : 1000;
    const int directories = std::max(1, argc > 3 ? atoi(argv[3]) : 10);

    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString contactsDir = data.path() + QStringLiteral("/sorevanvcard");
    // Spread over subdirectories as real address books are.
    for (int d = 0; d < directories; ++d) {
        VCardCorpus::writeFiles(contactsDir + QStringLiteral("/book%1").arg(d), files / directories, true);
    }

    QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR)});
    // The vCard plugin alone, whatever other data sources the build has.
    const auto plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource"), [](const VyPluginMetaData &plugin) {
        return plugin.pluginId() == QLatin1String("VCardProvider");
    });
    if (plugins.isEmpty()) {
        fprintf(stderr, "vCard plugin not found below %s\n", SOREVAN_BUILD_PLUGIN_DIR);
        return 1;
    }
    auto created = VyPluginFactory::instantiatePlugin<Sorevan::BasePersonsDataSource>(plugins.first());
    std::unique_ptr<Sorevan::BasePersonsDataSource> source(created.plugin);

    // Warm the page cache, then take the best of a few rounds of each.
    qint64 bytes = 0;
    readAllBytes(contactsDir, &bytes);
    qint64 bestRead = std::numeric_limits<qint64>::max();
    qint64 bestScan = std::numeric_limits<qint64>::max();
    int contacts = 0;
    for (int round = 0; round < 3; ++round) {
        bestRead = std::min(bestRead, readAllBytes(contactsDir, &bytes));
        QElapsedTimer t;
        t.start();
        auto monitor = source->allContactsMonitor();
        const auto map = monitor->contacts();
        touchContacts(map);
        bestScan = std::min(bestScan, t.nsecsElapsed());
        contacts = map.size();
        // Releasing the last holder lets the next round scan afresh.
    }
    printf("files: %d in %d directories, %.1f MB\n", contacts, directories, bytes / 1e6);
    printf("reading the bytes only:            %8.1f ms (%.0f MB/s)\n", bestRead / 1e6, bytes / (bestRead / 1e3));
    printf("scan + name, e-mails, phones, photo: %6.1f ms (%.0f MB/s), %.2f x reading\n", bestScan / 1e6, bytes / (bestScan / 1e3),
           double(bestScan) / double(bestRead));

    // Rewrite files on disk and wait for the monitor to report each.
    auto monitor = source->allContactsMonitor();
    QStringList paths;
    for (auto it = monitor->contacts().cbegin(); it != monitor->contacts().cend() && paths.size() < changes; ++it) {
        paths << it.key().mid(7);
    }
    QSet<QString> pending;
    for (const QString &p : std::as_const(paths)) {
        pending.insert(QStringLiteral("vcard:/") + p);
    }
    int reports = 0;
    QObject::connect(monitor.data(), &Sorevan::AllContactsMonitor::contactChanged, [&](const QString &uri) {
        ++reports;
        pending.remove(uri);
    });
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < paths.size(); ++i) {
        QFile f(paths.at(i));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(VCardCorpus::card(files + i, false));
        }
    }
    const qint64 written = t.elapsed();
    while (!pending.isEmpty() && t.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    printf("%d files rewritten in %lld ms; all %d reported as changed after %lld ms (%d reports)%s\n", int(paths.size()), written,
           int(paths.size() - pending.size()), t.elapsed(), reports, pending.isEmpty() ? "" : " INCOMPLETE");
    return pending.isEmpty() ? 0 : 1;
}
