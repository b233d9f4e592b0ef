/*
 * Builds a plugin that offers one person data source, identified as "static", backed by an
 * unmodified base-class monitor.
 */
#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <vypluginfactory.h>

// Being a Q_OBJECT class defined in a .cpp, it needs the closing moc include to link.
class StaticSource : public Sorevan::BasePersonsDataSource
{
    Q_OBJECT
public:
    using Sorevan::BasePersonsDataSource::BasePersonsDataSource;
    QString dataSourceId() override { return QStringLiteral("static"); }

protected:
    // Each call allocates a new monitor and stores no pointer to it here.
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override { return new Sorevan::AllContactsMonitor; }
};

VY_PLUGIN_FACTORY_WITH_JSON(StaticSourceFactory, "staticsource.json", registerPlugin<StaticSource>();)

#include "staticsource.moc"
