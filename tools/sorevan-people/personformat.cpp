/*
 * Turns a person row and its contacts into text or JSON. The JSON forms and the full text first
 * gather a PersonSummary through personSummaryOf(), which takes the contacts from the session, and
 * then write it out; the short text asks for less and skips that step. JSON is made in two ways,
 * as a QJsonObject and as ready indented text, and the two must keep the same members in the same
 * order. The forms with all properties add the model's details and each contact's raw properties.
 */
#include "personformat.h"

#include <abstractcontact.h>
#include <contactdetails.h>
#include <personsmodel.h>

#include "output.h"
#include "personorder.h"
#include "session.h"

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QStringList>

#include <vyi18n.h>

using Sorevan::AbstractContact;
using Sorevan::ContactDetails;
using Sorevan::ContactField;
using Sorevan::PersonsModel;

namespace
{
// Keeps the first of equal entries and drops empty ones, so "a", "", "b", "a" gives "a", "b". An
// invalid variant, from a property the contact does not have, gives an empty list.
QStringList stringList(const QVariant &value)
{
    QStringList out;
    const QVariantList list = value.toList();
    for (const QVariant &v : list) {
        const QString s = v.toString();
        if (!s.isEmpty() && !out.contains(s)) {
            out << s;
        }
    }
    return out;
}

// Keys every consumer of the framework reads; sources may answer more.
const char *const singleKeys[] = {"name", "email", "phoneNumber", "presence"};
const char *const listKeys[] = {"all-email", "all-phoneNumber", "all-groups"};

// A key without a value is left out rather than written empty, and a null contact gives an empty
// object, so callers may pass on a failed lookup unchecked.
QJsonObject properties(const AbstractContact::Ptr &contact)
{
    QJsonObject out;
    if (!contact) {
        return out;
    }
    for (const char *key : singleKeys) {
        const QVariant v = contact->customProperty(QLatin1String(key));
        if (v.isValid() && !v.toString().isEmpty()) {
            out.insert(QLatin1String(key), v.toString());
        }
    }
    for (const char *key : listKeys) {
        const QStringList values = stringList(contact->customProperty(QLatin1String(key)));
        if (!values.isEmpty()) {
            out.insert(QLatin1String(key), QJsonArray::fromStringList(values));
        }
    }
    // A picture may be an image or something that reads as text. Of an image only the size is
    // told, as in "96x96 image", and a null image is left out; it does not fall through to the
    // text branch.
    const QVariant picture = contact->customProperty(AbstractContact::PictureProperty);
    if (picture.canConvert<QImage>()) {
        const QImage image = picture.value<QImage>();
        if (!image.isNull()) {
            out.insert(QStringLiteral("picture"), QStringLiteral("%1x%2 image").arg(image.width()).arg(image.height()));
        }
    } else if (picture.isValid()) {
        out.insert(QStringLiteral("picture"), picture.toString());
    }
    return out;
}

// What a listing shows of a person or of one of its contacts.
struct Summary
{
    QString uri;
    QString name;
    // Stays empty when summaryOf() was told not to ask for it.
    QString phoneNumber;
    QStringList emails;
    QStringList phoneNumbers;
};

// What a listing shows of @p contact. The person's text lines need no
// single phone number (@p withPhoneNumber); a name the model gave already
// (@p name, the same answer) is not asked for again.
Summary summaryOf(const QString &uri, const AbstractContact::Ptr &contact, bool withPhoneNumber = true, const QString *name = nullptr)
{
    // Without a contact only the URI is filled in, and a name passed by the caller is ignored too.
    Summary s;
    s.uri = uri;
    if (contact) {
        s.name = name ? *name : contact->customProperty(AbstractContact::NameProperty).toString();
        s.emails = stringList(contact->customProperty(AbstractContact::AllEmailsProperty));
        if (withPhoneNumber) {
            s.phoneNumber = contact->customProperty(AbstractContact::PhoneNumberProperty).toString();
        }
        s.phoneNumbers = stringList(contact->customProperty(AbstractContact::AllPhoneNumbersProperty));
    }
    return s;
}

// Writes every member, even an empty one, so readers can rely on the keys. The order here does not
// matter, since QJsonObject sorts its keys, but a member added here must also go into
// appendSummaryMembers() at its sorted place.
QJsonObject summaryToJson(const Summary &s)
{
    return QJsonObject {
        {QStringLiteral("uri"), s.uri},
        {QStringLiteral("name"), s.name},
        {QStringLiteral("emails"), QJsonArray::fromStringList(s.emails)},
        {QStringLiteral("phoneNumber"), s.phoneNumber},
        {QStringLiteral("phoneNumbers"), QJsonArray::fromStringList(s.phoneNumbers)},
    };
}

// A summary's members, from "emails" to "uri", as the indented document
// writes them at @p depth: the keys in the order a JSON object sorts them.
void appendSummaryMembers(QString &out, const Summary &s, int depth)
{
    // Every member but the last ends with a comma.
    const auto key = [&out, depth](QLatin1String name, bool first) {
        // The comma is written once the next member is known to follow, so the last one gets none.
        if (!first) {
            out += QLatin1String(",\n");
        }
        JsonText::appendIndent(out, depth);
        out += u'"';
        out += name;
        out += QLatin1String("\": ");
    };
    key(QLatin1String("emails"), true);
    JsonText::appendStringArray(out, s.emails, depth);
    key(QLatin1String("name"), false);
    JsonText::appendString(out, s.name);
    key(QLatin1String("phoneNumber"), false);
    JsonText::appendString(out, s.phoneNumber);
    key(QLatin1String("phoneNumbers"), false);
    JsonText::appendStringArray(out, s.phoneNumbers, depth);
    key(QLatin1String("uri"), false);
    JsonText::appendString(out, s.uri);
    // "uri" sorts last, so its line ends without a comma; the caller writes the closing brace.
    out += u'\n';
}

/// A person row's summary and those of the contacts its sources hold (sorted by URI).
struct PersonSummary
{
    Summary person;
    QList<Summary> contacts;
};

// Gives a single index the same kind of row that sortedPersonRows() makes for a listing, so both
// can share the functions below.
PersonRow personRowOf(const QModelIndex &index)
{
    return PersonRow {index, index.data(PersonsModel::PersonUriRole).toString(), index.data(PersonsModel::FormattedNameRole).toString(),
                      index.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>()};
}

// Builds the person's summary from the row's own contact and then one summary for each contact the
// session finds for the row, in the session's order. Contact numbers in the text output are
// positions in this list.
PersonSummary personSummaryOf(const Session &session, const PersonRow &row)
{
    PersonSummary p;
    const AbstractContact::Ptr &combined = row.contact;
    p.person = summaryOf(row.uri, combined, true, &row.name);
    const auto contacts = session.contactsOfRow(row.uri, combined);
    p.contacts.reserve(contacts.size());
    for (const auto &[uri, contact] : contacts) {
        if (contact && contact == combined) {
            // A person of one contact answers as that contact: asked once.
            Summary same = p.person;
            // The copy holds the person's URI, which can differ from the contact's own.
            same.uri = uri;
            p.contacts.append(same);
        } else {
            p.contacts.append(summaryOf(uri, contact));
        }
    }
    return p;
}

// Writes the name and URI line, then an e-mail and a phone line, each only when it has values.
void appendTextSummary(QString &text, const Summary &person)
{
    // Every value is escaped: a name must not be able to fake lines or drive the terminal.
    const QString name = terminalText(person.name);
    static const QString noName = i18n("(no name)");
    text += name.isEmpty() ? noName : name;
    text += QLatin1String("  ");
    text += terminalText(person.uri);
    text += u'\n';
    const auto line = [&text](const QString &label, const QStringList &values) {
        // Joined before the test, so an empty list leaves out the whole line, label included.
        const QString value = values.join(QLatin1String(", "));
        if (!value.isEmpty()) {
            text += QLatin1String("    ");
            text += label;
            text += QLatin1String(": ");
            text += terminalText(value);
            text += u'\n';
        }
    };
    // Looked up once: a listing writes them for every person.
    static const QString emailLabel = i18nc("a person's e-mail addresses", "e-mail");
    static const QString phoneLabel = i18nc("a person's phone numbers", "phone");
    line(emailLabel, person.emails);
    line(phoneLabel, person.phoneNumbers);
}

// The number is either empty or carries its own trailing space: "2 " gives "contact 2 " followed
// by the URI.
void appendContactLine(QString &text, const QString &contactUri, const QString &number)
{
    static const QString contactLabel = i18nc("one of a person's contacts, its URI follows", "contact");
    text += QLatin1String("    ");
    text += contactLabel;
    text += u' ';
    text += number;
    text += terminalText(contactUri);
    text += u'\n';
}
}

