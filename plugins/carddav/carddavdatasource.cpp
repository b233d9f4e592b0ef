#include "carddavdatasource.h"

#include "carddav_debug.h"
#include "carddavmonitor.h"
#include "carddavuri.h"

#include <abstractcontact.h>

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
    // Only a contact meant for an account: the registry offers every new
    // contact to every source, and one for the vCard directory is not ours.
    const QString account = properties.value(QStringLiteral("carddav-account")).toString();
    const auto card = properties.constFind(Sorevan::AbstractContact::VCardProperty);
    if (account.isEmpty() || card == properties.constEnd()) {
        return false;
    }
    const auto monitor = allContactsMonitor();
    QString uri;
    QString error;
    if (!static_cast<CardDavMonitor *>(monitor.data())->createCard(account, card.value().toByteArray(), &uri, &error)) {
        qCWarning(LX_PEOPLE_CARDDAV) << "could not add a contact to" << account << "-" << error;
        return false;
    }
    return true;
}

bool CardDavDataSource::deleteContact(const QString &uri)
{
    if (!uri.startsWith(CardDavUri::prefix())) {
        return false;
    }
    const auto monitor = allContactsMonitor();
    QString error;
    if (!static_cast<CardDavMonitor *>(monitor.data())->deleteCard(uri, &error)) {
        qCWarning(LX_PEOPLE_CARDDAV) << "could not delete" << uri << "-" << error;
        return false;
    }
    return true;
}

bool CardDavDataSource::canDeleteContact(const QString &uri)
{
    if (!uri.startsWith(CardDavUri::prefix())) {
        return false;
    }
    const auto monitor = allContactsMonitor();
    return static_cast<CardDavMonitor *>(monitor.data())->canDeleteCard(uri);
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
