/*
 * Reads plugin metadata from library files or static plugins and finds the plugins of a namespace.
 * The loading constructors keep the JSON that Qt supplies and take the plugin's own part from its
 * MetaData key; getters such as name() and version() read the VyPlugin object inside that part.
 * findPlugins() collects static plugins first, then scans the directories from pluginDirectories()
 * in order, so a plugin in an earlier directory hides same-named ones in later directories.
 */
#include "vypluginmetadata.h"

#include "coreaddons_debug.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QLibrary>
#include <QPluginLoader>
#include <QSet>
#include <QStaticPlugin>

#include <dlfcn.h>

const char *const VyPluginMetaData::FactoryInterfaceId = "org.xol.VyPluginFactory";

class VyPluginMetaDataPrivate : public QSharedData
{
public:
    QString fileName;
    QJsonObject qtMetaData; // what Qt stores: IID, className, MetaData
    QJsonObject rawData; // the plugin's own JSON
    bool isStatic = false;
    QtPluginInstanceFunction staticInstance = nullptr;

    // Gives an empty object when the key is missing or holds something else, so lookups in it fall
    // through to their defaults.
    QJsonObject pluginObject() const { return rawData.value(QLatin1String("VyPlugin")).toObject(); }
};

VyPluginMetaData::VyPluginMetaData()
    : d(new VyPluginMetaDataPrivate)
{
}

VyPluginMetaData::VyPluginMetaData(const QString &pluginFile)
    : d(new VyPluginMetaDataPrivate)
{
    // A name that is not an existing file is kept as given, and QPluginLoader makes its own
    // attempt to find it.
    const QFileInfo info(pluginFile);
    d->fileName = info.exists() ? info.absoluteFilePath() : pluginFile;
    // QPluginLoader reads the metadata section without loading the library.
    QPluginLoader loader(d->fileName);
    d->qtMetaData = loader.metaData();
    d->rawData = d->qtMetaData.value(QLatin1String("MetaData")).toObject();
}

VyPluginMetaData::VyPluginMetaData(const QStaticPlugin &plugin)
    : d(new VyPluginMetaDataPrivate)
{
    d->isStatic = true;
    d->staticInstance = plugin.instance;
    d->qtMetaData = plugin.metaData();
    d->rawData = d->qtMetaData.value(QLatin1String("MetaData")).toObject();
    // There is no file, so the class name stands in for it; pluginId() falls back on it when the
    // JSON has no Id.
    d->fileName = d->qtMetaData.value(QLatin1String("className")).toString();
}

VyPluginMetaData::VyPluginMetaData(const VyPluginMetaData &other) = default;
VyPluginMetaData &VyPluginMetaData::operator=(const VyPluginMetaData &other) = default;
VyPluginMetaData::~VyPluginMetaData() = default;

static QString installedPluginRoot()
{
    // The plugin directory of the installation this library was loaded from.
    Dl_info info;
    // dladdr() reports which loaded object contains an address, so this function's own address
    // finds the library wherever it is installed.
    if (dladdr(reinterpret_cast<void *>(&installedPluginRoot), &info) == 0 || !info.dli_fname) {
        return QString();
    }
    const QString libDir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QDir::cleanPath(libDir + QLatin1Char('/') + QLatin1String(LX6_PLUGINS_FROM_LIBDIR));
}

QStringList VyPluginMetaData::pluginDirectories(const QString &pluginNamespace)
{
    QStringList roots = QCoreApplication::libraryPaths();
    const QString installed = installedPluginRoot();
    if (!installed.isEmpty()) {
        roots.append(installed);
    }
    QStringList dirs;
    QSet<QString> seen;
    for (const QString &root : std::as_const(roots)) {
        // Cleaning makes different spellings equal: the roots /opt/app/plugins and
        // /opt/app/lib/../plugins with namespace "parts" both give /opt/app/plugins/parts, which
        // is listed once. Symbolic links are not resolved.
        const QString dir = QDir::cleanPath(root + QLatin1Char('/') + pluginNamespace);
        if (seen.contains(dir) || !QFileInfo(dir).isDir()) {
            continue;
        }
        seen.insert(dir);
        dirs.append(dir);
    }
    return dirs;
}

