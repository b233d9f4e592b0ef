#ifndef SOREVAN_CONTACTDETAILS_H
#define SOREVAN_CONTACTDETAILS_H

#include "contactfield.h"
#include "lx6people_export.h"

#include <abstractcontact.h>

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QVariantList>

namespace Sorevan
{
class ContactDetailsPrivate;

/**
 * Every field of a contact, or of a person, structured: names, phone
 * numbers, e-mail addresses, addresses, dates, organisation, notes, web
 * sites, categories, ... in card order.
 *
 * This sits beside the contact's property keys, which stay what they are:
 * the details are read from the contact's card when asked for (its text as
 * the source holds it, else its "vcard" property), nothing is kept or
 * computed ahead, so holding many contacts costs nothing more.
 *
 * A person's details (of several contacts) hold every contact's fields,
 * each value once with the contacts that hold it (ContactField::contactUris),
 * so a program can show which card holds what, or what a split would leave
 * with each contact.
 *
 * The single-valued accessors give the first value of the field; the list
 * accessors every value, as ContactField gadgets in a QVariantList for QML.
 */
class LX6PEOPLE_EXPORT ContactDetails
{
    Q_GADGET
    Q_PROPERTY(bool isEmpty READ isEmpty CONSTANT)
    Q_PROPERTY(QString formattedName READ formattedName CONSTANT)
    Q_PROPERTY(QStringList nameParts READ nameParts CONSTANT)
    Q_PROPERTY(QStringList nicknames READ nicknames CONSTANT)
    Q_PROPERTY(QVariant birthday READ birthdayValue CONSTANT)
    Q_PROPERTY(QVariant anniversary READ anniversaryValue CONSTANT)
    Q_PROPERTY(QString gender READ gender CONSTANT)
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QStringList organization READ organization CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString role READ role CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QStringList categories READ categories CONSTANT)
    Q_PROPERTY(QVariantList phoneNumbers READ phoneNumberList CONSTANT)
    Q_PROPERTY(QVariantList emails READ emailList CONSTANT)
    Q_PROPERTY(QVariantList addresses READ addressList CONSTANT)
    Q_PROPERTY(QVariantList urls READ urlList CONSTANT)
    Q_PROPERTY(QVariantList impps READ imppList CONSTANT)
    Q_PROPERTY(QVariantList fields READ fieldList CONSTANT)

public:
    ContactDetails();
    ContactDetails(const ContactDetails &other);
    ContactDetails &operator=(const ContactDetails &other);
    ~ContactDetails();

    /// The details of @p contact, its values marked as @p contactUri's.
    static ContactDetails fromContact(const AbstractContact::Ptr &contact, const QString &contactUri);
    /// The details of the card @p vcard (its first card).
    static ContactDetails fromCard(const QByteArray &vcard, const QString &contactUri = QString());
    /// The details of a person: every contact's fields, equal values once with all their contacts.
    static ContactDetails merged(const QList<ContactDetails> &contacts);

    bool isEmpty() const;

    /// Every field, in card order (for a person: the first contact's, then what the others add).
    QList<ContactField> fields() const;
    /// The values of the field @p name ("TEL", "ADR", "X-SOCIALPROFILE").
    QList<ContactField> fields(const QString &name) const;
    /// The first value of @p name; a null field when there is none.
    ContactField field(const QString &name) const;

    QString formattedName() const;
    /// family, given, additional, prefixes, suffixes (N).
    QStringList nameParts() const;
    QStringList nicknames() const;
    ContactField birthday() const;
    ContactField anniversary() const;
    QString gender() const;
    QString kind() const;
    /// The organisation and its units (ORG).
    QStringList organization() const;
    QString title() const;
    QString role() const;
    QString note() const;
    QStringList categories() const;
    QList<ContactField> phoneNumbers() const;
    QList<ContactField> emails() const;
    QList<ContactField> addresses() const;
    QList<ContactField> urls() const;
    QList<ContactField> impps() const;

    /// For QML: the fields of @p name as ContactField values.
    Q_INVOKABLE QVariantList fieldsOf(const QString &name) const;

    /**
     * The details as JSON, with these keys (each only when the card has the
     * field): "formattedName", "name" (family, given, additional, prefixes,
     * suffixes), "nicknames", "birthday", "anniversary" (text as written,
     * "date" when complete, month and day), "gender", "kind",
     * "organization" (the units), "title", "role", "note", "categories",
     * "phoneNumbers", "emails", "addresses", "urls", "impps", "related",
     * "members", "languages", "timeZones", "geo", "uid", "revision", and
     * "other": every further property (X- properties included) as fields.
     * Lists of values hold ContactField::toJson() objects.
     */
    QJsonObject toJson() const;

private:
    QVariant birthdayValue() const;
    QVariant anniversaryValue() const;
    QVariantList phoneNumberList() const;
    QVariantList emailList() const;
    QVariantList addressList() const;
    QVariantList urlList() const;
    QVariantList imppList() const;
    QVariantList fieldList() const;

    QSharedDataPointer<ContactDetailsPrivate> d;
};
}

Q_DECLARE_METATYPE(Sorevan::ContactDetails)

#endif
