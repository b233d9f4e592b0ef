/*
 * Keeps one person as a copy-on-write record of its URI, its contacts and a combined contact that
 * speaks for them. Changes to the contact list go through MetaContact, which then rebuilds the
 * combined contact, since a MetaContactProxy works on its own copy of the list. Property reads go
 * straight to the held contacts, so new content in a held object needs no rebuild.
 */
#include "metacontact_p.h"

#include "core_debug.h"

using namespace Sorevan;

// contactUris and contacts run in parallel: entry i of one belongs to entry i of the other, so
// both change together.
class MetaContactData : public QSharedData
{
public:
    QString personUri;
    QStringList contactUris;
    AbstractContact::List contacts;
    AbstractContact::Ptr combinedContact;
};

MetaContactProxy::MetaContactProxy(const AbstractContact::List &contacts)
    : m_contacts(contacts)
{
}

MetaContactProxy::~MetaContactProxy() = default;

QVariant MetaContactProxy::customProperty(const QString &key) const
{
    // An "all-" key yields a list even when no contact has a value; the lists ["a"] and ["b", "c"]
    // become ["a", "b", "c"], and repeats stay.
    if (key.startsWith(QLatin1String("all-"))) {
        QVariantList values;
        for (const AbstractContact::Ptr &contact : m_contacts) {
            if (!contact) {
                continue;
            }
            const QVariant value = contact->customProperty(key);
            if (value.isNull()) {
                continue;
            }
            values += value.toList();
        }
        return values;
    }

    for (const AbstractContact::Ptr &contact : m_contacts) {
        if (!contact) {
            continue;
        }
        const QVariant value = contact->customProperty(key);
        // Valid is enough to win: an empty string from the first contact hides a filled one from
        // the second.
        if (value.isValid()) {
            return value;
        }
    }
    return QVariant();
}

MetaContact::MetaContact()
    : d(new MetaContactData)
{
    // With no contacts this installs an empty proxy, so combinedContact() is not null here.
    rebuildCombinedContact();
}

MetaContact::MetaContact(const QString &contactUri, const AbstractContact::Ptr &contact)
    : d(new MetaContactData)
{
    d->personUri = contactUri;
    insertContactInternal(contactUri, contact);
    rebuildCombinedContact();
}

MetaContact::MetaContact(const QString &personUri, const QMap<QString, AbstractContact::Ptr> &contacts)
    : d(new MetaContactData)
{
    d->personUri = personUri;
    d->contactUris.reserve(contacts.size());
    d->contacts.reserve(contacts.size());
    // Map keys are unique, so the duplicate check of insertContactInternal()
    // cannot fire; appending directly keeps construction linear.
    for (auto it = contacts.constBegin(); it != contacts.constEnd(); ++it) {
        d->contactUris.append(it.key());
        d->contacts.append(it.value());
    }
    rebuildCombinedContact();
}

// Defined here because the shared pointer needs the complete MetaContactData to copy or delete it;
// a copy shares the record until one side changes.
MetaContact::MetaContact(const MetaContact &other) = default;
MetaContact &MetaContact::operator=(const MetaContact &other) = default;
MetaContact::~MetaContact() = default;

QString MetaContact::personUri() const
{
    return d->personUri;
}

QStringList MetaContact::contactUris() const
{
    return d->contactUris;
}

AbstractContact::List MetaContact::contacts() const
{
    return d->contacts;
}

AbstractContact::Ptr MetaContact::contact(const QString &contactUri) const
{
    const int index = d->contactUris.indexOf(contactUri);
    return index >= 0 ? d->contacts.at(index) : AbstractContact::Ptr();
}

const AbstractContact::Ptr &MetaContact::combinedContact() const
{
    return d->combinedContact;
}

bool MetaContact::isValid() const
{
    return !d->contacts.isEmpty();
}

int MetaContact::insertContact(const QString &contactUri, const AbstractContact::Ptr &contact)
{
    const int index = insertContactInternal(contactUri, contact);
    if (index < 0) {
        qCWarning(LX_PEOPLE_CORE) << "Inserting an already-present contact" << contactUri;
        return -1;
    }
    rebuildCombinedContact();
    return index;
}

int MetaContact::updateContact(const QString &contactUri, const AbstractContact::Ptr &contact)
{
    const int index = std::as_const(d)->contactUris.indexOf(contactUri);
    if (index < 0) {
        qCWarning(LX_PEOPLE_CORE) << "contact not part of the metacontact";
        return index;
    }
    // Sources usually change the object they handed out, but they may also
    // report a new object for the URI: then it replaces the old one, or the
    // person would keep showing what the contact no longer says.
    if (contact && std::as_const(d)->contacts.at(index) != contact) {
        d->contacts[index] = contact;
        rebuildCombinedContact();
    }
    return index;
}

int MetaContact::removeContact(const QString &contactUri)
{
    // Look up on the shared record first, so that a miss does not detach.
    const int index = std::as_const(d)->contactUris.indexOf(contactUri);
    if (index < 0) {
        return -1;
    }
    // Later contacts move up: removing b from [a, b, c] returns 1 and leaves c at index 1.
    d->contactUris.removeAt(index);
    d->contacts.removeAt(index);
    rebuildCombinedContact();
    return index;
}

int MetaContact::insertContactInternal(const QString &contactUri, const AbstractContact::Ptr &contact)
{
    if (std::as_const(d)->contactUris.contains(contactUri)) {
        return -1;
    }
    // Taken before the append, so it is the new contact's index; the model announces that same row
    // beforehand.
    const int index = d->contacts.size();
    d->contacts.append(contact);
    d->contactUris.append(contactUri);
    return index;
}

void MetaContact::rebuildCombinedContact()
{
    // One contact stands for itself, and a second one swaps it for a proxy. The assignment writes
    // only to this object's record, so earlier copies keep the combined contact that fits their
    // own list.
    if (d->contacts.size() == 1) {
        d->combinedContact = d->contacts.first();
    } else {
        d->combinedContact = AbstractContact::Ptr(new MetaContactProxy(d->contacts));
    }
}
