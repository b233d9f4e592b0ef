#include "carddavdatasource.h"

#include "carddavmonitor.h"

#include <vypluginfactory.h>

CardDavDataSource::CardDavDataSource(QObject *parent)
    : BasePersonsDataSourceV2(parent, QVariantList())
{
}

CardDavDataSource::~CardDavDataSource() = default;

QString CardDavDataSource::dataSourceId()
{
    return QStringLiteral("carddav");
}

Sorevan::AllContactsMonitor *CardDavDataSource::createAllContactsMonitor()
{
    auto *monitor = new CardDavMonitor();
    m_monitor = monitor;
    return monitor;
}

bool CardDavDataSource::addContact(const QVariantMap &properties)
{
    Q_UNUSED(properties)
    return false;
}

bool CardDavDataSource::deleteContact(const QString &uri)
{
    Q_UNUSED(uri)
    return false;
}

bool CardDavDataSource::canDeleteContact(const QString &uri)
{
    Q_UNUSED(uri)
    return false;
}

bool CardDavDataSource::syncNow(const QString &account)
{
    // The monitor does the syncing; held here only while a consumer holds it.
    const auto monitor = allContactsMonitor();
    return static_cast<CardDavMonitor *>(monitor.data())->syncNow(account);
}

namespace
{
QObject *createCardDavDataSource(QWidget *parentWidget, QObject *parent, const VyPluginMetaData &metaData, const QVariantList &args)
{
    Q_UNUSED(parentWidget)
    Q_UNUSED(metaData)
    Q_UNUSED(args)
    return new CardDavDataSource(parent);
}
}

VY_PLUGIN_FACTORY_WITH_JSON(SorevanCardDav_factory, "sorevancarddav.json",
                            registerPlugin(&Sorevan::BasePersonsDataSourceV2::staticMetaObject, &createCardDavDataSource);)

#include "carddavdatasource.moc"
