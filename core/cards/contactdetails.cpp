/*
 * Turns a contact's vCard into a list of uniform fields and answers queries on it. fromContact()
 * picks the source and hands any card text to fromCard(), which parses it and builds one
 * ContactField per kept property, with display text, parts, types, label and date worked out at
 * that point. merged() folds several such lists into one, using comparisonKey() to decide which
 * values are the same. The named accessors, the QVariant lists for QML and toJson() read from that
 * list by property name. Both classes share their data between copies, and ContactDetails writes
 * into a field's data directly as its friend.
 */
#include "contactdetails.h"

#include "../duplicates/phonekeys_p.h"

#include <abstractcardcontact.h>
#include <addressee.h>
#include <vcardconverter.h>
#include <vcarddate.h>
#include <vcardproperty.h>

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QSharedData>

using namespace Sorevan;
using VyContacts::VCardProperty;

// The name decides which other members fromCard() fills: parts for structured and list properties,
// the date members for those in dateNames().
class Sorevan::ContactFieldPrivate : public QSharedData
{
public:
    QString name;
    QString value;
    QStringList parts;
    QStringList types;
    bool preferred = false;
    QString label;
    QDate date;
    bool isDate = false;
    bool hasYear = false;
    int month = 0;
    int day = 0;
    QStringList contactUris;
};

class Sorevan::ContactDetailsPrivate : public QSharedData
{
public:
    QList<ContactField> fields;
};

namespace
{
// Properties that fromCard() splits into parts by position, so an empty part keeps its place. The
// list is built on first use.
const QStringList &structuredNames()
{
    static const QStringList names = {QStringLiteral("N"), QStringLiteral("ADR"), QStringLiteral("ORG"), QStringLiteral("GENDER")};
    return names;
}

const QStringList &listNames()
{
    static const QStringList names = {QStringLiteral("CATEGORIES"), QStringLiteral("NICKNAME")};
    return names;
}

const QStringList &dateNames()
{
    static const QStringList names = {QStringLiteral("BDAY"), QStringLiteral("ANNIVERSARY"), QStringLiteral("DEATHDATE"),
                                      QStringLiteral("X-ABDATE"), QStringLiteral("X-ANNIVERSARY")};
    return names;
}

// What the card is kept for and shown elsewhere, not a detail of the person.
bool isBookkeeping(const QString &name)
{
    return name == QLatin1String("PHOTO") || name == QLatin1String("VERSION") || name == QLatin1String("PRODID")
        || name.compare(QLatin1String("X-ABLABEL"), Qt::CaseInsensitive) == 0;
}

// Apple's labels of its own words: "_$!<HomePage>!$_" is "HomePage".
QString cleanLabel(QString label)
{
    // Both marks are four characters long and cannot overlap, so the remaining length is never
    // negative: the 16 characters of "_$!<HomePage>!$_" less 8 leave the 8 of "HomePage".
    if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
        label = label.mid(4, label.size() - 8);
    return label;
}

QString joinNonEmpty(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &p : parts) {
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    }
    return kept.join(separator);
}

QString addressText(const QStringList &p)
{
    // post office box; extended; street; locality; region; postal code; country
    const auto part = [&p](int i) {
        // value() gives an empty string past the end, so an ADR with fewer than seven parts works.
        return p.value(i).trimmed();
    };
    // Postal code and locality are joined first so that they count as one item below: ";;Main St
    // 1;Berlin;;10115;Germany" becomes "Main St 1, 10115 Berlin, Germany".
    const QString town = joinNonEmpty({part(5), part(3)}, QStringLiteral(" "));
    return joinNonEmpty({part(2), part(1), part(0), town, part(4), part(6)}, QStringLiteral(", "));
}

QString nameText(const QStringList &p)
{
    // N holds family, given, additional, prefixes and suffixes; this puts them in reading order,
    // so "Doe;Jane;;Dr.;" gives "Dr. Jane Doe".
    return joinNonEmpty({p.value(3), p.value(1), p.value(2), p.value(0), p.value(4)}, QStringLiteral(" "));
}

} // namespace

