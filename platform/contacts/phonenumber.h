#ifndef SOREVAN_PHONENUMBER_H
#define SOREVAN_PHONENUMBER_H

#include "lx6contacts_export.h"

#include <QFlags>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

namespace VyContacts
{

class PhoneNumberPrivate;

/// A telephone number of a contact with its kind (home, work, cell, ...).
class LX6CONTACTS_EXPORT PhoneNumber
{
public:
    enum TypeFlag {
        Home = 0x0001,
        Work = 0x0002,
        Msg = 0x0004,
        Pref = 0x0008,
        Voice = 0x0010,
        Fax = 0x0020,
        Cell = 0x0040,
        Video = 0x0080,
        Bbs = 0x0100,
        Modem = 0x0200,
        Car = 0x0400,
        Isdn = 0x0800,
        Pcs = 0x1000,
        Pager = 0x2000,
        Text = 0x4000,
        TextPhone = 0x8000,
    };
    Q_DECLARE_FLAGS(Type, TypeFlag)
    typedef QList<PhoneNumber> List;

    PhoneNumber();
    explicit PhoneNumber(const QString &number, Type type = Type());
    PhoneNumber(const PhoneNumber &other);
    PhoneNumber(PhoneNumber &&other) noexcept;
    PhoneNumber &operator=(const PhoneNumber &other);
    PhoneNumber &operator=(PhoneNumber &&other) noexcept;
    ~PhoneNumber();

    bool operator==(const PhoneNumber &other) const;
    bool operator!=(const PhoneNumber &other) const { return !(*this == other); }

    bool isEmpty() const;
    /// The number as written in the card ("tel:" of a URI value removed).
    QString number() const;
    void setNumber(const QString &number);
    Type type() const;
    void setType(Type type);
    bool isPreferred() const { return type() & Pref; }

    /// The flag for a vCard TYPE value ("CELL", "home", ...); 0 for an unknown one.
    static TypeFlag typeFlagFromString(const QString &type);
    /// The vCard TYPE values of @p type, upper case, in flag order.
    static QStringList typeStrings(Type type);

private:
    QSharedDataPointer<PhoneNumberPrivate> d;
};

} // namespace VyContacts

Q_DECLARE_OPERATORS_FOR_FLAGS(VyContacts::PhoneNumber::Type)
Q_DECLARE_TYPEINFO(VyContacts::PhoneNumber, Q_RELOCATABLE_TYPE);

#endif
