// A field plugin whose factory offers only an object of another class: the
// view must leave it out and still show its other fields.

#include <vypluginfactory.h>

class NotAFieldFactory : public QObject
{
    Q_OBJECT
public:
    explicit NotAFieldFactory(QObject *parent)
        : QObject(parent)
    {
    }
};

VY_PLUGIN_FACTORY_WITH_JSON(WrongClassPluginFactory, "wrongclass.json", registerPlugin<NotAFieldFactory>();)

#include "wrongclass.moc"
