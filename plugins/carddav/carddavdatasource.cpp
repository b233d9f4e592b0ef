/*
 * Serves CardDAV cards as a data source and leaves the actual work to one shared monitor. Reading,
 * deleting and replacing look the card up by URI in that monitor and pass text and location on in
 * a CardResult. Deleting and replacing first compare the caller's expected text with the held
 * card, and only then let the monitor write to the server. The class is registered with the plugin
 * factory at the end.
 */
#include "carddavdatasource.h"

#include "carddav_debug.h"
#include "carddavmonitor.h"
#include "carddavuri.h"

#include <abstractcardcontact.h>
#include <abstractcontact.h>

#include <vypluginfactory.h>

CardDavDataSource::CardDavDataSource(QObject *parent)
    : BasePersonsDataSourceV3(parent, QVariantList())
{
}

CardDavDataSource::~CardDavDataSource() = default;

QString CardDavDataSource::dataSourceId()
{
    return QStringLiteral("carddav");
}

// The other methods static_cast what allContactsMonitor() returns to CardDavMonitor, so this must
// go on creating that type. m_monitor is a QPointer and does not keep the monitor alive.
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

// The text just read by checkRemoval() is handed to removeCard() as the expected text, so a card
// that changes between the two calls is reported as a Conflict instead of being deleted. A failed
// check is carried on as the result, which leaves one place to log and return.
bool CardDavDataSource::deleteContact(const QString &uri)
{
    const Sorevan::CardResult card = checkRemoval(uri);
    const Sorevan::CardResult removed = card.isOk() ? removeCard(uri, card.cardText()) : card;
    // A URI of another source is an ordinary answer here, not a failure to warn about.
    if (!removed.isOk() && removed.status() != Sorevan::CardResult::NotThisSource) {
        qCWarning(LX_PEOPLE_CARDDAV) << "could not delete" << uri << "-" << removed.errorString();
    }
    return removed.isOk();
}

bool CardDavDataSource::canDeleteContact(const QString &uri)
{
    return checkRemoval(uri).isOk();
}

namespace
{
using Sorevan::CardResult;

// Success carries the card's text if the writer returned one, and an empty text otherwise. Among
// failures conflict is tested before refused, so a result with both set becomes Conflict, and one
// with neither becomes Failed.
CardResult outcome(const CardDavWriteResult &result, const QString &location)
{
    if (result.ok) {
        return CardResult::done(result.haveCard ? result.card.data.card().text() : QByteArray(), location);
    }
    const CardResult::Status status = result.conflict ? CardResult::Conflict : result.refused ? CardResult::Refused : CardResult::Failed;
    return CardResult::failure(status, result.error, location);
}
}

// monitor is only borrowed: hold is the shared pointer that keeps it alive, so the caller must
// keep hold for as long as it uses monitor. For another source's URI neither is set, so isOk() has
// to be checked first.
CardResult CardDavDataSource::heldCard(const QString &uri, CardDavMonitor **monitor, QSharedPointer<Sorevan::AllContactsMonitor> *hold)
{
    if (!uri.startsWith(CardDavUri::prefix())) {
        return CardResult::failure(CardResult::NotThisSource, QStringLiteral("%1 is no CardDAV card").arg(uri));
    }
    *hold = allContactsMonitor();
    *monitor = static_cast<CardDavMonitor *>(hold->data());
    const Sorevan::AbstractContact::Ptr contact = (*monitor)->heldContact(uri);
    const auto *card = dynamic_cast<const Sorevan::AbstractCardContact *>(contact.data());
    // A missing contact and one that is no card both end here, since dynamic_cast of a null
    // pointer gives null.
    if (!card) {
        return CardResult::failure(CardResult::NotFound, QStringLiteral("%1 is no card of an open address book").arg(uri));
    }
    return CardResult::done(card->cardText(), card->cardLocation());
}

CardResult CardDavDataSource::readCard(const QString &uri)
{
    CardDavMonitor *monitor = nullptr;
    QSharedPointer<Sorevan::AllContactsMonitor> hold;
    return heldCard(uri, &monitor, &hold);
}

