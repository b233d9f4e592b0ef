/*
 * Presents the contacts of one person, or one contact alone, as a single object and keeps it
 * current. The constructor resolves the id to contact URIs, takes a monitor for each from its data
 * source and builds the MetaContact from the contacts already loaded. Getters read the combined
 * contact, while the field methods edit one contact named by its URI. Monitor signals update the
 * MetaContact and end in dataChanged(). Contacts joining or leaving the person are tracked only
 * after setFollowsPersonChanges(true), which keeps the requested URIs, the monitors and the
 * MetaContact in step.
 */
#include "persondata.h"
#include "personuri.h"

#include "cardeditor.h"
#include "core_debug.h"
#include "persondata_p.h"
#include "personmanager.h"
#include "personphoto.h"
#include "personpluginmanager.h"
#include "presence.h"

#include <abstracteditablecontact.h>
#include <basepersonsdatasource.h>

#include <QImage>
#include <QMap>

using namespace Sorevan;

namespace
{

// A value may come up more than once in the list; the first occurrence keeps its place. An invalid
// variant gives an empty list.
QStringList uniqueStrings(const QVariant &value)
{
    QStringList strings;
    const QVariantList list = value.toList();
    strings.reserve(list.size());
    for (const QVariant &item : list) {
        strings.append(item.toString());
    }
    strings.removeDuplicates();
    return strings;
}
}

PersonData::PersonData(const QString &id, QObject *parent)
    : QObject(parent)
    , d(new PersonDataPrivate)
{
    if (id.isEmpty()) {
        return;
    }

    PersonManager *const manager = PersonManager::instance();
    // The id of a contact that belongs to a person opens the whole person. A contact without one
    // is requested alone, under its own id.
    const QString personUri = Sorevan::isPersonUri(id) ? id : manager->personUriForContact(id);
    d->requestedContactUris = personUri.isEmpty() ? QStringList {id} : manager->contactsForPersonUri(personUri);

    QMap<QString, AbstractContact::Ptr> available;
    for (const QString &contactUri : std::as_const(d->requestedContactUris)) {
        const QString sourceId = QUrl(contactUri).scheme();
        BasePersonsDataSource *const source = PersonPluginManager::dataSource(sourceId);
        // A contact whose source is unknown is skipped, and the others still load. Its URI stays
        // among the requested ones.
        if (!source) {
            qCWarning(LX_PEOPLE_CORE) << "error: creating PersonData for unknown contact" << contactUri << id;
            continue;
        }
        const QSharedPointer<ContactMonitor> monitor = source->contactMonitor(contactUri);
        d->contactMonitors.append(monitor);
        // A source may not have loaded the contact yet. The signal is therefore connected either
        // way, and onContactChanged() inserts the contact when it arrives.
        if (const AbstractContact::Ptr contact = monitor->contact()) {
            available.insert(contactUri, contact);
        }
        connect(monitor.data(), &ContactMonitor::contactChanged, this, &PersonData::onContactChanged);
    }

    // A lone contact of no stored person takes its own id in place of a person URI.
    if (personUri.isEmpty() && available.size() == 1) {
        d->metaContact = MetaContact(id, available.first());
    } else {
        d->metaContact = MetaContact(personUri, available);
    }
}

PersonData::~PersonData() = default;

QString PersonData::personUri() const
{
    return d->metaContact.personUri();
}

QStringList PersonData::contactUris() const
{
    return d->metaContact.contactUris();
}

bool PersonData::isValid() const
{
    return !personUri().isEmpty();
}

QString PersonData::name() const
{
    return contactCustomProperty(AbstractContact::NameProperty).toString();
}

QString PersonData::email() const
{
    return contactCustomProperty(AbstractContact::EmailProperty).toString();
}

QStringList PersonData::allEmails() const
{
    return uniqueStrings(contactCustomProperty(AbstractContact::AllEmailsProperty));
}

