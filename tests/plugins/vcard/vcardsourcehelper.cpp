// A child process for the vCard source tests: drives the plugin from the
// build tree on the data location of its environment (XDG_DATA_HOME), so
// tests can run several at once or one under a file size limit.
//
//   vcardsourcehelper add FILE...     adds each file's text as a new contact
//   vcardsourcehelper set PATH FILE   replaces the vCard of the contact of PATH
//   vcardsourcehelper count           prints how many contacts a start finds
//
// Exits with the number of operations that failed.

#include <abstracteditablecontact.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasourcev2.h>
#include <vypluginfactory.h>
#include <vypluginmetadata.h>

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <memory>

namespace
{
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

// The build's vCard plugin alone, whatever other data sources are built beside it.
static QList<VyPluginMetaData> vcardPlugins()
{
    QList<VyPluginMetaData> plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource"));
    plugins.removeIf([](const VyPluginMetaData &plugin) {
        return plugin.pluginId() != QLatin1String("VCardProvider");
    });
    return plugins;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR)});
    const QStringList args = app.arguments().mid(1);
    const auto plugins = vcardPlugins();
    if (plugins.isEmpty() || args.isEmpty()) {
        fprintf(stderr, "vcardsourcehelper: no plugin or no command\n");
        return 100;
    }
    auto created = VyPluginFactory::instantiatePlugin<Sorevan::BasePersonsDataSource>(plugins.first());
    std::unique_ptr<Sorevan::BasePersonsDataSource> base(created.plugin);
    auto *source = qobject_cast<Sorevan::BasePersonsDataSourceV2 *>(base.get());
    if (!source) {
        fprintf(stderr, "vcardsourcehelper: %s\n", qPrintable(created.errorText));
        return 100;
    }
    int failed = 0;
    if (args.at(0) == QLatin1String("add")) {
        for (const QString &file : args.mid(1)) {
            failed += !source->addContact({{Sorevan::AbstractContact::VCardProperty, readFile(file)}});
        }
    } else if (args.at(0) == QLatin1String("set") && args.size() == 3) {
        const auto monitor = source->allContactsMonitor();
        const auto contact = monitor->contacts().value(QStringLiteral("vcard:/") + args.at(1));
        auto *editable = dynamic_cast<Sorevan::AbstractEditableContact *>(contact.data());
        failed += !editable || !editable->setCustomProperty(Sorevan::AbstractContact::VCardProperty, readFile(args.at(2)));
    } else if (args.at(0) == QLatin1String("count")) {
        printf("%d\n", int(source->allContactsMonitor()->contacts().size()));
    } else {
        fprintf(stderr, "usage: vcardsourcehelper add FILE... | set PATH FILE | count\n");
        return 100;
    }
    return failed;
}
