/*
 * Answers whether a search text finds a value, a contact or a model row. The constructor folds the
 * text once and, if it reads as a phone number, works out the digit strings to look for. A person
 * row of a PersonsModel is compared with the keys that PersonSearchKeys holds for it, while other
 * rows and bare contacts are read directly. Both ways try names and e-mail addresses first, then
 * phone numbers, then the fields of the card, so a change to the rule has to be made in both.
 */
#include "personsearch.h"

#include "../duplicates/phonekeys_p.h"
#include "contactdetails.h"
#include "personsearchkeys_p.h"
#include "personsmodel.h"

#include <QAbstractProxyModel>
#include <QHash>
#include <QPointer>
#include <QStringTokenizer>

using namespace Sorevan;

namespace
{
// Letters that carry their mark in the letter itself, so decomposing does
// not separate it; people type them without.
const QHash<char16_t, const char *> &undecomposedLetters()
{
    // Small letters are enough, because fold() has folded the case before it looks here: "Ł"
    // arrives as "ł" and leaves as "l".
    static const QHash<char16_t, const char *> letters {
        {u'ł', "l"},  {u'ø', "o"},  {u'đ', "d"},  {u'ð', "d"},  {u'ħ', "h"}, {u'ı', "i"}, {u'ŀ', "l"},
        {u'ß', "ss"}, {u'æ', "ae"}, {u'œ', "oe"}, {u'þ', "th"}, {u'ŧ', "t"}, {u'ƒ', "f"},
    };
    return letters;
}

/// A text that reads as a phone number: digits with the usual separators only.
bool looksLikePhoneNumber(const QString &text)
{
    // Three digits are the least that counts as a number, so "17" is searched as text only, while
    // "170 123" is searched both as text and as digits. A single letter anywhere rules the number
    // out.
    int digits = 0;
    for (const QChar c : text) {
        if (c.isDigit()) {
            ++digits;
        } else if (!QStringLiteral(" +-()./").contains(c)) {
            return false;
        }
    }
    return digits >= 3;
}

// Both sides of a comparison go through the same digit extraction as the kept keys, otherwise
// equal numbers could differ.
QString digitsOf(const QString &text)
{
    return PersonSearchKeys::digitsOf(text);
}

/// The row of the PersonsModel under any proxies that @p index shows, or an invalid index.
QModelIndex personsModelIndex(const QModelIndex &index)
{
    QModelIndex source = index;
    // The loop ends at the first model that is no proxy. An invalid index has no model, so it ends
    // the loop as well and comes out invalid.
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model())) {
        source = proxy->mapToSource(source);
    }
    return qobject_cast<const PersonsModel *>(source.model()) ? source : QModelIndex();
}

QStringList stringsOf(const QVariant &value)
{
    QStringList out;
    const QVariantList list = value.toList();
    for (const QVariant &v : list) {
        out << v.toString();
    }
    return out;
}
}

// The state behind a PersonSearch and its copies. What derives from the text is fixed at
// construction; the reader and the pointer to the kept keys serve all the rows of a search.
class Sorevan::PersonSearchPrivate
{
public:
    // The reader is built from the member and not from the parameter, which may be empty or in
    // small letters. This needs region to stay declared before reader, as members are initialised
    // in the order of their declaration.
    PersonSearchPrivate(const QString &text, const QString &region)
        : text(text)
        , folded(PersonSearch::fold(text.trimmed()))
        , region(region.isEmpty() ? PhoneKeys::defaultRegion() : region.toUpper())
        , reader(this->region)
    {
        if (looksLikePhoneNumber(text)) {
            // In Germany "0170 1234567" yields three forms: "01701234567", "1701234567" and
            // "491701234567". A number needs to hold just one of them.
            const QString d = digitsOf(text);
            digitForms << d;
            // A national number ("0170 ...") written internationally ("+49 170 ...") loses its trunk zero.
            if (d.startsWith(QLatin1Char('0')) && !d.startsWith(QLatin1String("00")) && d.size() > 4) {
                // So "0170 123" also looks for "170123", which "+49 170 1234567" holds. A leading
                // "00" is the international prefix and no trunk zero, and a text of up to four
                // digits such as "0170" keeps its zero.
                digitForms << d.mid(1);
            }
            const QString e164 = reader.e164(text);
            // An empty form must not get into the list, since every string contains the empty
            // string and each number would match.
            if (!e164.isEmpty()) {
                digitForms << digitsOf(e164);
            }
        }
    }