QStringList PersonData::groups() const
{
    return uniqueStrings(contactCustomProperty(AbstractContact::GroupsProperty));
}

QUrl PersonData::pictureUrl() const
{
    return contactCustomProperty(AbstractContact::PictureProperty).toUrl();
}

QString PersonData::presence() const
{
    return contactCustomProperty(AbstractContact::PresenceProperty).toString();
}

QString PersonData::presenceIconName() const
{
    return iconNameForPresenceString(contactCustomProperty(QStringLiteral("telepathy-presence")).toString());
}

QPixmap PersonData::photo() const
{
    const QPixmap avatar = pixmapFromPicture(contactCustomProperty(AbstractContact::PictureProperty));
    // A missing or unreadable picture gives a null pixmap, which the placeholder replaces.
    return avatar.isNull() ? placeholderPhoto() : avatar;
}

// Without a combined contact this is an invalid variant, which the getters above turn into an
// empty string, list or URL.
QVariant PersonData::contactCustomProperty(const QString &key) const
{
    const AbstractContact::Ptr &contact = d->metaContact.combinedContact();
    return contact ? contact->customProperty(key) : QVariant();
}

bool PersonData::setContactCustomProperty(const QString &key, const QVariant &value)
{
    // The cast gives null both for a missing contact and for one that cannot be edited, so false
    // covers these cases as well as a refused change.
    auto *const contact = dynamic_cast<AbstractEditableContact *>(d->metaContact.combinedContact().data());
    return contact && contact->setCustomProperty(key, value);
}

ContactDetails PersonData::details() const
{
    QList<ContactDetails> all;
    const QStringList uris = d->metaContact.contactUris();
    const AbstractContact::List contacts = d->metaContact.contacts();
    // The two lists are read in parallel: uris.at(i) has to be the URI of contacts.at(i), so both
    // must keep the same order and length.
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        all << ContactDetails::fromContact(contacts.at(i), uris.at(i));
    }
    return ContactDetails::merged(all);
}

ContactDetails PersonData::contactDetails(const QString &contactUri) const
{
    const AbstractContact::Ptr contact = d->metaContact.contact(contactUri);
    return contact ? ContactDetails::fromContact(contact, contactUri) : ContactDetails();
}

namespace
{
// Returns an empty string on success and otherwise the reason, so callers test for an empty
// result. The change is parsed first, and a text that does not parse never reaches the contact.
QString editField(const AbstractContact::Ptr &contact, const QString &contactUri, CardChange::Kind kind, const QString &field,
                  const QString &value)
{
    if (!contact) {
        return QStringLiteral("the person holds no contact %1").arg(contactUri);
    }
    CardChange change;
    QString error;
    // A null value passes the bare field name, any other value is joined to it: "phone" against
    // "phone=123".
    const QString assignment = value.isNull() ? field : field + QLatin1Char('=') + value;
    if (!CardChange::parse(kind, assignment, &change, &error)) {
        return error;
    }
    return CardEditor::editContact(contact, {change}, &error) ? QString() : error;
}
}

QString PersonData::setContactField(const QString &contactUri, const QString &field, const QString &value)
{
    // A null value is replaced here because editField() would take it for a bare field name
    // without "=".
    return editField(d->metaContact.contact(contactUri), contactUri, CardChange::Set, field, value.isNull() ? QLatin1String("") : value);
}

QString PersonData::addContactField(const QString &contactUri, const QString &field, const QString &value)
{
    return editField(d->metaContact.contact(contactUri), contactUri, CardChange::Add, field, value.isNull() ? QLatin1String("") : value);
}

QString PersonData::removeContactField(const QString &contactUri, const QString &field, const QString &value)
{
    // Here a null value is handed on as it is, so the change names the field alone.
    return editField(d->metaContact.contact(contactUri), contactUri, CardChange::Remove, field, value);
}