namespace
{
// The lookup is case-sensitive and expects upper-case names. A name without an entry is its own
// label, so unknown fields still show up. The table is built on the first call, and its
// translations stay as they were then.
QString fieldLabel(const QString &name)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("FN"), i18nc("a field of a card", "formatted name")},
        {QStringLiteral("N"), i18nc("a field of a card", "name")},
        {QStringLiteral("NICKNAME"), i18nc("a field of a card", "nickname")},
        {QStringLiteral("BDAY"), i18nc("a field of a card", "birthday")},
        {QStringLiteral("ANNIVERSARY"), i18nc("a field of a card", "anniversary")},
        {QStringLiteral("DEATHDATE"), i18nc("a field of a card", "date of death")},
        {QStringLiteral("GENDER"), i18nc("a field of a card", "gender")},
        {QStringLiteral("ADR"), i18nc("a field of a card", "address")},
        {QStringLiteral("LABEL"), i18nc("a field of a card", "address label")},
        {QStringLiteral("TEL"), i18nc("a field of a card", "phone")},
        {QStringLiteral("EMAIL"), i18nc("a field of a card", "e-mail")},
        {QStringLiteral("IMPP"), i18nc("a field of a card", "chat")},
        {QStringLiteral("LANG"), i18nc("a field of a card", "language")},
        {QStringLiteral("TZ"), i18nc("a field of a card", "time zone")},
        {QStringLiteral("GEO"), i18nc("a field of a card", "location")},
        {QStringLiteral("TITLE"), i18nc("a field of a card", "title")},
        {QStringLiteral("ROLE"), i18nc("a field of a card", "role")},
        {QStringLiteral("ORG"), i18nc("a field of a card", "organization")},
        {QStringLiteral("LOGO"), i18nc("a field of a card", "logo")},
        {QStringLiteral("RELATED"), i18nc("a field of a card", "related")},
        {QStringLiteral("CATEGORIES"), i18nc("a field of a card", "categories")},
        {QStringLiteral("NOTE"), i18nc("a field of a card", "note")},
        {QStringLiteral("URL"), i18nc("a field of a card", "web site")},
        {QStringLiteral("KIND"), i18nc("a field of a card", "kind")},
        {QStringLiteral("MEMBER"), i18nc("a field of a card", "member")},
        {QStringLiteral("UID"), i18nc("a field of a card", "uid")},
        {QStringLiteral("REV"), i18nc("a field of a card", "revised")},
        {QStringLiteral("SOURCE"), i18nc("a field of a card", "source")},
        {QStringLiteral("KEY"), i18nc("a field of a card", "key")},
        {QStringLiteral("SOUND"), i18nc("a field of a card", "sound")},
        {QStringLiteral("X-ABDATE"), i18nc("a field of a card", "date")},
    };
    return labels.value(name, name);
}

