#include "addressee.h"
#include "addressee_p.h"
#include "vcardproperty_p.h"

namespace VyContacts {

namespace {

enum NamePart { FamilyPart = 0, GivenPart, AdditionalPart, PrefixPart, SuffixPart, NamePartCount };

// Rank of a preference mark: PREF=n (1 strongest) or TYPE=pref (as 1); 0 for none.
int preferenceRank(const VCardProperty &p)
{
    int rank = 0;
    for (const VCardProperty::Parameter &param : p.parameters()) {
        if (param.name == "PREF") {
            bool ok = false;
            int value = param.value.toInt(&ok);
            if (!ok || value < 1 || value > 100)
                value = 100;
            if (rank == 0 || value < rank)
                rank = value;
        } else if (param.name == "TYPE" && param.value.compare(QLatin1String("pref"), Qt::CaseInsensitive) == 0) {
            rank = 1;
        }
    }
    return rank;
}

QString phoneNumberText(const VCardProperty &p)
{
    QString number = p.text().trimmed();
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        number = number.mid(4);
    return number;
}

PhoneNumber phoneNumberFrom(const VCardProperty &p)
{
    PhoneNumber::Type type;
    for (const VCardProperty::Parameter &param : p.parameters()) {
        if (param.name == "TYPE")
            type |= PhoneNumber::typeFlagFromString(param.value);
        else if (param.name == "PREF")
            type |= PhoneNumber::Pref;
    }
    return PhoneNumber(phoneNumberText(p), type);
}

} // namespace

Addressee::Addressee()
    : d(new AddresseePrivate)
{
}

Addressee::Addressee(const Addressee &other) = default;
Addressee::Addressee(Addressee &&other) noexcept = default;
Addressee &Addressee::operator=(const Addressee &other) = default;
Addressee &Addressee::operator=(Addressee &&other) noexcept = default;
Addressee::~Addressee() = default;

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

QString Addressee::realName() const
{
    for (const VCardProperty &p : d->properties) {
        if (p.name() == "FN")
            return p.text().trimmed();
    }
    return QString();
}

void Addressee::setRealName(const QString &name)
{
    for (VCardProperty &p : d->properties) {
        if (p.name() == "FN") {
            if (name.isEmpty())
                break;
            p.setText(name);
            return;
        }
    }
    if (name.isEmpty()) {
        removeProperties("FN");
        return;
    }
    d->properties.prepend(VCardProperty("FN", name));
    if (!d->photo.isEmpty())
        ++d->photoIndex;
}

static QString namePart(const VCardProperty::List &properties, int part)
{
    for (const VCardProperty &p : properties) {
        if (p.name() == "N") {
            const QStringList raw = splitRawComponents(p.rawValue());
            return part < raw.size() ? VCardProperty::unescape(raw.at(part)).trimmed() : QString();
        }
    }
    return QString();
}

static void setNamePart(Addressee &a, VCardProperty::List properties, int part, const QString &value)
{
    for (VCardProperty &p : properties) {
        if (p.name() == "N") {
            // Only the changed part is re-escaped: the others keep their
            // separators as the card had them.
            QStringList raw = splitRawComponents(p.rawValue());
            while (raw.size() < NamePartCount)
                raw.append(QString());
            raw[part] = VCardProperty::escape(value);
            p.setRawValue(raw.join(QLatin1Char(';')));
            a.setProperties(properties);
            return;
        }
    }
    if (value.isEmpty())
        return;
    QStringList parts;
    for (int i = 0; i < NamePartCount; ++i)
        parts.append(i == part ? value : QString());
    VCardProperty n("N");
    n.setComponents(parts);
    a.insertProperty(n);
}

QString Addressee::familyName() const { return namePart(d->properties, FamilyPart); }
void Addressee::setFamilyName(const QString &name) { setNamePart(*this, d->properties, FamilyPart, name); }
QString Addressee::givenName() const { return namePart(d->properties, GivenPart); }
void Addressee::setGivenName(const QString &name) { setNamePart(*this, d->properties, GivenPart, name); }
QString Addressee::additionalName() const { return namePart(d->properties, AdditionalPart); }
void Addressee::setAdditionalName(const QString &name) { setNamePart(*this, d->properties, AdditionalPart, name); }
QString Addressee::prefix() const { return namePart(d->properties, PrefixPart); }
void Addressee::setPrefix(const QString &prefix) { setNamePart(*this, d->properties, PrefixPart, prefix); }
QString Addressee::suffix() const { return namePart(d->properties, SuffixPart); }
void Addressee::setSuffix(const QString &suffix) { setNamePart(*this, d->properties, SuffixPart, suffix); }

QString Addressee::uid() const
{
    const VCardProperty p = property("UID");
    return p.isNull() ? QString() : p.text();
}

void Addressee::setUid(const QString &uid)
{
    for (VCardProperty &p : d->properties) {
        if (p.name() == "UID" && !uid.isEmpty()) {
            p.setText(uid);
            return;
        }
    }
    removeProperties("UID");
    if (!uid.isEmpty())
        insertProperty(VCardProperty("UID", uid));
}

QStringList Addressee::emails() const
{
    QStringList list;
    for (const VCardProperty &p : d->properties) {
        if (p.name() == "EMAIL") {
            const QString address = p.text().trimmed();
            if (!address.isEmpty())
                list.append(address);
        }
    }
    return list;
}

QString Addressee::preferredEmail() const
{
    QString first;
    QString best;
    int bestRank = 0;
    for (const VCardProperty &p : d->properties) {
        if (p.name() != "EMAIL")
            continue;
        const QString address = p.text().trimmed();
        if (address.isEmpty())
            continue;
        if (first.isEmpty())
            first = address;
        const int rank = preferenceRank(p);
        if (rank > 0 && (bestRank == 0 || rank < bestRank)) {
            bestRank = rank;
            best = address;
        }
    }
    return bestRank > 0 ? best : first;
}

void Addressee::insertEmail(const QString &email, bool preferred)
{
    const QString address = email.trimmed();
    if (address.isEmpty())
        return;
    bool found = false;
    for (VCardProperty &p : d->properties) {
        if (p.name() != "EMAIL")
            continue;
        const bool same = p.text().trimmed().compare(address, Qt::CaseInsensitive) == 0;
        if (!preferred) {
            if (same) {
                found = true;
                break;
            }
            continue;
        }
        if (same && !found) {
            found = true;
            if (preferenceRank(p) != 1) {
                p.removeParameter("PREF");
                p.addParameter("TYPE", QStringLiteral("PREF"));
            }
        } else if (preferenceRank(p) != 0) {
            VCardProperty::ParameterList params = p.parameters();
            params.removeIf([](const VCardProperty::Parameter &param) {
                return param.name == "PREF" || (param.name == "TYPE" && param.value.compare(QLatin1String("pref"), Qt::CaseInsensitive) == 0);
            });
            p.setParameters(params);
        }
    }
    if (found)
        return;
    VCardProperty p("EMAIL", address);
    if (preferred)
        p.addParameter("TYPE", QStringLiteral("PREF"));
    insertProperty(p);
}

void Addressee::removeEmail(const QString &email)
{
    const QString address = email.trimmed();
    VCardProperty::List list = d->properties;
    const auto removed = list.removeIf([&address](const VCardProperty &p) {
        return p.name() == "EMAIL" && p.text().trimmed().compare(address, Qt::CaseInsensitive) == 0;
    });
    if (removed)
        setProperties(list);
}

PhoneNumber::List Addressee::phoneNumbers() const
{
    PhoneNumber::List list;
    for (const VCardProperty &p : d->properties) {
        if (p.name() == "TEL") {
            PhoneNumber number = phoneNumberFrom(p);
            if (!number.isEmpty())
                list.append(number);
        }
    }
    return list;
}

void Addressee::insertPhoneNumber(const PhoneNumber &number)
{
    if (number.isEmpty())
        return;
    const auto setTypes = [&number](VCardProperty &p) {
        // Keep the TYPE values that are no phone kind (labels of other programs).
        VCardProperty::ParameterList params = p.parameters();
        params.removeIf([](const VCardProperty::Parameter &param) {
            return param.name == "PREF" || (param.name == "TYPE" && PhoneNumber::typeFlagFromString(param.value) != 0);
        });
        for (const QString &t : PhoneNumber::typeStrings(number.type()))
            params.append(VCardProperty::Parameter{"TYPE", t});
        p.setParameters(params);
    };
    for (VCardProperty &p : d->properties) {
        if (p.name() == "TEL" && phoneNumberText(p) == number.number()) {
            setTypes(p);
            return;
        }
    }
    VCardProperty p("TEL", number.number());
    setTypes(p);
    insertProperty(p);
}

void Addressee::removePhoneNumber(const PhoneNumber &number)
{
    VCardProperty::List list = d->properties;
    const auto removed = list.removeIf([&number](const VCardProperty &p) {
        return p.name() == "TEL" && phoneNumberText(p) == number.number();
    });
    if (removed)
        setProperties(list);
}

Picture Addressee::photo() const
{
    return d->photo;
}

void Addressee::setPhoto(const Picture &photo)
{
    if (d->photo.isEmpty())
        d->photoIndex = d->properties.size();
    d->photo = photo;
    if (photo.isEmpty()) {
        d->photoGroup.clear();
        d->photoParameters.clear();
    }
}

VCardProperty::List Addressee::properties() const
{
    return d->properties;
}

VCardProperty::List Addressee::properties(const QByteArray &name) const
{
    VCardProperty::List list;
    for (const VCardProperty &p : d->properties) {
        if (p.name() == name)
            list.append(p);
    }
    return list;
}

VCardProperty Addressee::property(const QByteArray &name) const
{
    for (const VCardProperty &p : d->properties) {
        if (p.name() == name)
            return p;
    }
    return VCardProperty();
}

void Addressee::setProperties(const VCardProperty::List &properties)
{
    d->properties = properties;
    d->photoIndex = qMin(d->photoIndex, properties.size());
}

void Addressee::insertProperty(const VCardProperty &property)
{
    if (property.isNull())
        return;
    d->properties.append(property);
}

void Addressee::removeProperties(const QByteArray &name)
{
    VCardProperty::List list = d->properties;
    qsizetype index = 0;
    qsizetype photoIndex = d->photoIndex;
    list.removeIf([&](const VCardProperty &p) {
        const bool remove = p.name() == name;
        if (remove && index < d->photoIndex)
            --photoIndex;
        ++index;
        return remove;
    });
    if (list.size() != d->properties.size()) {
        d->properties = list;
        d->photoIndex = photoIndex;
    }
}

} // namespace VyContacts
