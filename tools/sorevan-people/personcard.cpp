/*
 * Folds a list of cards into a copy of the first one. Two sets steer this: the property names seen
 * so far, which decide about properties a card has once, and the identity strings seen so far,
 * which decide about repeats. Both grow with each property added, so the order of the cards sets
 * which value wins.
 */
#include "personcard.h"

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
    if (name == "EMAIL") {
        value = value.toCaseFolded();
    } else if (name == "TEL") {
        QString digits;
        for (const QChar c : std::as_const(value)) {
            if (c.isDigit() || c == QLatin1Char('+')) {
                digits += c;
            }
        }
        // A TEL value without digits keeps its text, as otherwise all such values would share one
        // key. "+49 170-12" becomes "+4917012", which still differs from "017012".
        if (!digits.isEmpty()) {
            value = digits;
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
    VyContacts::Addressee merged = cards.first();
    QSet<QByteArray> names;
    QSet<QString> held;
    const VyContacts::VCardProperty::List first = merged.properties();
    for (const VyContacts::VCardProperty &property : first) {
        names.insert(property.name());
        held.insert(identity(property));
    }
    for (qsizetype i = 1; i < cards.size(); ++i) {
        const VyContacts::VCardProperty::List properties = cards.at(i).properties();
        for (const VyContacts::VCardProperty &property : properties) {
            // A BDAY missing from the first card is taken from the second; its name is then in the
            // set, so the third card's is skipped.
            if (isSingle(property.name()) && names.contains(property.name())) {
                continue;
            }
            const QString id = identity(property);
            if (held.contains(id)) {
                continue;
            }
            merged.insertProperty(property);
            names.insert(property.name());
            held.insert(id);
        }
        if (merged.photo().isEmpty() && !cards.at(i).photo().isEmpty()) {
            merged.setPhoto(cards.at(i).photo());
        }
    }
    return merged;
}