ContactField::ContactField()
    : d(new ContactFieldPrivate)
{
}

// Defined here, where ContactFieldPrivate is complete, as QSharedDataPointer must be able to copy
// and delete it. A copy shares the data until one side writes through a non-const d.
ContactField::ContactField(const ContactField &other) = default;
ContactField &ContactField::operator=(const ContactField &other) = default;
ContactField::~ContactField() = default;

bool ContactField::isNull() const
{
    // Only the name counts: a property that is present with an empty value is not null.
    return d->name.isEmpty();
}

QString ContactField::name() const
{
    return d->name;
}

QString ContactField::value() const
{
    return d->value;
}

QStringList ContactField::parts() const
{
    return d->parts;
}

QStringList ContactField::types() const
{
    return d->types;
}

bool ContactField::preferred() const
{
    return d->preferred;
}

QString ContactField::label() const
{
    return d->label;
}

QDate ContactField::date() const
{
    return d->date;
}

bool ContactField::hasYear() const
{
    return d->hasYear;
}

int ContactField::month() const
{
    return d->month;
}

int ContactField::day() const
{
    return d->day;
}

QStringList ContactField::contactUris() const
{
    return d->contactUris;
}

// Builds the key by which merged() groups values. The property name leads, so a TEL and a NOTE
// with the same text stay apart; types and label are left out, so a number marked home in one card
// and work in another is one value.
QString ContactField::comparisonKey() const
{
    if (d->name == QLatin1String("TEL")) {
        // Spellings that give the same E.164 number get one key. The default region is an input
        // too, so keys made under different regions need not match.
        const QString e164 = PhoneKeys::e164(d->value, PhoneKeys::defaultRegion());
        if (!e164.isEmpty())
            return d->name + QLatin1Char('|') + e164;
        // Without an E.164 form the digits alone decide: "030 1234-5" and "0301 2345" both give
        // "TEL|03012345".
        QString digits;
        for (QChar c : d->value) {
            if (c.isDigit())
                digits.append(c);
        }
        return d->name + QLatin1Char('|') + digits;
    }
    if (d->name == QLatin1String("EMAIL"))
        return d->name + QLatin1Char('|') + d->value.trimmed().toCaseFolded();
    // The control characters mark where parts end. The ORG parts {"A, B"} and {"A", "B"} both show
    // as "A, B", yet their keys differ because the parts are in the key as well.
    return d->name + QLatin1Char('|') + d->parts.join(QChar(0x1f)) + QChar(0x1e) + d->value;
}

QJsonObject ContactField::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), d->name);
    o.insert(QStringLiteral("value"), d->value);
    if (!d->parts.isEmpty())
        o.insert(QStringLiteral("parts"), QJsonArray::fromStringList(d->parts));
    if (!d->types.isEmpty())
        o.insert(QStringLiteral("types"), QJsonArray::fromStringList(d->types));
    if (d->preferred)
        o.insert(QStringLiteral("preferred"), true);
    if (!d->label.isEmpty())
        o.insert(QStringLiteral("label"), d->label);
    // Unlike the optional keys above, hasYear is written even when false, so a reader can
    // recognise a yearless date: "--0412" gives month 4, day 12, hasYear false and no "date".
    if (d->isDate) {
        if (d->date.isValid())
            o.insert(QStringLiteral("date"), d->date.toString(Qt::ISODate));
        if (d->month)
            o.insert(QStringLiteral("month"), d->month);
        if (d->day)
            o.insert(QStringLiteral("day"), d->day);
        o.insert(QStringLiteral("hasYear"), d->hasYear);
    }
    if (!d->contactUris.isEmpty())
        o.insert(QStringLiteral("contacts"), QJsonArray::fromStringList(d->contactUris));
    return o;
}

