#ifndef SOREVAN_VYPLUGINMETADATA_H
#define SOREVAN_VYPLUGINMETADATA_H

#include "lx6coreaddons_export.h"

#include <QJsonObject>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QtPlugin>

#include <functional>

class QStaticPlugin;
class VyPluginMetaDataPrivate;

/**
 * Describes one installed plugin: its file and the JSON metadata embedded in
 * it. The metadata is read without loading the library.
 *
 * A plugin belongs to a namespace, a relative directory such as
 * "sorevan/datasource" that is looked up below every entry of
 * QCoreApplication::libraryPaths() and below the plugin directory of the
 * installation this library belongs to. Statically linked plugins take part
 * when their metadata names the namespace under "VyPlugin"/"Namespace".
 */
class LX6COREADDONS_EXPORT VyPluginMetaData
{
public:
    /// Interface id that every plugin factory of this framework carries.
    static const char *const FactoryInterfaceId;

    VyPluginMetaData();
    /// Reads the metadata of the plugin file at @p pluginFile; invalid when it has none.
    explicit VyPluginMetaData(const QString &pluginFile);
    /// Metadata of a statically linked plugin.
    VyPluginMetaData(const QStaticPlugin &plugin);
    VyPluginMetaData(const VyPluginMetaData &other);
    VyPluginMetaData &operator=(const VyPluginMetaData &other);
    ~VyPluginMetaData();

    /**
     * Every plugin of @p pluginNamespace, in library-path order and, within
     * one directory, by file name. A plugin file name found in an earlier
     * directory hides the same name in later ones. @p filter, when set,
     * keeps only the plugins it accepts.
     */
    static QList<VyPluginMetaData> findPlugins(const QString &pluginNamespace,
                                               const std::function<bool(const VyPluginMetaData &)> &filter = {});

    /// Directories searched for @p pluginNamespace, in search order.
    static QStringList pluginDirectories(const QString &pluginNamespace);

    /// True when the plugin carries readable metadata.
    bool isValid() const;
    bool isStaticPlugin() const;

    /// Absolute path of the plugin file (for a static plugin its class name).
    QString fileName() const;
    /// The plugin's own metadata object (what its JSON file holds).
    QJsonObject rawData() const;
    /// The class name of the plugin's factory, as Qt's metadata records it.
    QString className() const;
    /// The interface id the plugin was built for.
    QString interfaceId() const;

    /// "VyPlugin"/"Id", or the file's base name when there is none.
    QString pluginId() const;
    QString name() const;
    QString version() const;
    QString license() const;
    bool isEnabledByDefault() const;
    /// A string value of the "VyPlugin" object, or @p defaultValue.
    QString value(const QString &key, const QString &defaultValue = QString()) const;

    bool operator==(const VyPluginMetaData &other) const;
    bool operator!=(const VyPluginMetaData &other) const { return !(*this == other); }

private:
    friend class VyPluginFactory;
    QtPluginInstanceFunction staticInstanceFunction() const;

    QSharedDataPointer<VyPluginMetaDataPrivate> d;
};

#endif
