#ifndef SOREVAN_ADDRESSEE_H
#define SOREVAN_ADDRESSEE_H

#include "lx6contacts_export.h"
#include "phonenumber.h"
#include "picture.h"
#include "vcardproperty.h"

#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace VyContacts
{

class AddresseePrivate;
struct PropertyData;

/**
 * One contact as a vCard describes it.
 *
 * The record keeps every property of the card it was read from, in card
 * order (properties()), so that writing it again loses nothing; the named
 * accessors are views on those properties: realName() is the first FN,
 * the name parts come from the first N, emails() from the EMAIL
 * properties, phoneNumbers() from the TEL properties and uid() from UID.
 * The first usable PHOTO is held apart as photo().
 */
class LX6CONTACTS_EXPORT Addressee
{
public:
    typedef QList<Addressee> List;

    Addressee();
    Addressee(const Addressee &other);
    Addressee(Addressee &&other) noexcept;
    Addressee &operator=(const Addressee &other);
    Addressee &operator=(Addressee &&other) noexcept;
    ~Addressee();

    /// Same properties in the same order and the same photo.
    bool operator==(const Addressee &other) const;
    bool operator!=(const Addressee &other) const { return !(*this == other); }

    /// No property and no photo.
    bool isEmpty() const;

    /// The formatted name (FN).
    QString realName() const;
    void setRealName(const QString &name);

    /// Parts of the structured name (N): family; given; additional; prefix; suffix.
    QString familyName() const;
    void setFamilyName(const QString &name);
    QString givenName() const;
    void setGivenName(const QString &name);
    QString additionalName() const;
    void setAdditionalName(const QString &name);
    QString prefix() const;
    void setPrefix(const QString &prefix);
    QString suffix() const;
    void setSuffix(const QString &suffix);

    QString uid() const;
    void setUid(const QString &uid);

    /// Every e-mail address, in card order.
    QStringList emails() const;
    /**
     * The address marked preferred (a PREF parameter, the lowest value
     * winning, or TYPE=pref), else the first; empty when there is none.
     */
    QString preferredEmail() const;
    /**
     * Adds @p email unless the record has it already. With @p preferred the
     * address becomes the preferred one and the others lose their mark.
     */
    void insertEmail(const QString &email, bool preferred = false);
    void removeEmail(const QString &email);

    /// Every phone number, in card order.
    PhoneNumber::List phoneNumbers() const;
    /// Adds @p number, or updates the kind of the entry with the same number text.
    void insertPhoneNumber(const PhoneNumber &number);
    void removePhoneNumber(const PhoneNumber &number);

    Picture photo() const;
    void setPhoto(const Picture &photo);

    /// Every property of the record except the photo, in card order.
    VCardProperty::List properties() const;
    /// The properties called @p name (upper case), in card order.
    VCardProperty::List properties(const QByteArray &name) const;
    /// The first property called @p name; a null property when there is none.
    VCardProperty property(const QByteArray &name) const;
    void setProperties(const VCardProperty::List &properties);
    /// Appends @p property.
    void insertProperty(const VCardProperty &property);
    /// Removes every property called @p name.
    void removeProperties(const QByteArray &name);

private:
    friend class VCardParser;
    friend class VCardWriter;
    void setNamePart(int part, const QString &value);
    void removePropertiesIf(const std::function<bool(const PropertyData &)> &predicate);
    QSharedDataPointer<AddresseePrivate> d;
};

} // namespace VyContacts

Q_DECLARE_TYPEINFO(VyContacts::Addressee, Q_RELOCATABLE_TYPE);

#endif
