/*
 * Keeps a contact as its list of vCard properties in card order, with the photo held apart beside
 * an index that counts the properties before it. Getters search that list on each call and setters
 * edit the matching entry in place, so there is no second copy of a name or address to keep in
 * step. The data is implicitly shared between copies until one is written to. Code that puts in or
 * takes out properties ahead of the photo must move the index too; appending leaves it right.
 */
#include "addressee.h"
#include "addressee_p.h"
#include "vcardproperty_p.h"

namespace VyContacts
{

namespace
{

// The values are the positions of the parts within N, so their order is fixed. NamePartCount is
// the number of parts setNamePart() writes at least.
enum NamePart { FamilyPart = 0, GivenPart, AdditionalPart, PrefixPart, SuffixPart, NamePartCount };

bool isPrefType(const VCardProperty::Parameter &param)
{
    // The parameter name must match exactly, the value in either case: TYPE=PREF, which
    // insertEmail() writes, counts like TYPE=pref.
    return param.name == "TYPE" && param.value.compare(QLatin1String("pref"), Qt::CaseInsensitive) == 0;
}

// Rank of a preference mark: PREF=n (1 strongest) or TYPE=pref (as 1); 0 for none.
int preferenceRank(const PropertyData &p)
{
    int rank = 0;
    for (const VCardProperty::Parameter &param : p.parameters) {
        if (param.name == "PREF") {
            bool ok = false;
            int value = param.value.toInt(&ok);
            // A PREF that is no number from 1 to 100 still marks the entry, but as the weakest:
            // PREF=abc ranks 100.
            if (!ok || value < 1 || value > 100)
                value = 100;
            // With several marks the strongest counts. After TYPE=pref has set 1, a PREF=5 further
            // on changes nothing.
            if (rank == 0 || value < rank)
                rank = value;
        } else if (isPrefType(param)) {
            rank = 1;
        }
    }
    return rank;
}

// Drops the scheme of a tel: URI, so that "tel:+123" and "+123" are the same number to
// insertPhoneNumber() and removePhoneNumber().
QString phoneNumberText(const PropertyData &p)
{
    QString number = p.text().trimmed();
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        number = number.mid(4);
    return number;
}

// Gathers the kinds of all TYPE parameters into one set of flags. A PREF sets the Pref flag
// whatever its value, so the ranking used for e-mail addresses is lost here.
PhoneNumber phoneNumberFrom(const PropertyData &p)
{
    PhoneNumber::Type type;
    for (const VCardProperty::Parameter &param : p.parameters) {
        if (param.name == "TYPE")
            type |= PhoneNumber::typeFlagFromString(param.value);
        else if (param.name == "PREF")
            type |= PhoneNumber::Pref;
    }
    return PhoneNumber(phoneNumberText(p), type);
}

// Returns the first match in card order, or null. The pointer leads into the list itself and must
// not be used after the list changes. Names are compared byte by byte, hence the upper-case
// literals of the callers.
const PropertyData *findProperty(const QList<PropertyData> &properties, const QByteArray &name)
{
    for (const PropertyData &p : properties) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

PropertyData textProperty(const QByteArray &name, const QString &text)
{
    PropertyData p;
    p.name = name;
    p.setText(text);
    return p;
}

} // namespace

Addressee::Addressee()
    : d(new AddresseePrivate)
{
}

// These are defaulted here, where the private class is complete; the header only declares it. A
// copy shares the data.
Addressee::Addressee(const Addressee &other) = default;
// The source is left without data afterwards: it may be assigned to or destroyed, but its
// accessors would follow a null pointer.
Addressee::Addressee(Addressee &&other) noexcept = default;
Addressee &Addressee::operator=(const Addressee &other) = default;
Addressee &Addressee::operator=(Addressee &&other) noexcept = default;
Addressee::~Addressee() = default;

// Two copies that still share their data are equal without a look at the lists. The photo's index
// is not compared, so records that differ only in where the photo stood are equal.
bool Addressee::operator==(const Addressee &other) const
{
    if (d == other.d)
        return true;
    return d->properties == other.d->properties && d->photo == other.d->photo && d->photoGroup == other.d->photoGroup
        && d->photoParameters == other.d->photoParameters;
}

bool Addressee::isEmpty() const
{
    return d->properties.isEmpty() && d->photo.isEmpty();
}

// Only the first FN is looked at: if it is blank the result is empty, even when a later FN has
// text.
QString Addressee::realName() const
{
    const PropertyData *p = findProperty(d->properties, "FN");
    return p ? p->text().trimmed() : QString();
}

// An empty name removes every FN, while any other name replaces the text of the first and leaves
// later ones alone.
void Addressee::setRealName(const QString &name)
{
    if (name.isEmpty()) {
        removeProperties("FN");
        return;
    }
    for (PropertyData &p : d->properties) {
        if (p.name == "FN") {
            p.setText(name);
            return;
        }
    }
    // The new FN goes to the front and shifts every property by one, so a photo that had 2
    // properties before it now has 3. Without a photo the index has no meaning, and setPhoto()
    // sets it when one arrives.
    d->properties.prepend(textProperty("FN", name));
    if (!d->photo.isEmpty())
        ++d->photoIndex;
}

// Walks the raw value and counts unescaped semicolons until the wanted part ends. For
// "Doe;Jane;;Dr.;" and part 1, the semicolon at 3 sets start to 4 and the one at 8 ends the part,
// giving "Jane".
static QString namePart(const QList<PropertyData> &properties, int part)
{
    const PropertyData *p = findProperty(properties, "N");
    if (!p)
        return QString();
    // The part found in place: asked for five times a card, splitting the
    // whole value into a list for each would cost an allocation a part.
    const QString &raw = p->value;
    const qsizetype n = raw.size();
    qsizetype start = 0;
    int index = 0;
    for (qsizetype i = 0; i < n && index < part + 1; ++i) {
        const char16_t c = raw.at(i).unicode();
        // Skips the escaped character, so that a "\;" within a part is not taken for a separator.
        if (c == u'\\') {
            ++i;
        } else if (c == u';') {
            if (index == part)
                return VCardProperty::unescape(raw.mid(start, i - start)).trimmed();
            ++index;
            start = i + 1;
        }
    }
    // The last part has no semicolon after it. A value with too few parts ends with a smaller
    // index: "Doe" has no part 2 and gives an empty string.
    if (index == part)
        return VCardProperty::unescape(raw.mid(start)).trimmed();
    return QString();
}

void Addressee::setNamePart(int part, const QString &value)
{
    for (PropertyData &p : d->properties) {
        if (p.name == "N") {
            // Only the changed part is re-escaped: the others keep their
            // separators as the card had them.
            QStringList raw = splitRawComponents(p.value);
            // A short N is filled up so that raw[part] exists: "Doe;Jane" gets three empty parts.
            // Parts beyond the fifth stay.
            while (raw.size() < NamePartCount)
                raw.append(QString());
            raw[part] = VCardProperty::escape(value);
            p.value = raw.join(QLatin1Char(';'));
            return;
        }
    }
    // Clearing a part of a missing N must not create one, or an empty record would stop being
    // empty. An existing N stays even when its last filled part is cleared.
    if (value.isEmpty())
        return;
    QStringList parts;
    // A given name "Jane" on a card without N yields ";Jane;;;".
    for (int i = 0; i < NamePartCount; ++i)
        parts.append(i == part ? VCardProperty::escape(value) : QString());
    PropertyData n;
    n.name = "N";
    n.value = parts.join(QLatin1Char(';'));
    d->properties.append(n);
}

QString Addressee::familyName() const
{
    return namePart(d->properties, FamilyPart);
}
void Addressee::setFamilyName(const QString &name)
{
    setNamePart(FamilyPart, name);
}
QString Addressee::givenName() const
{
    return namePart(d->properties, GivenPart);
}
void Addressee::setGivenName(const QString &name)
{
    setNamePart(GivenPart, name);
}
QString Addressee::additionalName() const
{
    return namePart(d->properties, AdditionalPart);
}
void Addressee::setAdditionalName(const QString &name)
{
    setNamePart(AdditionalPart, name);
}
QString Addressee::prefix() const
{
    return namePart(d->properties, PrefixPart);
}
void Addressee::setPrefix(const QString &prefix)
{
    setNamePart(PrefixPart, prefix);
}
QString Addressee::suffix() const
{
    return namePart(d->properties, SuffixPart);
}
void Addressee::setSuffix(const QString &suffix)
{
    setNamePart(SuffixPart, suffix);
}

QString Addressee::uid() const
{
    const PropertyData *p = findProperty(d->properties, "UID");
    return p ? p->text().trimmed() : QString();
}

void Addressee::setUid(const QString &uid)
{
    if (uid.isEmpty()) {
        removeProperties("UID");
        return;
    }
    for (PropertyData &p : d->properties) {
        if (p.name == "UID") {
            p.setText(uid);
            return;
        }
    }
    // Appended, so the photo's index needs no change, unlike in setRealName().
    d->properties.append(textProperty("UID", uid));
}

QStringList Addressee::emails() const
{
    QStringList list;
    for (const PropertyData &p : d->properties) {
        if (p.name == "EMAIL") {
            const QString address = p.text().trimmed();
            if (!address.isEmpty())
                list.append(address);
        }
    }
    return list;
}

// The lowest rank wins, and the earlier entry on a tie. With a unmarked, b at PREF=5 and c at
// PREF=2, first is a, best becomes b and then c. Without a mark the first address that is not
// blank is returned.
QString Addressee::preferredEmail() const
{
    QString first;
    QString best;
    int bestRank = 0;
    for (const PropertyData &p : d->properties) {
        if (p.name != "EMAIL")
            continue;
        const int rank = preferenceRank(p);
        // Once a first address is known, an entry that cannot beat the best one is passed over
        // before its text is read.
        if (!first.isEmpty() && (rank == 0 || (bestRank != 0 && rank >= bestRank)))
            continue;
        const QString address = p.text().trimmed();
        if (address.isEmpty())
            continue;
        if (first.isEmpty())
            first = address;
        if (rank > 0 && (bestRank == 0 || rank < bestRank)) {
            bestRank = rank;
            best = address;
        }
    }
    return bestRank > 0 ? best : first;
}

// With preferred the loop runs through every EMAIL, as the marks of the others must go even when
// the address is new. Without it, the search stops at the first match and no mark changes.
void Addressee::insertEmail(const QString &email, bool preferred)
{
    const QString address = email.trimmed();
    if (address.isEmpty())
        return;
    bool found = false;
    for (PropertyData &p : d->properties) {
        if (p.name != "EMAIL")
            continue;
        const bool same = p.text().trimmed().compare(address, Qt::CaseInsensitive) == 0;
        if (!preferred) {
            if (same) {
                found = true;
                break;
            }
            continue;
        }
        // Only the first match takes the mark; a duplicate further on falls to the other branch
        // and loses its own.
        if (same && !found) {
            found = true;
            // An entry already of rank 1 is left as it is. One with PREF=20 gets TYPE=PREF
            // instead, which preferenceRank() reads as 1.
            if (preferenceRank(p) != 1) {
                p.removeParameter("PREF");
                p.addParameter("TYPE", QStringLiteral("PREF"));
            }
        } else if (preferenceRank(p) != 0) {
            // Takes off only the preference marks; other TYPE values, such as work, stay.
            p.parameters.removeIf([](const VCardProperty::Parameter &param) {
                return param.name == "PREF" || isPrefType(param);
            });
        }
    }
    if (found)
        return;
    PropertyData p = textProperty("EMAIL", address);
    if (preferred)
        p.addParameter("TYPE", QStringLiteral("PREF"));
    d->properties.append(p);
}

// Removes every entry with the address, ignoring case. A blank argument matches the EMAIL entries
// without text, which emails() does not list.
void Addressee::removeEmail(const QString &email)
{
    const QString address = email.trimmed();
    removePropertiesIf([&address](const PropertyData &p) {
        return p.name == "EMAIL" && p.text().trimmed().compare(address, Qt::CaseInsensitive) == 0;
    });
}

PhoneNumber::List Addressee::phoneNumbers() const
{
    PhoneNumber::List list;
    for (const PropertyData &p : d->properties) {
        if (p.name == "TEL") {
            PhoneNumber number = phoneNumberFrom(p);
            if (!number.isEmpty())
                list.append(number);
        }
    }
    return list;
}

// The number text is compared character by character, so "+1 23" and "+123" are separate entries.
// Only the first match is updated.
void Addressee::insertPhoneNumber(const PhoneNumber &number)
{
    if (number.isEmpty())
        return;
    const auto setTypes = [&number](PropertyData &p) {
        // Keep the TYPE values that are no phone kind (labels of other programs).
        p.parameters.removeIf([](const VCardProperty::Parameter &param) {
            // PREF has to go as well: phoneNumberFrom() reads it as the Pref flag, so a leftover
            // one would keep the number preferred against its new type.
            return param.name == "PREF" || (param.name == "TYPE" && PhoneNumber::typeFlagFromString(param.value) != 0);
        });
        for (const QString &t : PhoneNumber::typeStrings(number.type()))
            p.parameters.append(VCardProperty::Parameter {"TYPE", t});
    };
    for (PropertyData &p : d->properties) {
        if (p.name == "TEL" && phoneNumberText(p) == number.number()) {
            setTypes(p);
            return;
        }
    }
    PropertyData p = textProperty("TEL", number.number());
    setTypes(p);
    d->properties.append(p);
}

// Compares the number text alone; the kind of the given number plays no part, and every match
// goes.
void Addressee::removePhoneNumber(const PhoneNumber &number)
{
    removePropertiesIf([&number](const PropertyData &p) {
        return p.name == "TEL" && phoneNumberText(p) == number.number();
    });
}

Picture Addressee::photo() const
{
    return d->photo;
}

void Addressee::setPhoto(const Picture &photo)
{
    // A first photo takes its place after the properties present now. Replacing a photo keeps the
    // old place, group and parameters.
    if (d->photo.isEmpty())
        d->photoIndex = d->properties.size();
    d->photo = photo;
    // Group and parameters go with the photo; left behind, they would make two records without
    // photos compare unequal.
    if (photo.isEmpty()) {
        d->photoGroup.clear();
        d->photoParameters.clear();
    }
}

VCardProperty::List Addressee::properties() const
{
    VCardProperty::List list;
    list.reserve(d->properties.size());
    for (const PropertyData &p : d->properties)
        list.append(VCardProperty(p));
    return list;
}

VCardProperty::List Addressee::properties(const QByteArray &name) const
{
    VCardProperty::List list;
    for (const PropertyData &p : d->properties) {
        if (p.name == name)
            list.append(VCardProperty(p));
    }
    return list;
}

VCardProperty Addressee::property(const QByteArray &name) const
{
    const PropertyData *p = findProperty(d->properties, name);
    return p ? VCardProperty(*p) : VCardProperty();
}

void Addressee::setProperties(const VCardProperty::List &properties)
{
    QList<PropertyData> list;
    list.reserve(properties.size());
    for (const VCardProperty &p : properties) {
        // Null properties are dropped, so the new list can be shorter than the one passed in.
        if (!p.isNull())
            list.append(p.data());
    }
    d->properties = list;
    // The photo survives the exchange. If 5 properties stood before it and only 3 come in, its
    // index drops to 3, behind the last one.
    d->photoIndex = qMin(d->photoIndex, list.size());
}

// Does not look for an entry of the same name: a second FN is kept, though realName() goes on
// reading the first.
void Addressee::insertProperty(const VCardProperty &property)
{
    if (property.isNull())
        return;
    d->properties.append(property.data());
}

void Addressee::removeProperties(const QByteArray &name)
{
    removePropertiesIf([&name](const PropertyData &p) {
        return p.name == name;
    });
}

// The predicate can be asked twice about the same property, so it must answer the same each time
// and change nothing.
void Addressee::removePropertiesIf(const std::function<bool(const PropertyData &)> &predicate)
{
    // Looks for a match first, so that without one the list is not rebuilt. Reading it as const
    // keeps the loop from copying a shared list.
    bool any = false;
    for (const PropertyData &p : std::as_const(d->properties)) {
        if (predicate(p)) {
            any = true;
            break;
        }
    }
    if (!any)
        return;
    // The photo keeps its place among the properties that stay.
    QList<PropertyData> kept;
    // Counts down in a local copy, because i is a position in the old list and must be compared
    // with the old index. Removing 0, 1 and 2 before a photo at 3 gives 0; testing against the
    // shrinking value would stop at 1.
    qsizetype photoIndex = d->photoIndex;
    for (qsizetype i = 0; i < d->properties.size(); ++i) {
        if (predicate(d->properties.at(i))) {
            if (i < d->photoIndex)
                --photoIndex;
        } else {
            kept.append(d->properties.at(i));
        }
    }
    d->properties = kept;
    d->photoIndex = photoIndex;
}

} // namespace VyContacts