// "birthday (no year): --1210", "phone (cell, preferred, Mobile): +44 ..."
QString fieldLine(const ContactField &field, const QStringList &contactUris)
{
    // Notes are collected in the order they are shown: types, preferred, the field's own label,
    // missing year, contact numbers.
    QStringList notes = field.types();
    if (field.preferred()) {
        notes << i18nc("a field of a card", "preferred");
    }
    if (!field.label().isEmpty()) {
        notes << field.label();
    }
    QString value = field.value();
    // The readable date is added only when it says something new: for 12 April 1985, the value
    // "19850412" becomes "19850412 (1985-04-12)", while "1985-04-12" stays as it is.
    if (field.date().isValid() && field.date().toString(Qt::ISODate) != value) {
        value += QLatin1String(" (") + field.date().toString(Qt::ISODate) + QLatin1Char(')');
    } else if (field.month() > 0 && field.day() > 0 && !field.hasYear()) {
        notes << i18nc("a date", "no year");
    }
    // In a person of several contacts, a value only some of them hold says which.
    if (contactUris.size() > 1 && field.contactUris().size() < contactUris.size()) {
        QStringList which;
        for (const QString &uri : field.contactUris()) {
            // Numbers count from 1 in the order of contactUris, which must be the order of the
            // contact lines in personToText(). With three contacts, a value held by the first and
            // third is noted as "contact 1,3".
            which << QString::number(contactUris.indexOf(uri) + 1);
        }
        notes << i18nc("the numbers of the contacts holding a value", "contact %1", which.join(QLatin1Char(',')));
    }
    QString line = fieldLabel(field.name());
    if (!notes.isEmpty()) {
        line += QLatin1String(" (") + notes.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    // Escaped last, so that types, labels and unknown field names taken from a card are covered as
    // well as the value.
    return terminalText(line) + QLatin1String(": ") + terminalText(value);
}
}