QList<VyPluginMetaData> VyPluginMetaData::findPlugins(const QString &pluginNamespace,
                                                      const std::function<bool(const VyPluginMetaData &)> &filter)
{
    QList<VyPluginMetaData> result;

    const auto statics = QPluginLoader::staticPlugins();
    for (const QStaticPlugin &plugin : statics) {
        VyPluginMetaData data(plugin);
        // Static plugins have no directory to tell their namespace, so the JSON must name it; a
        // missing Namespace reads as an empty string.
        if (data.interfaceId() != QLatin1String(FactoryInterfaceId)
            || data.d->pluginObject().value(QLatin1String("Namespace")).toString() != pluginNamespace) {
            continue;
        }
        if (!filter || filter(data)) {
            result.append(data);
        }
    }

    QSet<QString> seenNames;
    const QStringList dirs = pluginDirectories(pluginNamespace);
    for (const QString &dir : dirs) {
        // Sorting by name keeps the order of the result independent of the file system.
        QStringList files = QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &file : std::as_const(files)) {
            const QString path = dir + QLatin1Char('/') + file;
            if (!QLibrary::isLibrary(path)) {
                continue;
            }
            const QString baseName = QFileInfo(file).completeBaseName();
            if (seenNames.contains(baseName)) {
                qCDebug(LX_COREADDONS) << "Skipping" << path << "hidden by an earlier plugin of the same name";
                continue;
            }
            VyPluginMetaData data(path);
            // An invalid file does not claim its name, so a valid one in a later directory can
            // still be used.
            if (!data.isValid()) {
                qCDebug(LX_COREADDONS) << "Skipping" << path << "which carries no plugin metadata";
                continue;
            }
            // The name is claimed before the filter runs, so a plugin that the filter rejects
            // still hides same-named ones in later directories.
            seenNames.insert(baseName);
            if (!filter || filter(data)) {
                result.append(data);
            }
        }
    }
    return result;
}

bool VyPluginMetaData::isValid() const
{
    // Looks only at Qt's outer data; a plugin whose own JSON is empty still counts as valid.
    return !d->qtMetaData.isEmpty();
}

bool VyPluginMetaData::isStaticPlugin() const
{
    return d->isStatic;
}

QString VyPluginMetaData::fileName() const
{
    return d->fileName;
}

QJsonObject VyPluginMetaData::rawData() const
{
    return d->rawData;
}

QString VyPluginMetaData::className() const
{
    return d->qtMetaData.value(QLatin1String("className")).toString();
}

QString VyPluginMetaData::interfaceId() const
{
    return d->qtMetaData.value(QLatin1String("IID")).toString();
}

QString VyPluginMetaData::pluginId() const
{
    // Without an Id, only the last suffix is cut from the file name: /opt/plugins/notes.view.so
    // gives notes.view.
    const QString id = value(QStringLiteral("Id"));
    return id.isEmpty() ? QFileInfo(d->fileName).completeBaseName() : id;
}

QString VyPluginMetaData::name() const
{
    return value(QStringLiteral("Name"));
}

QString VyPluginMetaData::version() const
{
    return value(QStringLiteral("Version"));
}

QString VyPluginMetaData::license() const
{
    return value(QStringLiteral("License"));
}

bool VyPluginMetaData::isEnabledByDefault() const
{
    // Accepts a JSON true or the string "true" in any letter case. A missing key or a number
    // converts to an empty string and so means false.
    const QJsonValue v = d->pluginObject().value(QLatin1String("EnabledByDefault"));
    if (v.isBool()) {
        return v.toBool();
    }
    return v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString VyPluginMetaData::value(const QString &key, const QString &defaultValue) const
{
    // A string is returned even when empty. Numbers are written with up to six significant digits,
    // so 2.0 gives 2 and 1.50 gives 1.5. A missing key, null, array or object gives defaultValue.
    const QJsonValue v = d->pluginObject().value(key);
    if (v.isString()) {
        return v.toString();
    }
    if (v.isBool()) {
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (v.isDouble()) {
        return QString::number(v.toDouble());
    }
    return defaultValue;
}

bool VyPluginMetaData::operator==(const VyPluginMetaData &other) const
{
    // rawData needs no comparison because it is taken from qtMetaData.
    return d->fileName == other.d->fileName && d->isStatic == other.d->isStatic && d->qtMetaData == other.d->qtMetaData;
}

QtPluginInstanceFunction VyPluginMetaData::staticInstanceFunction() const
{
    return d->staticInstance;
}