// On success the held text and location are returned too; deleteContact() relies on the text.
CardResult CardDavDataSource::checkRemoval(const QString &uri)
{
    CardDavMonitor *monitor = nullptr;
    QSharedPointer<Sorevan::AllContactsMonitor> hold;
    const CardResult held = heldCard(uri, &monitor, &hold);
    if (!held.isOk()) {
        return held;
    }
    if (!monitor->canDeleteCard(uri)) {
        return CardResult::failure(CardResult::Refused, QStringLiteral("%1 is in a read-only address book").arg(held.location()),
                                   held.location());
    }
    return held;
}

CardResult CardDavDataSource::heldUnchanged(const QString &uri, const QByteArray &expectedText, const QString &notDone,
                                            CardDavMonitor **monitor, QSharedPointer<Sorevan::AllContactsMonitor> *hold)
{
    const CardResult held = heldCard(uri, monitor, hold);
    // This compares with the copy held locally, byte for byte; the server's copy is checked later
    // through the ETag.
    if (held.isOk() && held.cardText() != expectedText) {
        return CardResult::failure(CardResult::Conflict, QStringLiteral("%1 changed since it was read; %2").arg(held.location(), notDone),
                                   held.location());
    }
    return held;
}

CardResult CardDavDataSource::removeCard(const QString &uri, const QByteArray &expectedText)
{
    CardDavMonitor *monitor = nullptr;
    QSharedPointer<Sorevan::AllContactsMonitor> hold;
    const CardResult held = heldUnchanged(uri, expectedText, QStringLiteral("it was not deleted"), &monitor, &hold);
    if (!held.isOk()) {
        return held;
    }
    // The text in held was taken before the deletion, because the monitor drops the contact once
    // it is removed. It is returned on success so that the caller can give it to restoreCard().
    const CardResult removed = outcome(monitor->removeCard(uri), held.location());
    return removed.isOk() ? CardResult::done(held.cardText(), held.location()) : removed;
}

CardResult CardDavDataSource::restoreCard(const QString &uri, const QByteArray &cardText)
{
    if (!uri.startsWith(CardDavUri::prefix())) {
        return CardResult::failure(CardResult::NotThisSource, QStringLiteral("%1 is no CardDAV card").arg(uri));
    }
    const auto hold = allContactsMonitor();
    auto *monitor = static_cast<CardDavMonitor *>(hold.data());
    const CardDavWriteResult result = monitor->restoreCard(uri, cardText);
    // Looked up after the write, so that a card just put back is found and gives its location;
    // with none held the location is empty.
    const Sorevan::AbstractContact::Ptr contact = monitor->heldContact(uri);
    const auto *card = dynamic_cast<const Sorevan::AbstractCardContact *>(contact.data());
    return outcome(result, card ? card->cardLocation() : QString());
}

CardResult CardDavDataSource::replaceCard(const QString &uri, const QByteArray &expectedText, const QByteArray &cardText)
{
    CardDavMonitor *monitor = nullptr;
    QSharedPointer<Sorevan::AllContactsMonitor> hold;
    const CardResult held = heldUnchanged(uri, expectedText, QStringLiteral("nothing was written"), &monitor, &hold);
    if (!held.isOk()) {
        return held;
    }
    return outcome(monitor->writeCard(uri, cardText), held.location());
}

bool CardDavDataSource::syncNow(const QString &account)
{
    // The monitor does the syncing; held here only while a consumer holds it.
    const auto monitor = allContactsMonitor();
    return static_cast<CardDavMonitor *>(monitor.data())->syncNow(account);
}

namespace
{
// The factory calls a function with this signature; only parent is used.
QObject *createCardDavDataSource(QWidget *parentWidget, QObject *parent, const VyPluginMetaData &metaData, const QVariantList &args)
{
    Q_UNUSED(parentWidget)
    Q_UNUSED(metaData)
    Q_UNUSED(args)
    return new CardDavDataSource(parent);
}
}

VY_PLUGIN_FACTORY_WITH_JSON(SorevanCardDav_factory, "sorevancarddav.json",
                            registerPlugin(&Sorevan::BasePersonsDataSourceV3::staticMetaObject, &createCardDavDataSource);)

#include "carddavdatasource.moc"
