#include "personformat.h"

#include <abstractcontact.h>
#include <contactdetails.h>
#include <personsmodel.h>

#include "output.h"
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

QJsonObject summary(const QString &uri, const AbstractContact::Ptr &contact)
{
    QJsonObject o;
    o.insert(QStringLiteral("uri"), uri);
    o.insert(QStringLiteral("name"), contact ? contact->customProperty(AbstractContact::NameProperty).toString() : QString());
    o.insert(QStringLiteral("emails"),
             QJsonArray::fromStringList(contact ? stringList(contact->customProperty(AbstractContact::AllEmailsProperty)) : QStringList()));
    o.insert(QStringLiteral("phoneNumber"), contact ? contact->customProperty(AbstractContact::PhoneNumberProperty).toString() : QString());
    o.insert(QStringLiteral("phoneNumbers"),
             QJsonArray::fromStringList(contact ? stringList(contact->customProperty(AbstractContact::AllPhoneNumbersProperty))
                                                : QStringList()));
    return o;
}
}

namespace
{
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
    QStringList notes = field.types();
    if (field.preferred()) {
        notes << i18nc("a field of a card", "preferred");
    }
    if (!field.label().isEmpty()) {
        notes << field.label();
    }
    QString value = field.value();
    if (field.date().isValid() && field.date().toString(Qt::ISODate) != value) {
        value += QLatin1String(" (") + field.date().toString(Qt::ISODate) + QLatin1Char(')');
    } else if (field.month() > 0 && field.day() > 0 && !field.hasYear()) {
        notes << i18nc("a date", "no year");
    }
    // In a person of several contacts, a value only some of them hold says which.
    if (contactUris.size() > 1 && field.contactUris().size() < contactUris.size()) {
        QStringList which;
        for (const QString &uri : field.contactUris()) {
            which << QString::number(contactUris.indexOf(uri) + 1);
        }
        notes << i18nc("the numbers of the contacts holding a value", "contact %1", which.join(QLatin1Char(',')));
    }
    QString line = fieldLabel(field.name());
    if (!notes.isEmpty()) {
        line += QLatin1String(" (") + notes.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    return terminalText(line) + QLatin1String(": ") + terminalText(value);
}
}

QJsonObject personToJson(const Session &session, const QModelIndex &person, bool allProperties)
{
    const QString personUri = person.data(PersonsModel::PersonUriRole).toString();
    const auto combined = person.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
    QJsonObject out = summary(personUri, combined);
    if (allProperties) {
        out.insert(QStringLiteral("properties"), properties(combined));
        out.insert(QStringLiteral("details"), session.model()->details(person).toJson());
    }
    QJsonArray contacts;
    const QStringList contactUris = session.contactUrisOf(personUri);
    for (const QString &uri : contactUris) {
        const auto contact = session.contact(uri);
        QJsonObject c = summary(uri, contact);
        if (allProperties) {
            c.insert(QStringLiteral("properties"), properties(contact));
            c.insert(QStringLiteral("details"), ContactDetails::fromContact(contact, uri).toJson());
        }
        contacts.append(c);
    }
    out.insert(QStringLiteral("contacts"), contacts);
    return out;
}

QString personToText(const Session &session, const QModelIndex &person, bool allProperties)
{
    const QJsonObject o = personToJson(session, person, allProperties);
    // Every value is escaped: a name must not be able to fake lines or drive the terminal.
    QString text = terminalText(o.value(QLatin1String("name")).toString());
    if (text.isEmpty()) {
        text = i18n("(no name)");
    }
    text += QLatin1String("  ") + terminalText(o.value(QLatin1String("uri")).toString()) + QLatin1Char('\n');
    const auto line = [&text](const QString &label, const QString &value) {
        if (!value.isEmpty()) {
            text += QLatin1String("    ") + label + QLatin1String(": ") + terminalText(value) + QLatin1Char('\n');
        }
    };
    QStringList emails;
    for (const QJsonValue &e : o.value(QLatin1String("emails")).toArray()) {
        emails << e.toString();
    }
    static const QString emailLabel = i18nc("a person's e-mail addresses", "e-mail");
    line(emailLabel, emails.join(QLatin1String(", ")));
    QStringList phones;
    for (const QJsonValue &p : o.value(QLatin1String("phoneNumbers")).toArray()) {
        phones << p.toString();
    }
    static const QString phoneLabel = i18nc("a person's phone numbers", "phone");
    line(phoneLabel, phones.join(QLatin1String(", ")));
    if (allProperties) {
        // Every field of every card, labelled; the e-mail and phone lines above only sum them up.
        const QStringList contactUris = session.contactUrisOf(o.value(QLatin1String("uri")).toString());
        for (const ContactField &field : session.model()->details(person).fields()) {
            text += QLatin1String("    ") + fieldLine(field, contactUris) + QLatin1Char('\n');
        }
    }
    int contactNumber = 0;
    const QJsonArray contacts = o.value(QLatin1String("contacts")).toArray();
    for (const QJsonValue &cv : contacts) {
        const QJsonObject c = cv.toObject();
        ++contactNumber;
        static const QString contactLabel = i18nc("one of a person's contacts, its URI follows", "contact");
        text += QLatin1String("    ") + contactLabel + QLatin1Char(' ')
            + (allProperties && contacts.size() > 1 ? QString::number(contactNumber) + QLatin1Char(' ') : QString())
            + terminalText(c.value(QLatin1String("uri")).toString()) + QLatin1Char('\n');
        if (allProperties) {
            const QJsonObject props = c.value(QLatin1String("properties")).toObject();
            for (auto it = props.begin(); it != props.end(); ++it) {
                QString value = it.value().toString();
                if (it.value().isArray()) {
                    QStringList items;
                    for (const QJsonValue &v : it.value().toArray()) {
                        items << v.toString();
                    }
                    value = items.join(QLatin1String(", "));
                }
                text += QLatin1String("        ") + it.key() + QLatin1String(": ") + terminalText(value) + QLatin1Char('\n');
            }
        }
    }
    return text;
}
