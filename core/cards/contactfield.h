#ifndef SOREVAN_CONTACTFIELD_H
#define SOREVAN_CONTACTFIELD_H

#include "lx6people_export.h"

#include <QDate>
#include <QJsonObject>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

namespace Sorevan
{
class ContactFieldPrivate;

/**
 * One value of one field of a contact: a phone number, an address, the
 * birthday, a web site, ... as its card holds it, and which contacts hold it.
 *
 * name() is the vCard property name ("TEL", "ADR", "BDAY"); value() the text
 * to show (an address's parts joined, a list's items joined by ", ");
 * parts() the parts of a structured value (the seven of ADR, the units of
 * ORG, the five of N) or the items of a list value (CATEGORIES, NICKNAME).
 * types() are the value's TYPE words in lower case, "pref" left out, which
 * preferred() says instead (from TYPE=pref or a PREF parameter). label() is
 * the value's own label: the LABEL of an address, or the label a phone
 * exporter gives a value in its group (X-ABLabel). Dates are readable as
 * dates in date() where they are complete; their text stays as written.
 *
 * contactUris() are the contacts whose cards hold the value: one for a
 * contact's details, each contact holding it for a person's (a value two
 * cards share is listed once).
 *
 * A value type (a Q_GADGET, so QML reads its properties).
 */
class LX6PEOPLE_EXPORT ContactField
{
    Q_GADGET
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString value READ value CONSTANT)
    Q_PROPERTY(QStringList parts READ parts CONSTANT)
    Q_PROPERTY(QStringList types READ types CONSTANT)
    Q_PROPERTY(bool preferred READ preferred CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QDate date READ date CONSTANT)
    Q_PROPERTY(bool hasYear READ hasYear CONSTANT)
    Q_PROPERTY(QStringList contactUris READ contactUris CONSTANT)

public:
    ContactField();
    ContactField(const ContactField &other);
    ContactField &operator=(const ContactField &other);
    ~ContactField();

    bool isNull() const;

    QString name() const;
    QString value() const;
    QStringList parts() const;
    QStringList types() const;
    bool preferred() const;
    QString label() const;
    /// The date of a date value when it names year, month and day; null otherwise.
    QDate date() const;
    /// For a date value: whether it names a year ("--0412" does not).
    bool hasYear() const;
    /// Month and day of a date value (0 when not given).
    int month() const;
    int day() const;
    QStringList contactUris() const;

    /**
     * The key under which equal values of several contacts are one: numbers
     * by their digits, e-mail addresses without regard to case, the rest by
     * their text.
     */
    QString comparisonKey() const;

    /// name, value, and (when set) parts, types, preferred, label, date, contacts.
    QJsonObject toJson() const;

    bool operator==(const ContactField &other) const;
    bool operator!=(const ContactField &other) const { return !(*this == other); }

private:
    friend class ContactDetails;
    QSharedDataPointer<ContactFieldPrivate> d;
};
}

Q_DECLARE_METATYPE(Sorevan::ContactField)

#endif