// Without all properties this must give the same object that appendPersonJson() writes as text.
QJsonObject personToJson(const Session &session, const QModelIndex &person, bool allProperties)
{
    const PersonSummary p = personSummaryOf(session, personRowOf(person));
    QJsonObject out = summaryToJson(p.person);
    if (allProperties) {
        // Read from the model again, as the summary keeps only the listed values and not the
        // contact itself.
        const auto combined = person.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
        out.insert(QStringLiteral("properties"), properties(combined));
        out.insert(QStringLiteral("details"), session.model()->details(person).toJson());
    }
    QJsonArray contacts;
    for (const Summary &contactSummary : p.contacts) {
        QJsonObject c = summaryToJson(contactSummary);
        if (allProperties) {
            const auto contact = session.contact(contactSummary.uri);
            c.insert(QStringLiteral("properties"), properties(contact));
            // These are the details of this one contact, while the person's details above come
            // from the model.
            c.insert(QStringLiteral("details"), ContactDetails::fromContact(contact, contactSummary.uri).toJson());
        }
        contacts.append(c);
    }
    out.insert(QStringLiteral("contacts"), contacts);
    return out;
}

// Writes the text directly instead of building a QJsonObject and then serializing it. Each nesting
// step adds one to the depth: the person's members are at depth + 1, a contact's braces at depth +
// 2 and its members at depth + 3.
void appendPersonJson(QString &out, const Session &session, const PersonRow &person, int depth)
{
    const PersonSummary p = personSummaryOf(session, person);
    JsonText::appendIndent(out, depth);
    out += QLatin1String("{\n");
    JsonText::appendIndent(out, depth + 1);
    // "contacts" sorts before "emails", so it comes ahead of the summary's members.
    out += QLatin1String("\"contacts\": [");
    // Qt's indented writer breaks the line inside an empty array too, so the closing bracket
    // stands on a line of its own.
    if (p.contacts.isEmpty()) {
        out += u'\n';
    }
    for (qsizetype i = 0; i < p.contacts.size(); ++i) {
        out += QLatin1String(i == 0 ? "\n" : ",\n");
        JsonText::appendIndent(out, depth + 2);
        out += QLatin1String("{\n");
        appendSummaryMembers(out, p.contacts.at(i), depth + 3);
        JsonText::appendIndent(out, depth + 2);
        // Only the last contact ends its line here; after the others the next round writes ",\n".
        out += QLatin1String(i + 1 == p.contacts.size() ? "}\n" : "}");
    }
    JsonText::appendIndent(out, depth + 1);
    out += QLatin1String("],\n");
    appendSummaryMembers(out, p.person, depth + 1);
    JsonText::appendIndent(out, depth);
    // No newline follows, so the caller can put a comma or a line end after the object.
    out += u'}';
}

void appendPersonText(QString &text, const Session &session, const PersonRow &person)
{
    // Only what the lines show is asked of the contacts.
    const AbstractContact::Ptr &combined = person.contact;
    // The name comes from the row, and the single phone number is not fetched because no text line
    // shows it.
    appendTextSummary(text, summaryOf(person.uri, combined, false, &person.name));
    for (const auto &contact : session.contactsOfRow(person.uri, combined)) {
        // No number is given, as the short form has no field notes that refer to one.
        appendContactLine(text, contact.first, QString());
    }
}

QString personToText(const Session &session, const QModelIndex &person, bool allProperties)
{
    if (!allProperties) {
        // Uses the same function as a listing, so one person reads the same in both.
        QString text;
        appendPersonText(text, session, personRowOf(person));
        return text;
    }
    const PersonSummary p = personSummaryOf(session, personRowOf(person));
    QString text;
    appendTextSummary(text, p.person);
    // Every field of every card, labelled; the e-mail and phone lines above only sum them up.
    QStringList contactUris;
    // Same order as the contact lines below, so the numbers fieldLine() derives from this list
    // point to the right line.
    for (const Summary &contact : p.contacts) {
        contactUris << contact.uri;
    }
    for (const ContactField &field : session.model()->details(person).fields()) {
        text += QLatin1String("    ") + fieldLine(field, contactUris) + QLatin1Char('\n');
    }
    int contactNumber = 0;
    for (const Summary &contact : p.contacts) {
        ++contactNumber;
        // Numbered only when there are several contacts, the same condition under which
        // fieldLine() mentions numbers.
        appendContactLine(text, contact.uri, p.contacts.size() > 1 ? QString::number(contactNumber) + QLatin1Char(' ') : QString());
        const QJsonObject props = properties(session.contact(contact.uri));
        for (auto it = props.begin(); it != props.end(); ++it) {
            QString value = it.value().toString();
            // toString() gives an empty string for an array, so the list properties are joined
            // here.
            if (it.value().isArray()) {
                QStringList items;
                for (const QJsonValue &v : it.value().toArray()) {
                    items << v.toString();
                }
                value = items.join(QLatin1String(", "));
            }
            // The key needs no escaping, as properties() inserts only its own fixed keys; the
            // value comes from the contact.
            text += QLatin1String("        ") + it.key() + QLatin1String(": ") + terminalText(value) + QLatin1Char('\n');
        }
    }
    return text;
}
