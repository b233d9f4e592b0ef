#ifndef SOREVAN_METACONTACT_P_H
#define SOREVAN_METACONTACT_P_H

#include "lx6people_export.h"

#include <abstractcontact.h>

#include <QMap>
#include <QSharedDataPointer>
#include <QStringList>

class MetaContactData;

/**
 * The contact view of a person with several contacts (or none): single-valued
 * keys come from the first contact that knows them, "all-" keys are the
 * concatenation over all contacts in order.
 *
 * Internal to the core library; exported only so that tests can link it.
 */
class LX6PEOPLE_TEST_EXPORT MetaContactProxy : public Sorevan::AbstractContact
{
public:
    explicit MetaContactProxy(const Sorevan::AbstractContact::List &contacts);
    ~MetaContactProxy() override;

    QVariant customProperty(const QString &key) const override;

private:
    Sorevan::AbstractContact::List m_contacts;
};

/**
 * One person: its URI, its contacts in insertion order and one combined
 * contact answering for the whole person. Implicitly shared, copy-on-write.
 *
 * Internal to the core library; exported only so that tests can link it.
 */
class LX6PEOPLE_TEST_EXPORT MetaContact
{
public:
    MetaContact();
    /// A person of one contact, named by that contact's URI.
    MetaContact(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    /// A person with the given contacts, held in ascending contact URI order.
    MetaContact(const QString &personUri, const QMap<QString, Sorevan::AbstractContact::Ptr> &contacts);
    MetaContact(const MetaContact &other);
    MetaContact &operator=(const MetaContact &other);
    ~MetaContact();

    QString personUri() const;
    QStringList contactUris() const;
    Sorevan::AbstractContact::List contacts() const;
    /// The contact held under @p contactUri, or a null handle.
    Sorevan::AbstractContact::Ptr contact(const QString &contactUri) const;
    /// The contact itself when there is exactly one, otherwise a MetaContactProxy.
    const Sorevan::AbstractContact::Ptr &combinedContact() const;
    /// True when at least one contact is held.
    bool isValid() const;

    /// Appends a contact; its index, or -1 (with a warning) when the URI is already held.
    int insertContact(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    /// The index of @p contactUri, or -1 (with a warning). The held handle is kept: a change
    /// report means the held object has new content.
    int updateContact(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    /// Removes a contact; the index it had, or -1 when the URI is not held.
    int removeContact(const QString &contactUri);

private:
    int insertContactInternal(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    void rebuildCombinedContact();

    QSharedDataPointer<MetaContactData> d;
};

Q_DECLARE_TYPEINFO(MetaContact, Q_RELOCATABLE_TYPE);

#endif