    QString e164(const QString &number) { return reader.e164(number); }

    /// The kept keys of @p model's persons, looked up once per model.
    PersonSearchKeys *keysOf(const PersonsModel *model)
    {
        // Only a change of model causes a new lookup. The keys belong to the model, and the
        // QPointer turns null when they are deleted with it.
        if (model != keysModel) {
            keysModel = model;
            keys = PersonSearchKeys::of(model);
        }
        return keys;
    }

    /// The rule of matchesContacts() over kept keys, in the same order: what costs more only when the rest did not match.
    bool matchesKeys(PersonSearchKeys *owner, PersonSearchKeys::Keys &keys, const QModelIndex &person) const
    {
        if (containsText(keys.texts)) {
            return true;
        }
        // The stored digits are tried first; the || leaves e164DigitsOf() uncalled when they
        // already hold a form, which saves parsing the person's numbers.
        if (!digitForms.isEmpty() && !keys.phoneDigits.isEmpty()
            && (containsAForm(keys.phoneDigits) || containsAForm(owner->e164DigitsOf(keys, region)))) {
            return true;
        }
        return containsText(owner->cardTextsOf(keys, person));
    }

    bool containsText(const QString &texts) const
    {
        // A match cannot run across two values unless the text holds the separator itself.
        if (!folded.contains(QChar(PersonSearchKeys::separator))) {
            return texts.contains(folded);
        }
        for (const QStringView value : QStringTokenizer(texts, QChar(PersonSearchKeys::separator))) {
            if (value.contains(folded)) {
                return true;
            }
        }
        return false;
    }

    // No form is empty, so an empty entry in the numbers, as left by a number without an E.164
    // form, matches nothing.
    bool containsAForm(const QStringList &numbers) const
    {
        for (const QString &digits : numbers) {
            for (const QString &form : digitForms) {
                if (digits.contains(form)) {
                    return true;
                }
            }
        }
        return false;
    }

    const QString text;
    // The trimmed text after fold(), so it may only be compared with text that was folded too.
    const QString folded;
    const QString region;
    QStringList digitForms; ///< digit strings to look for in numbers; empty when the text is no number
    PhoneKeys::Reader reader;
    const PersonsModel *keysModel = nullptr;
    QPointer<PersonSearchKeys> keys;
};

PersonSearch::PersonSearch(const QString &text, const QString &region)
    : d(std::make_shared<PersonSearchPrivate>(text, region))
{
}

// Copies share one private object, so a number reader or model keys obtained through one copy
// serve the others too.
PersonSearch::PersonSearch(const PersonSearch &other) = default;
PersonSearch &PersonSearch::operator=(const PersonSearch &other) = default;
PersonSearch::~PersonSearch() = default;

QString PersonSearch::text() const
{
    return d->text;
}

QString PersonSearch::region() const
{
    return d->region;
}

bool PersonSearch::isEmpty() const
{
    // A text of nothing but spaces counts as empty, and so does one of nothing but combining
    // marks, which fold() removes.
    return d->folded.isEmpty();
}

QString PersonSearch::fold(const QString &text)
{
    // Decomposing comes first, because it splits "ü" into "u" and a separate mark that the loop
    // can drop: "Müller" becomes "muller". Letters that do not split, such as "ø", go through the
    // table instead.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD).toCaseFolded();
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing) {
            continue;
        }
        const auto mapped = undecomposedLetters().constFind(c.unicode());
        if (mapped != undecomposedLetters().constEnd()) {
            folded += QLatin1String(mapped.value());
        } else {
            folded += c;
        }
    }
    return folded;
}

QString PersonSearch::phoneNumberKey(const QString &number, const QString &region)
{
    // An E.164 key starts with a plus sign and the fallback is bare digits, so a valid number and
    // an invalid one do not share a key. A text without digits gives an empty key.
    const QString e164 = PhoneKeys::e164(number, region.isEmpty() ? PhoneKeys::defaultRegion() : region.toUpper());
    return e164.isEmpty() ? digitsOf(number) : e164;
}

void PersonSearch::prepareKeys(const QAbstractItemModel *model)
{
    const QAbstractItemModel *source = model;
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source)) {
        source = proxy->sourceModel();
    }
    // The answer is null when no PersonsModel lies under the proxies or when the model lives in
    // another thread; nothing is prepared then.
    if (PersonSearchKeys *keys = PersonSearchKeys::of(qobject_cast<const PersonsModel *>(source))) {
        keys->prepareAll();
    }
}

