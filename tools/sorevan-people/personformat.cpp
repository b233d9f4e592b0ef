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
        {QStringLiteral("FN"), QStringLiteral("formatted name")},
        {QStringLiteral("N"), QStringLiteral("name")},
        {QStringLiteral("NICKNAME"), QStringLiteral("nickname")},
        {QStringLiteral("BDAY"), QStringLiteral("birthday")},
        {QStringLiteral("ANNIVERSARY"), QStringLiteral("anniversary")},
        {QStringLiteral("DEATHDATE"), QStringLiteral("date of death")},
        {QStringLiteral("GENDER"), QStringLiteral("gender")},
        {QStringLiteral("ADR"), QStringLiteral("address")},
        {QStringLiteral("LABEL"), QStringLiteral("address label")},
        {QStringLiteral("TEL"), QStringLiteral("phone")},
        {QStringLiteral("EMAIL"), QStringLiteral("e-mail")},
        {QStringLiteral("IMPP"), QStringLiteral("chat")},
        {QStringLiteral("LANG"), QStringLiteral("language")},
        {QStringLiteral("TZ"), QStringLiteral("time zone")},
        {QStringLiteral("GEO"), QStringLiteral("location")},
        {QStringLiteral("TITLE"), QStringLiteral("title")},
        {QStringLiteral("ROLE"), QStringLiteral("role")},
        {QStringLiteral("ORG"), QStringLiteral("organization")},
        {QStringLiteral("LOGO"), QStringLiteral("logo")},
        {QStringLiteral("RELATED"), QStringLiteral("related")},
        {QStringLiteral("CATEGORIES"), QStringLiteral("categories")},
        {QStringLiteral("NOTE"), QStringLiteral("note")},
        {QStringLiteral("URL"), QStringLiteral("web site")},
        {QStringLiteral("KIND"), QStringLiteral("kind")},
        {QStringLiteral("MEMBER"), QStringLiteral("member")},
        {QStringLiteral("UID"), QStringLiteral("uid")},
        {QStringLiteral("REV"), QStringLiteral("revised")},
        {QStringLiteral("SOURCE"), QStringLiteral("source")},
        {QStringLiteral("KEY"), QStringLiteral("key")},
        {QStringLiteral("SOUND"), QStringLiteral("sound")},
        {QStringLiteral("X-ABDATE"), QStringLiteral("date")},
    };
    return labels.value(name, name);
}

// "birthday (no year): --1210", "phone (cell, preferred, Mobile): +44 ..."
QString fieldLine(const ContactField &field, const QStringList &contactUris)
{
    QStringList notes = field.types();
    if (field.preferred()) {
        notes << QStringLiteral("preferred");
    }
    if (!field.label().isEmpty()) {
        notes << field.label();
    }
    QString value = field.value();
    if (field.date().isValid() && field.date().toString(Qt::ISODate) != value) {
        value += QLatin1String(" (") + field.date().toString(Qt::ISODate) + QLatin1Char(')');
    } else if (field.month() > 0 && field.day() > 0 && !field.hasYear()) {
        notes << QStringLiteral("no year");
    }
    // In a person of several contacts, a value only some of them hold says which.
    if (contactUris.size() > 1 && field.contactUris().size() < contactUris.size()) {
        QStringList which;
        for (const QString &uri : field.contactUris()) {
            which << QString::number(contactUris.indexOf(uri) + 1);
        }
        notes << QStringLiteral("contact ") + which.join(QLatin1Char(','));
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
        text = QStringLiteral("(no name)");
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
    line(QStringLiteral("e-mail"), emails.join(QLatin1String(", ")));
    QStringList phones;
    for (const QJsonValue &p : o.value(QLatin1String("phoneNumbers")).toArray()) {
        phones << p.toString();
    }
    line(QStringLiteral("phone"), phones.join(QLatin1String(", ")));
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
        text += QLatin1String("    contact ")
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