bool PersonData::isEditable() const
{
    // The same test as in setContactCustomProperty(), made on the combined contact. The methods
    // that edit a single contact do not consult it.
    return dynamic_cast<AbstractEditableContact *>(d->metaContact.combinedContact().data()) != nullptr;
}

void PersonData::onContactChanged()
{
    // sender() is set only while a signal is being delivered; a direct call finds no monitor and
    // changes nothing.
    auto *const monitor = qobject_cast<ContactMonitor *>(sender());
    if (!monitor) {
        return;
    }
    const QString contactUri = monitor->contactUri();
    const AbstractContact::Ptr contact = monitor->contact();
    // A contact seen before is updated, one that arrives late is inserted, and a null contact
    // means that it is gone.
    if (contact) {
        if (d->metaContact.contactUris().contains(contactUri)) {
            d->metaContact.updateContact(contactUri, contact);
        } else {
            d->metaContact.insertContact(contactUri, contact);
        }
    } else {
        d->metaContact.removeContact(contactUri);
    }
    // Comes after the MetaContact has changed, so that receivers read the new values.
    Q_EMIT dataChanged();
}

void PersonData::setFollowsPersonChanges(bool follow)
{
    if (follow == followsPersonChanges()) {
        return;
    }
    if (!follow) {
        for (const QMetaObject::Connection &connection : std::as_const(d->personConnections)) {
            disconnect(connection);
        }
        // The list doubles as the on/off state, so it has to be emptied for followsPersonChanges()
        // to turn false.
        d->personConnections.clear();
        return;
    }
    // Following stays off in this case, and followsPersonChanges() goes on returning false.
    if (!Sorevan::isPersonUri(d->metaContact.personUri())) {
        return; // a contact of no stored person: nothing to follow
    }
    PersonManager *const manager = PersonManager::instance();
    const auto leave = [this](const QString &contactUri) {
        // The manager's signals also concern other persons' contacts. Removing the URI doubles as
        // the membership test, so a contact not held here causes no dataChanged().
        if (!d->requestedContactUris.removeOne(contactUri)) {
            return;
        }
        d->contactMonitors.removeIf([&contactUri](const QSharedPointer<ContactMonitor> &monitor) {
            return monitor->contactUri() == contactUri;
        });
        d->metaContact.removeContact(contactUri);
        Q_EMIT dataChanged();
    };
    d->personConnections << connect(manager, &PersonManager::contactRemovedFromPerson, this, leave);
    d->personConnections << connect(manager, &PersonManager::contactAddedToPerson, this,
                                    [this, leave](const QString &contactUri, const QString &personUri) {
                                        const QString mine = d->metaContact.personUri();
                                        // A contact added to another person can no longer be part
                                        // of this one. If it moves from A to B, an object showing
                                        // A drops it here, while one showing B goes on to load it.
                                        if (personUri != mine) {
                                            leave(contactUri);
                                            return;
                                        }
                                        // A contact already requested has been given its monitor,
                                        // and a second one would report each change twice.
                                        if (d->requestedContactUris.contains(contactUri)) {
                                            return;
                                        }
                                        d->requestedContactUris << contactUri;
                                        BasePersonsDataSource *const source = PersonPluginManager::dataSource(QUrl(contactUri).scheme());
                                        if (source) {
                                            const QSharedPointer<ContactMonitor> monitor = source->contactMonitor(contactUri);
                                            d->contactMonitors.append(monitor);
                                            connect(monitor.data(), &ContactMonitor::contactChanged, this, &PersonData::onContactChanged);
                                            // If the contact is not loaded yet, the connection
                                            // made just before lets onContactChanged() insert it
                                            // later.
                                            if (const AbstractContact::Ptr contact = monitor->contact()) {
                                                d->metaContact.insertContact(contactUri, contact);
                                            }
                                        }
                                        Q_EMIT dataChanged();
                                    });
}

bool PersonData::followsPersonChanges() const
{
    return !d->personConnections.isEmpty();
}