bool PersonSearch::matchesText(const QString &value) const
{
    // An empty value never matches, not even for an empty search text, which every string would
    // otherwise contain.
    return !value.isEmpty() && fold(value).contains(d->folded);
}

bool PersonSearch::matchesPhoneNumber(const QString &number) const
{
    // Without digit forms the search text is no number, and no phone number can match it.
    if (d->digitForms.isEmpty()) {
        return false;
    }
    const QString digits = digitsOf(number);
    if (digits.isEmpty()) {
        return false;
    }
    for (const QString &form : std::as_const(d->digitForms)) {
        if (digits.contains(form)) {
            return true;
        }
    }
    // The number read as a number: "0170 1234567" is "+491701234567" in Germany.
    const QString e164 = digitsOf(d->e164(number));
    if (e164.isEmpty()) {
        return false;
    }
    // A search for "+49 170 1234567" looks for "491701234567". The digits "01701234567" do not
    // hold it, but the E.164 digits of the same number do.
    for (const QString &form : std::as_const(d->digitForms)) {
        if (e164.contains(form)) {
            return true;
        }
    }
    return false;
}

bool PersonSearch::matchesContact(const AbstractContact::Ptr &contact) const
{
    // Tested before the null check, so an empty text matches a null contact too.
    if (isEmpty()) {
        return true;
    }
    if (!contact) {
        return false;
    }
    if (matchesText(contact->customProperty(AbstractContact::NameProperty).toString())) {
        return true;
    }
    for (const QString &email : stringsOf(contact->customProperty(AbstractContact::AllEmailsProperty))) {
        if (matchesText(email)) {
            return true;
        }
    }
    const QStringList phones = stringsOf(contact->customProperty(AbstractContact::AllPhoneNumbersProperty));
    for (const QString &phone : phones) {
        if (matchesPhoneNumber(phone)) {
            return true;
        }
    }
    // The rest of the card, read only now.
    const ContactDetails details = ContactDetails::fromContact(contact, QString());
    for (const ContactField &field : details.fields()) {
        const QString name = field.name();
        // addCard() in personsearchkeys.cpp picks the same properties. If the two lists differ, a
        // contact and its person row give different answers for one text.
        const bool searched = name == QLatin1String("N") || name == QLatin1String("FN") || name == QLatin1String("NICKNAME")
            || name == QLatin1String("ADR") || name == QLatin1String("ORG");
        // The parts are also tried joined by spaces, so that a text with a space in it can run
        // from one part into the next.
        if (searched && (matchesText(field.value()) || matchesText(field.parts().join(QLatin1Char(' '))))) {
            return true;
        }
    }
    return false;
}

bool PersonSearch::matchesContacts(const AbstractContact::List &contacts) const
{
    if (isEmpty()) {
        return true;
    }
    // Each contact is judged alone. An empty list matches nothing unless the text is empty.
    for (const AbstractContact::Ptr &contact : contacts) {
        if (matchesContact(contact)) {
            return true;
        }
    }
    return false;
}

bool PersonSearch::matchesIndex(const QModelIndex &index) const
{
    if (isEmpty()) {
        return true;
    }
    if (!index.isValid()) {
        return false;
    }
    // A person of a persons model: its keys, derived once and kept until the model reports it changed.
    const QModelIndex person = personsModelIndex(index);
    // Only person rows have keys. A contact row below a person must answer for its own contact, so
    // it goes on to the direct reading.
    if (person.isValid() && !person.parent().isValid()) {
        // Null when called outside the model's thread; the row is then read directly below.
        if (PersonSearchKeys *keys = d->keysOf(static_cast<const PersonsModel *>(person.model()))) {
            return d->matchesKeys(keys, keys->keysOf(person), person);
        }
    }
    // The formatted name belongs to the row and is not among the values matchesContact() reads, so
    // it is checked here, as make() adds it to the kept keys.
    if (matchesText(index.data(PersonsModel::FormattedNameRole).toString())) {
        return true;
    }
    if (index.parent().isValid()) {
        return matchesContact(index.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>());
    }
    return matchesContacts(index.data(PersonsModel::ContactsVCardRole).value<AbstractContact::List>());
}