bool ContactField::operator==(const ContactField &other) const
{
    // Stricter than comparisonKey(): the same number held by two contacts has one key but compares
    // unequal here, since contactUris, types and label count, with lists compared in order.
    return d->name == other.d->name && d->value == other.d->value && d->parts == other.d->parts && d->types == other.d->types
        && d->preferred == other.d->preferred && d->label == other.d->label && d->contactUris == other.d->contactUris;
}

ContactDetails::ContactDetails()
    : d(new ContactDetailsPrivate)
{
}

ContactDetails::ContactDetails(const ContactDetails &other) = default;
ContactDetails &ContactDetails::operator=(const ContactDetails &other) = default;
ContactDetails::~ContactDetails() = default;

ContactDetails ContactDetails::fromContact(const AbstractContact::Ptr &contact, const QString &contactUri)
{
    if (!contact)
        return ContactDetails();
    // The card as its source holds it; any other source's card as it writes it.
    if (const auto *card = dynamic_cast<const AbstractCardContact *>(contact.data()))
        return fromCard(card->cardText(), contactUri);
    const QByteArray vcard = contact->customProperty(AbstractContact::VCardProperty).toByteArray();
    if (!vcard.isEmpty())
        return fromCard(vcard, contactUri);
    // A source without cards: what the common keys say.
    ContactDetails details;
    // These fields carry only name, value and contact: parts, types and dates stay unset, so
    // nameParts() is empty for such a contact. Empty values are left out, which fromCard() does
    // not do.
    const auto add = [&](const char *name, const QString &value) {
        if (value.isEmpty())
            return;
        ContactField f;
        f.d->name = QLatin1String(name);
        f.d->value = value;
        if (!contactUri.isEmpty())
            f.d->contactUris = {contactUri};
        details.d->fields.append(f);
    };
    add("FN", contact->customProperty(AbstractContact::NameProperty).toString());
    for (const QVariant &v : contact->customProperty(AbstractContact::AllEmailsProperty).toList())
        add("EMAIL", v.toString());
    for (const QVariant &v : contact->customProperty(AbstractContact::AllPhoneNumbersProperty).toList())
        add("TEL", v.toString());
    return details;
}

