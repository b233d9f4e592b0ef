#include "personcard.h"

#include <personsearch.h>

#include <QHash>
#include <QSet>

namespace
{
// Properties that a vCard holds at most once.
bool isSingle(const QByteArray &name)
{
    static const QSet<QByteArray> single {"FN",     "N",    "UID",         "REV",   "PRODID", "VERSION", "BDAY", "ANNIVERSARY",
                                          "GENDER", "KIND", "SORT-STRING", "CLASS", "TZ",     "GEO",     "NAME", "PROFILE"};
    return single.contains(name);
}

/// What makes two properties of one name the same for a reader: the address, the digits, the value.
QString identity(const VyContacts::VCardProperty &property)
{
    const QByteArray name = property.name();
    if (property.isBinary()) {
        return QString::fromLatin1(name + ':' + property.binaryValue().toBase64());
    }
    QString value = property.text().trimmed();
    if (name.startsWith("X-AB") && !property.group().isEmpty()) {
        // A label says what the property of its group is: it is as new as its group.
        return QString::fromLatin1(property.group().toLower() + '.' + name + ':') + value;
    }
    if (name == "EMAIL") {
        value = value.toCaseFolded();
    } else if (name == "TEL") {
        // As a number: "01605551234" and "+49 160 5551234" are one in Germany.
        if (value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
            value = value.mid(4);
        }
        const QString key = Sorevan::PersonSearch::phoneNumberKey(value);
        if (!key.isEmpty()) {
            value = key;
        }
    }
    return QString::fromLatin1(name) + QLatin1Char(':') + value;
}
}

VyContacts::Addressee mergedCard(const VyContacts::Addressee::List &cards)
{
    if (cards.isEmpty()) {
        return VyContacts::Addressee();
    }
    // The first card's own repeats go too: a phone writes one number twice, a program a second FN.
    VyContacts::Addressee merged = cards.first();
    QSet<QByteArray> names;
    QSet<QString> held;
    const auto isNew = [&](const VyContacts::VCardProperty &property) {
        if (isSingle(property.name()) && names.contains(property.name())) {
            return false;
        }
        const QString id = identity(property);
        if (held.contains(id)) {
            return false;
        }
        names.insert(property.name());
        held.insert(id);
        return true;
    };
    VyContacts::VCardProperty::List first = merged.properties();
    first.removeIf([&](const VyContacts::VCardProperty &property) {
        return !isNew(property);
    });
    merged.setProperties(first);
    // Groups ("item1.EMAIL" with its "item1.X-ABLabel") belong to one
    // card: those of each later card get names of their own, so that two
    // contacts' item1 do not become one group of the merged card.
    QSet<QByteArray> groupsUsed;
    for (const VyContacts::VCardProperty &property : std::as_const(first)) {
        groupsUsed.insert(property.group().toLower());
    }
    int nextGroup = 1;
    for (qsizetype i = 1; i < cards.size(); ++i) {
        QHash<QByteArray, QByteArray> renamed;
        VyContacts::VCardProperty::List properties = cards.at(i).properties();
        for (VyContacts::VCardProperty &property : properties) {
            const QByteArray group = property.group().toLower();
            if (group.isEmpty()) {
                continue;
            }
            auto it = renamed.find(group);
            if (it == renamed.end()) {
                QByteArray fresh;
                do {
                    fresh = "item" + QByteArray::number(nextGroup++);
                } while (groupsUsed.contains(fresh));
                groupsUsed.insert(fresh);
                it = renamed.insert(group, fresh);
            }
            property.setGroup(it.value());
        }
        for (const VyContacts::VCardProperty &property : std::as_const(properties)) {
            if (isNew(property)) {
                merged.insertProperty(property);
            }
        }
        if (merged.photo().isEmpty() && !cards.at(i).photo().isEmpty()) {
            merged.setPhoto(cards.at(i).photo());
        }
    }
    return merged;
}
