/*
 * Holds a telephone number and its kind flags in an implicitly shared private object. Copies share
 * that object; the setters reach it through the non-const d pointer, which detaches first, so a
 * change to one copy never shows in another. One table pairs flags with vCard spellings and serves
 * both directions, from a TYPE value to a flag and from a flag set back to TYPE values.
 */
#include "phonenumber.h"

#include <QSharedData>

namespace VyContacts
{

class PhoneNumberPrivate : public QSharedData
{
public:
    QString number;
    PhoneNumber::Type type;
};

namespace
{

struct TypeName
{
    PhoneNumber::TypeFlag flag;
    const char *name;
};

// The row order is the output order of typeStrings(), so it follows the flag values. A flag
// without a row would be missing from that output.
const TypeName typeNames[] = {
    {PhoneNumber::Home, "HOME"},   {PhoneNumber::Work, "WORK"},   {PhoneNumber::Msg, "MSG"},   {PhoneNumber::Pref, "PREF"},
    {PhoneNumber::Voice, "VOICE"}, {PhoneNumber::Fax, "FAX"},     {PhoneNumber::Cell, "CELL"}, {PhoneNumber::Video, "VIDEO"},
    {PhoneNumber::Bbs, "BBS"},     {PhoneNumber::Modem, "MODEM"}, {PhoneNumber::Car, "CAR"},   {PhoneNumber::Isdn, "ISDN"},
    {PhoneNumber::Pcs, "PCS"},     {PhoneNumber::Pager, "PAGER"}, {PhoneNumber::Text, "TEXT"}, {PhoneNumber::TextPhone, "TEXTPHONE"},
};

} // namespace

PhoneNumber::PhoneNumber()
    : d(new PhoneNumberPrivate)
{
}

PhoneNumber::PhoneNumber(const QString &number, Type type)
    : d(new PhoneNumberPrivate)
{
    d->number = number;
    d->type = type;
}

PhoneNumber::PhoneNumber(const PhoneNumber &other) = default;
PhoneNumber::PhoneNumber(PhoneNumber &&other) noexcept = default;
PhoneNumber &PhoneNumber::operator=(const PhoneNumber &other) = default;
PhoneNumber &PhoneNumber::operator=(PhoneNumber &&other) noexcept = default;
PhoneNumber::~PhoneNumber() = default;

bool PhoneNumber::operator==(const PhoneNumber &other) const
{
    return d->number == other.d->number && d->type == other.d->type;
}

bool PhoneNumber::isEmpty() const
{
    // Looks at the number alone; type flags without a number still count as empty.
    return d->number.isEmpty();
}

QString PhoneNumber::number() const
{
    return d->number;
}

void PhoneNumber::setNumber(const QString &number)
{
    d->number = number;
}

PhoneNumber::Type PhoneNumber::type() const
{
    return d->type;
}

void PhoneNumber::setType(Type type)
{
    d->type = type;
}

PhoneNumber::TypeFlag PhoneNumber::typeFlagFromString(const QString &type)
{
    // "iphone", "main" and "x-mobile" are spellings that address books use
    // for cell and voice numbers.
    for (const TypeName &t : typeNames) {
        if (type.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t.flag;
    }
    // These spellings are accepted on reading but have no row in the table, so typeStrings() gives
    // such a number back as CELL.
    if (type.compare(QLatin1String("MOBILE"), Qt::CaseInsensitive) == 0 || type.compare(QLatin1String("X-MOBILE"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("IPHONE"), Qt::CaseInsensitive) == 0)
        return Cell;
    return TypeFlag(0);
}

QStringList PhoneNumber::typeStrings(Type type)
{
    QStringList out;
    for (const TypeName &t : typeNames) {
        if (type & t.flag)
            out.append(QLatin1String(t.name));
    }
    return out;
}

} // namespace VyContacts