ContactDetails ContactDetails::fromCard(const QByteArray &vcard, const QString &contactUri)
{
    ContactDetails details;
    const VyContacts::Addressee card = VyContacts::VCardConverter().parseVCard(vcard);
    const VCardProperty::List properties = card.properties();
    // Labels that phone exporters give a value through its group.
    QHash<QByteArray, QString> groupLabels;
    // Needs a pass of its own, as a label may come after the value of its group. With
    // "item1.X-ABDATE:2010-05-01" followed by "item1.X-ABLABEL:_$!<Anniversary>!$_", the group
    // item1 ties the two together and anniversary() can find the date by its label.
    for (const VCardProperty &p : properties) {
        if (!p.group().isEmpty() && p.name() == "X-ABLABEL")
            groupLabels.insert(p.group().toLower(), cleanLabel(p.text()));
    }
    for (const VCardProperty &p : properties) {
        const QString name = QString::fromLatin1(p.name());
        if (isBookkeeping(name) || p.isBinary())
            continue;
        ContactField f;
        // Non-const access detaches, which copies nothing while f is new. Do not write through fd
        // once f has been appended, because the list then shares this data.
        ContactFieldPrivate &fd = *f.d;
        fd.name = name;
        // TYPE=INTERNET,HOME,PREF leaves types {"home"} and sets preferred; a repeated word is
        // kept once.
        for (const QString &type : p.types()) {
            const QString t = type.toLower();
            if (t == QLatin1String("pref"))
                fd.preferred = true;
            else if (t != QLatin1String("internet") && !fd.types.contains(t))
                fd.types << t;
        }
        // PREF ranks from 1, the most preferred.
        fd.preferred = fd.preferred || p.parameterValues("PREF").contains(QLatin1String("1"));
        const QStringList labels = p.parameterValues("LABEL");
        // The value's own LABEL wins over the label of its group. Groups are lower-cased here and
        // on insertion, so Item1 and item1 match; a value without a group looks up an empty key,
        // which is never inserted, and gets no label.
        fd.label = labels.isEmpty() ? groupLabels.value(p.group().toLower()) : labels.first();
        if (structuredNames().contains(name)) {
            // The parts keep their blanks, so an index keeps its meaning (0 is the family name of
            // N); only the joined value drops them.
            fd.parts = p.components();
            if (name == QLatin1String("ADR"))
                fd.value = addressText(fd.parts);
            else if (name == QLatin1String("N"))
                fd.value = nameText(fd.parts);
            else
                fd.value = joinNonEmpty(fd.parts, QStringLiteral(", "));
        } else if (listNames().contains(name)) {
            fd.parts = p.listValues();
            fd.value = fd.parts.join(QLatin1String(", "));
        } else {
            // A phone number written as a URI loses its scheme: "tel:+49301234" becomes
            // "+49301234" and so gets the same key as the plain form.
            fd.value = p.text();
            if (name == QLatin1String("TEL") && fd.value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                fd.value = fd.value.mid(4);
        }
        if (dateNames().contains(name)) {
            const VyContacts::VCardDate date(fd.value);
            fd.isDate = date.isDate();
            fd.date = date.date();
            fd.hasYear = date.hasYear();
            // Apple's phones write a birthday without a year with a year they name as none.
            const QStringList omitted = p.parameterValues("X-APPLE-OMIT-YEAR");
            // With X-APPLE-OMIT-YEAR=1604 and the text 1604-04-12 the year is a placeholder, so
            // hasYear turns false and date null. If the text names any other year, that year
            // stands.
            if (fd.hasYear && !omitted.isEmpty() && omitted.first().toInt() == date.year()) {
                fd.hasYear = false;
                fd.date = QDate();
            }
            // Read from the parsed date rather than fd.date, so month 4 and day 12 survive the
            // clearing above.
            fd.month = date.month();
            fd.day = date.day();
        }
        if (!contactUri.isEmpty())
            fd.contactUris = {contactUri};
        details.d->fields.append(f);
    }
    return details;
}

ContactDetails ContactDetails::merged(const QList<ContactDetails> &contacts)
{
    // One contact is handed back as it is, so a value it lists twice stays twice; with several
    // contacts such repeats are folded too. An empty list gives empty details.
    if (contacts.size() == 1)
        return contacts.first();
    ContactDetails out;
    // Maps a key to an index, not a pointer, because appending to the list may move its elements.
    QHash<QString, qsizetype> byKey;
    for (const ContactDetails &c : contacts) {
        for (const ContactField &f : std::as_const(c.d->fields)) {
            const QString key = f.comparisonKey();
            const auto it = byKey.constFind(key);
            if (it == byKey.cend()) {
                byKey.insert(key, out.d->fields.size());
                out.d->fields.append(f);
                continue;
            }
            // Writing through the non-const d detaches the field first, so the contact it was
            // copied from keeps its own uris and types.
            ContactFieldPrivate &kept = *out.d->fields[*it].d;
            // The first field's value and label stay; only uris, types and preferred are combined.
            // A number that is home in contact a and cell in contact b ends as one TEL with types
            // {home, cell} and uris {a, b}.
            for (const QString &uri : f.d->contactUris) {
                if (!kept.contactUris.contains(uri))
                    kept.contactUris << uri;
            }
            kept.preferred = kept.preferred || f.d->preferred;
            for (const QString &t : f.d->types) {
                if (!kept.types.contains(t))
                    kept.types << t;
            }
        }
    }
    return out;
}

bool ContactDetails::isEmpty() const
{
    return d->fields.isEmpty();
}

QList<ContactField> ContactDetails::fields() const
{
    return d->fields;
}

QList<ContactField> ContactDetails::fields(const QString &name) const
{
    QList<ContactField> out;
    for (const ContactField &f : std::as_const(d->fields)) {
        if (f.d->name.compare(name, Qt::CaseInsensitive) == 0)
            out << f;
    }
    return out;
}

// The first match in card order wins, even when a later one is marked preferred.
ContactField ContactDetails::field(const QString &name) const
{
    for (const ContactField &f : std::as_const(d->fields)) {
        if (f.d->name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return ContactField();
}

QString ContactDetails::formattedName() const
{
    return field(QStringLiteral("FN")).value();
}

QStringList ContactDetails::nameParts() const
{
    return field(QStringLiteral("N")).parts();
}

QStringList ContactDetails::nicknames() const
{
    QStringList out;
    for (const ContactField &f : fields(QStringLiteral("NICKNAME")))
        out << f.parts();
    return out;
}

ContactField ContactDetails::birthday() const
{
    return field(QStringLiteral("BDAY"));
}

ContactField ContactDetails::anniversary() const
{
    const ContactField f = field(QStringLiteral("ANNIVERSARY"));
    if (!f.isNull())
        return f;
    // Phones keep the anniversary as a labelled date.
    for (const ContactField &date : fields(QStringLiteral("X-ABDATE"))) {
        // cleanLabel() has already stripped Apple's marks, so the plain word is enough here.
        if (date.label().compare(QLatin1String("Anniversary"), Qt::CaseInsensitive) == 0)
            return date;
    }
    return field(QStringLiteral("X-ANNIVERSARY"));
}

QString ContactDetails::gender() const
{
    return field(QStringLiteral("GENDER")).value();
}

QString ContactDetails::kind() const
{
    return field(QStringLiteral("KIND")).value();
}

QStringList ContactDetails::organization() const
{
    QStringList units = field(QStringLiteral("ORG")).parts();
    // Only trailing blank units go: {"Works", "Lab", ""} becomes {"Works", "Lab"}, while a blank
    // in the middle stays so that later units keep their level.
    while (!units.isEmpty() && units.last().trimmed().isEmpty())
        units.removeLast();
    return units;
}

QString ContactDetails::title() const
{
    return field(QStringLiteral("TITLE")).value();
}

QString ContactDetails::role() const
{
    return field(QStringLiteral("ROLE")).value();
}

QString ContactDetails::note() const
{
    return field(QStringLiteral("NOTE")).value();
}

QStringList ContactDetails::categories() const
{
    QStringList out;
    for (const ContactField &f : fields(QStringLiteral("CATEGORIES"))) {
        for (const QString &c : f.parts()) {
            // Repeats are dropped across all CATEGORIES lines by exact text, so "Work" and "work"
            // both stay.
            if (!out.contains(c))
                out << c;
        }
    }
    return out;
}

QList<ContactField> ContactDetails::phoneNumbers() const
{
    return fields(QStringLiteral("TEL"));
}

QList<ContactField> ContactDetails::emails() const
{
    return fields(QStringLiteral("EMAIL"));
}

QList<ContactField> ContactDetails::addresses() const
{
    return fields(QStringLiteral("ADR"));
}

QList<ContactField> ContactDetails::urls() const
{
    return fields(QStringLiteral("URL"));
}

QList<ContactField> ContactDetails::impps() const
{
    return fields(QStringLiteral("IMPP"));
}

namespace
{
QVariantList toVariants(const QList<ContactField> &fields)
{
    QVariantList out;
    out.reserve(fields.size());
    for (const ContactField &f : fields)
        out << QVariant::fromValue(f);
    return out;
}

QJsonArray toJsonArray(const QList<ContactField> &fields)
{
    QJsonArray out;
    for (const ContactField &f : fields)
        out.append(f.toJson());
    return out;
}
}

QVariantList ContactDetails::fieldsOf(const QString &name) const
{
    return toVariants(fields(name));
}

QVariant ContactDetails::birthdayValue() const
{
    const ContactField f = birthday();
    // An invalid QVariant reaches QML as undefined, so a simple truth test tells whether there is
    // a birthday; a null ContactField would still be an object.
    return f.isNull() ? QVariant() : QVariant::fromValue(f);
}

QVariant ContactDetails::anniversaryValue() const
{
    const ContactField f = anniversary();
    return f.isNull() ? QVariant() : QVariant::fromValue(f);
}

QVariantList ContactDetails::phoneNumberList() const
{
    return toVariants(phoneNumbers());
}

QVariantList ContactDetails::emailList() const
{
    return toVariants(emails());
}

QVariantList ContactDetails::addressList() const
{
    return toVariants(addresses());
}

QVariantList ContactDetails::urlList() const
{
    return toVariants(urls());
}

QVariantList ContactDetails::imppList() const
{
    return toVariants(impps());
}

QVariantList ContactDetails::fieldList() const
{
    return toVariants(fields());
}

QJsonObject ContactDetails::toJson() const
{
    QJsonObject o;
    QList<ContactField> other;
    // Names that have a key of their own. Each helper adds its name even when the card lacks the
    // field, and the loop at the end puts the fields whose names are not in here under "other".
    QSet<QString> taken;
    const auto single = [&](const char *key, const char *name) {
        const ContactField f = field(QLatin1String(name));
        taken.insert(QLatin1String(name));
        if (!f.isNull())
            o.insert(QLatin1String(key), f.value());
    };
    const auto list = [&](const char *key, const char *name) {
        taken.insert(QLatin1String(name));
        const QList<ContactField> fs = fields(QLatin1String(name));
        if (!fs.isEmpty())
            o.insert(QLatin1String(key), toJsonArray(fs));
    };
    // Takes values an accessor has already shaped, so ORG comes without trailing blank units and
    // CATEGORIES without repeats.
    const auto strings = [&](const char *key, const char *name, const QStringList &values) {
        taken.insert(QLatin1String(name));
        if (!values.isEmpty())
            o.insert(QLatin1String(key), QJsonArray::fromStringList(values));
    };
    single("formattedName", "FN");
    strings("name", "N", nameParts());
    strings("nicknames", "NICKNAME", nicknames());
    taken.insert(QStringLiteral("BDAY"));
    if (!birthday().isNull())
        o.insert(QStringLiteral("birthday"), birthday().toJson());
    taken.insert(QStringLiteral("ANNIVERSARY"));
    // Asks for ANNIVERSARY itself, not anniversary(): a labelled X-ABDATE or an X-ANNIVERSARY is
    // not in taken and goes under "other", so using the accessor would write it twice.
    if (!field(QStringLiteral("ANNIVERSARY")).isNull())
        o.insert(QStringLiteral("anniversary"), field(QStringLiteral("ANNIVERSARY")).toJson());
    single("gender", "GENDER");
    single("kind", "KIND");
    strings("organization", "ORG", organization());
    single("title", "TITLE");
    single("role", "ROLE");
    single("note", "NOTE");
    strings("categories", "CATEGORIES", categories());
    list("phoneNumbers", "TEL");
    list("emails", "EMAIL");
    list("addresses", "ADR");
    list("urls", "URL");
    list("impps", "IMPP");
    list("related", "RELATED");
    list("members", "MEMBER");
    list("languages", "LANG");
    list("timeZones", "TZ");
    list("geo", "GEO");
    single("uid", "UID");
    single("revision", "REV");
    // Must run after every helper call: a name added to taken later would appear both under its
    // own key and in "other".
    for (const ContactField &f : std::as_const(d->fields)) {
        if (!taken.contains(f.name()))
            other << f;
    }
    if (!other.isEmpty())
        o.insert(QStringLiteral("other"), toJsonArray(other));
    return o;
}
