// A data-source plugin that offers only a class of another interface, so no
// data source can be created from it.
#include <vypluginfactory.h>

class NotADataSource : public QObject
{
    Q_OBJECT
public:
    explicit NotADataSource(QObject *parent)
        : QObject(parent)
    {
    }
};

VY_PLUGIN_FACTORY_WITH_JSON(FailingPluginFactory, "failingplugin.json", registerPlugin<NotADataSource>();)

#include "failingplugin.moc"
