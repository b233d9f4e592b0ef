#ifndef SOREVAN_PEOPLEQMLPLUGIN_H
#define SOREVAN_PEOPLEQMLPLUGIN_H

#include <QQmlExtensionPlugin>

/**
 * The plugin of the QML module "org.xol.people". The types come from the
 * module's generated registration; the plugin's part is to give every engine
 * that imports the module its own "sorevan-avatar" image provider.
 */
class PeopleQMLPlugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

public:
    explicit PeopleQMLPlugin(QObject *parent = nullptr);

    void registerTypes(const char *uri) override;
    void initializeEngine(QQmlEngine *engine, const char *uri) override;
};

#endif
