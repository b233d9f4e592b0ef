#include "evidencesearch_p.h"

#include "emailkeys_p.h"
#include "namesimilarity_p.h"
#include "phonekeys_p.h"

#include <vcarddate.h>

#include <QVarLengthArray>
#include <QVariant>

#include <algorithm>

using namespace Sorevan;

namespace
{
struct Phone
{
    QString written;
    QByteArray tail;
    /// E.164 of a valid number; for one that is not valid, its digits read the same way (PhoneKeys::Reader::uncheckedKey).
    QString e164;
    bool parsed = false;
    bool valid = false;
    /// Whether its length is one its plan allows: -1 until asked.
    qint8 mayBeValid = -1;
    bool fixedLine = false;
};

struct Email
{
    QString written;
    QString normalized;
};

struct Person
{
    bool valid = false;
    QList<NameForm> names;
    /// The words of each name form (NameSimilarity::foldedWords), made when a pair first needs them.
    QList<QStringList> words;
    bool wordsMade = false;
    int birthYear = 0;
    int birthMonth = 0;
    int birthDay = 0;
    QString birthdayWritten;
    QList<Email> emails;
    QList<Phone> phones;
    // Hashes of the person's blocking keys.
    std::vector<quint64> keys;
};

// Pairs compare every address and number of one person with every one of
// the other: a card with thousands of them is no person's, and only its
// first ones count.
constexpr int MaxDetails = 100;

// Blocking keys are kept as 64-bit hashes, one seed per kind of key: a
// collision of two different keys (odds about 1 in 10^8 for a million keys)
// only makes one more candidate pair, which grading then turns down.
enum KeyKind : size_t {
    NameKey = 0x6e,
    EmailKey = 0x65,
    PhoneKey = 0x70,
    BirthdayKey = 0x62,
};

// The top two bits tell the kind, so a block knows what it is made of.
constexpr int KindShift = 62;

quint64 tagged(KeyKind kind, quint64 hash)
{
    const quint64 tag = kind == NameKey ? 1 : kind == EmailKey ? 2 : kind == PhoneKey ? 3 : 0;
    return (hash & ~(quint64(3) << KindShift)) | (tag << KindShift);
}

bool isNameKey(quint64 key)
{
    return (key >> KindShift) == 1;
}

quint64 keyHash(KeyKind kind, QByteArrayView bytes)
{
    return tagged(kind, quint64(qHash(bytes, size_t(kind))));
}

quint64 keyHash(KeyKind kind, QStringView text)
{
    return tagged(kind, quint64(qHash(text, size_t(kind))));
}

// How well two names agree, best first; the values order them.
enum NameAgreement {
    NoNameAgreement = 0,
    Transliterated,
    WithoutMarks,
    /// An initial or a given name alone that the card's own address spells out.
    CompletedByAddress,
    Nickname,
    Normalized,
    Exact,
};

QStringList stringsOf(const QVariant &value)
{
    QStringList out;
    if (!value.isValid()) {
        return out;
    }
    if (value.metaType().id() == QMetaType::QString) {
        out.append(value.toString());
        return out;
    }
    if (value.metaType().id() == QMetaType::QStringList) {
        return value.toStringList();
    }
    const QVariantList list = value.toList();
    if (list.isEmpty()) {
        const QString single = value.toString();
        if (!single.isEmpty()) {
            out.append(single);
        }
        return out;
    }
    for (const QVariant &item : list) {
        out.append(item.toString());
    }
    return out;
}

const QByteArray &orFolded(const QByteArray &key, const NameForm &form)
{
    return key.isEmpty() ? form.folded : key;
}
}

namespace
{
/// What the strength table reads of a graded pair.
struct PairFacts
{
    bool birthdaysDiffer = false;
    bool numbersDiffer = false;
    /// A personal e-mail address or mobile number is shared (not a landline, a role or a household's).
    bool sharesPersonalDetail = false;
    /// The names agree: the same, up to case, accents and order, through a nickname, or with "ue" for "ü".
    bool namesAgree = false;
    /// The same full birthday, the same name (up to case, accents and order) and any value shared.
    bool birthdayNameAndValue = false;
    /// The same full birthday and the same name (up to case, accents and order), nothing else needed.
    bool birthdayAndName = false;
    /// One of the two has no name, and they share a personal e-mail address and a personal number.
    bool detailsWithoutName = false;
};

/**
 * The strength rules, in the order they are tried: the first that applies
 * decides. A pair is strong only where independent personal evidence
 * agrees and nothing speaks against it. The cases behind each rule:
 */
// clang-format off
//
// | rule                     | strength | the cases behind it |
// |--------------------------|----------|---------------------|
// | birthdays differ         | review   | twins share a surname and a day; a father and son of one name differ in the year |
// | numbers differ           | review   | a father and his son of one name, each with his own mobile, sharing the landline; an old card beside a new one |
// | personal detail and name | strong   | one mobile number or personal address and the same name (case, accents, order, "Last, First", a nickname, "ue" for "ü", a typo, a second family name left out) |
// | birthday, name and value | strong   | the same full birthday and the same name beside any shared value (a family's landline) |
// | birthday and name        | strong   | the same name and the same full birthday: a father and his son of one name differ in the year, twins in the given name |
// | details without a name   | strong   | a card without a name (a number saved from a call, an address from a mail) with the other's personal e-mail address and mobile |
// | names differ             | review   | "A. Tomaszewski" / "Andrzej Tomaszewski" with one mobile: an initial may be another family member's; Vietnamese names that differ in their marks; a name in another script |
// | nothing personal shared  | review   | namesakes at one employer's info@; a family's landline and household address; a name alone |
//
// An initial or a given name alone agrees with the full name when the
// card's own personal e-mail address spells that name out ("J. Horvath"
// <jason.horvath@…> is Jason Horvath); a personal value is one that few
// persons of one name carry, whatever the source (a work mobile, a desk
// number, first.last@firm), while a switchboard number or info@ that many
// carry is weak. A name that is all two cards share is suggested only when
// at most three persons carry it, the words stand in one order, and nothing
// tells the two apart (each its own mobile, another birthday, and where
// three carry the name, each its own personal address).
//
// clang-format on
struct StrengthRule
{
    GradedMatch::Decision decision;
    GradedMatch::Strength strength;
    bool (*applies)(const PairFacts &facts);
};

const StrengthRule strengthRules[] = {
    {GradedMatch::BirthdaysDiffer, GradedMatch::Review,
     [](const PairFacts &f) {
         return f.birthdaysDiffer;
     }},
    {GradedMatch::NumbersDiffer, GradedMatch::Review,
     [](const PairFacts &f) {
         return f.numbersDiffer;
     }},
    {GradedMatch::PersonalDetailAndName, GradedMatch::Strong,
     [](const PairFacts &f) {
         return f.sharesPersonalDetail && f.namesAgree;
     }},
    {GradedMatch::BirthdayNameAndValue, GradedMatch::Strong,
     [](const PairFacts &f) {
         return f.birthdayNameAndValue;
     }},
    {GradedMatch::BirthdayAndName, GradedMatch::Strong,
     [](const PairFacts &f) {
         return f.birthdayAndName;
     }},
    {GradedMatch::DetailsWithoutName, GradedMatch::Strong,
     [](const PairFacts &f) {
         return f.detailsWithoutName;
     }},
    {GradedMatch::NamesDiffer, GradedMatch::Review,
     [](const PairFacts &f) {
         return f.sharesPersonalDetail;
     }},
    {GradedMatch::NothingPersonalShared, GradedMatch::Review,
     [](const PairFacts &) {
         return true;
     }},
};

const StrengthRule &decidingRule(const PairFacts &facts)
{
    for (const StrengthRule &rule : strengthRules) {
        if (rule.applies(facts)) {
            return rule;
        }
    }
    Q_UNREACHABLE();
    return strengthRules[std::size(strengthRules) - 1];
}
}

struct EvidenceSearch::Private
{
    Options options;
    NameKeyMaker names;
    std::unique_ptr<PhoneKeys::Reader> phoneReader;
    std::vector<Person> persons;
    // (key hash, person) for every key of every person; sorted by hash
    // (then person) before a search, so a block is a run of entries.
    std::vector<std::pair<quint64, int>> entries;
    bool sorted = true;
    std::function<bool(int, int)> excluded;
    QHash<quint64, bool> households;
    // The readable form of each folded name met in a pair: many persons share one.
    QHash<QString, QString> readables;

    void addKey(Person &person, int position, quint64 key)
    {
        if (std::find(person.keys.cbegin(), person.keys.cend(), key) != person.keys.cend()) {
            return;
        }
        person.keys.push_back(key);
        entries.emplace_back(key, position);
        sorted = false;
    }

    int limitOf(quint64 key) const { return isNameKey(key) ? options.nameBlockLimit : options.blockLimit; }

    void sort()
    {
        if (!sorted) {
            std::sort(entries.begin(), entries.end());
            sorted = true;
        }
    }

    /// The persons of the block of @p key, in ascending order.
    std::pair<const std::pair<quint64, int> *, const std::pair<quint64, int> *> block(quint64 key)
    {
        sort();
        const auto range = std::equal_range(entries.cbegin(), entries.cend(), key, KeyOrder());
        return {entries.data() + (range.first - entries.cbegin()), entries.data() + (range.second - entries.cbegin())};
    }

    struct KeyOrder
    {
        bool operator()(const std::pair<quint64, int> &a, quint64 b) const { return a.first < b; }
        bool operator()(quint64 a, const std::pair<quint64, int> &b) const { return a < b.first; }
    };

    void parse(Phone &phone)
    {
        if (!phone.parsed) {
            phone.parsed = true;
            phone.e164 = phoneReader->e164(phone.written, &phone.fixedLine);
            phone.valid = !phone.e164.isEmpty();
            if (!phone.valid) {
                phone.e164 = phoneReader->uncheckedKey(phone.written);
            }
        }
    }

    /**
     * Whether @p phone, when the other person lacks it, tells the two
     * apart: a valid number that may be a mobile. A landline is a
     * household's or a desk's beside one's mobile, and a number that is no
     * valid number (an extension, a typo) testifies to nothing. The length
     * is checked first: it rules out most such numbers without the costly
     * full read.
     */
    bool tellsApart(Phone &phone)
    {
        if (phone.tail.isEmpty()) {
            return false;
        }
        if (phone.mayBeValid < 0) {
            phone.mayBeValid = phoneReader->mayBeValid(phone.written) ? 1 : 0;
        }
        if (phone.mayBeValid == 0) {
            return false;
        }
        parse(phone);
        return phone.valid && !phone.fixedLine;
    }

    /// How many persons carry the name key @p key (its block's size).
    int carriersOfName(const QByteArray &key)
    {
        const auto [begin, end] = block(keyHash(NameKey, key));
        return int(end - begin);
    }

    /// Whether @p person has a personal e-mail address (neither a role's nor a household's).
    bool hasPersonalAddress(const Person &person)
    {
        return std::any_of(person.emails.cbegin(), person.emails.cend(), [this](const Email &e) {
            return !EmailKeys::isRoleAddress(e.normalized) && !isHouseholdAddress(e.normalized);
        });
    }

    /**
     * Whether the address or number behind @p key belongs to a household or
     * an office rather than to one human: many persons share it, or persons
     * of different names do (a family's landline, a family address).
     */
    static bool sameIdentity(const Person &a, const Person &b)
    {
        for (const NameForm &x : a.names) {
            for (const NameForm &y : b.names) {
                if (x.identity == y.identity) {
                    return true;
                }
            }
        }
        return false;
    }

    /// Whether @p carriers (persons sharing one address or number) are a household or an office.
    bool isHouseholdOf(const std::vector<int> &carriers) const
    {
        const int size = int(carriers.size());
        if (size >= options.sharedLimit) {
            return true;
        }
        if (size < 3) {
            // Two persons of different names may be one with a nickname or initials.
            return false;
        }
        const Person *first = nullptr;
        for (int position : carriers) {
            const Person &p = persons[position];
            if (p.names.isEmpty()) {
                continue;
            }
            if (!first) {
                first = &p;
            } else if (!sameIdentity(*first, p)) {
                return true;
            }
        }
        return false;
    }

    bool isHouseholdAddress(const QString &normalized)
    {
        const quint64 key = keyHash(EmailKey, normalized);
        const auto cached = households.constFind(key);
        if (cached != households.cend()) {
            return *cached;
        }
        const auto [begin, end] = block(key);
        std::vector<int> carriers;
        for (auto it = begin; it != end; ++it) {
            carriers.push_back(it->second);
        }
        const bool household = isHouseholdOf(carriers);
        households.insert(key, household);
        return household;
    }

    /// The same for a number: the persons whose numbers end alike and are the same number.
    bool isHouseholdNumber(const Phone &phone)
    {
        const quint64 key = keyHash(PhoneKey, QStringView(phone.e164));
        const auto cached = households.constFind(key);
        if (cached != households.cend()) {
            return *cached;
        }
        const auto [begin, end] = block(keyHash(PhoneKey, phone.tail));
        std::vector<int> carriers;
        if (end - begin > options.blockLimit) {
            // Too many to read each as a number: a switchboard or a fake.
            households.insert(key, true);
            return true;
        }
        for (auto it = begin; it != end; ++it) {
            for (Phone &other : persons[it->second].phones) {
                if (other.tail == phone.tail) {
                    parse(other);
                    if (other.e164 == phone.e164) {
                        carriers.push_back(it->second);
                        break;
                    }
                }
            }
        }
        const bool household = isHouseholdOf(carriers);
        households.insert(key, household);
        return household;
    }

    /// Grades a pair; unless @p everyFact, a pair that is not suggested is left as soon as that is clear.
    Pair grade(int a, int b, bool everyFact);

    const QList<QStringList> &wordsOf(Person &person)
    {
        if (!person.wordsMade) {
            person.wordsMade = true;
            for (const NameForm &form : std::as_const(person.names)) {
                person.words.append(NameSimilarity::foldedWords(form.written));
            }
        }
        return person.words;
    }
    /// Candidates packed by packPair(), in any order and repeated; graded once each.
    QList<Pair> gradeCandidates(std::vector<quint64> &candidates);
    /// Whether persons @p a and @p b share a value's key or a birthday's day (their names aside).
    bool mayBeMoreThanANameMany(int a, int b) const;

    /// Adds the forms that the person's own addresses complete (an initial, a given name alone) with their keys.
    void completeNames(Person &person, int position);
};

namespace
{
// "schroeder" and "schröder" (folded "schroder") alike, as addresses write them.
QString withoutUmlautLetters(QString text)
{
    text.replace(QLatin1String("ae"), QLatin1String("a"));
    text.replace(QLatin1String("oe"), QLatin1String("o"));
    text.replace(QLatin1String("ue"), QLatin1String("u"));
    return text;
}

/**
 * Whether the words @p a and @p b of two names stand in one order, read
 * round from any word ("Park Murphy Jeffrey" is "Jeffrey Park Murphy"
 * written family first), where a word the other lacks (an initial, a
 * nickname) may stand for any. "Jeffrey Park-Murphy" and "Jeffrey
 * Murphy-Park" are two names: the order of double family names is the
 * family's.
 */
bool inOneOrder(const QStringList &a, const QStringList &b)
{
    const qsizetype n = a.size();
    if (n != b.size() || n < 3) {
        return true;
    }
    for (qsizetype shift = 0; shift < n; ++shift) {
        bool fits = true;
        for (qsizetype i = 0; i < n && fits; ++i) {
            const QString &x = a.at(i);
            const QString &y = b.at((i + shift) % n);
            fits = x == y || (!b.contains(x) && !a.contains(y));
        }
        if (fits) {
            return true;
        }
    }
    return false;
}

/// Whether @p exact (words joined by blanks) is one word, or has a word of one letter: cheap, before the full look.
bool mayBeShortened(const QString &exact)
{
    qsizetype wordLength = 0;
    bool oneWord = true;
    for (QChar c : exact) {
        if (c == u' ') {
            if (wordLength == 1) {
                return true;
            }
            oneWord = false;
            wordLength = 0;
        } else {
            ++wordLength;
        }
    }
    return oneWord || wordLength == 1;
}

/// The letters of the local part of @p normalized (an address), folded as names are.
QString localLetters(const QString &normalized)
{
    const qsizetype at = normalized.indexOf(u'@');
    QString letters;
    letters.reserve(std::max<qsizetype>(at, 0));
    for (qsizetype i = 0; i < at; ++i) {
        const QChar c = normalized.at(i);
        if (c.isLetter()) {
            letters += c;
        }
    }
    return withoutUmlautLetters(NameSimilarity::foldedWords(letters).join(QString()));
}

/**
 * The words of the full name that @p address spells out for the name of
 * the folded words @p words, when that name is an initial and family
 * names ("j horvath" with "jason.horvath@…" or "horvath.jason@…") or a
 * given name alone ("aleksandra" with "aleksandra.urbanski@…"); empty
 * otherwise.
 */
QStringList completedByAddress(const QStringList &words, const QString &letters)
{
    constexpr qsizetype MinCompletion = 2;
    if (letters.isEmpty()) {
        return {};
    }
    if (words.size() == 1) {
        const QString given = withoutUmlautLetters(words.first());
        if (given.size() < MinCompletion) {
            return {};
        }
        if (letters.startsWith(given) && letters.size() - given.size() >= MinCompletion) {
            return {words.first(), letters.mid(given.size())};
        }
        if (letters.endsWith(given) && letters.size() - given.size() >= MinCompletion) {
            return {words.first(), letters.left(letters.size() - given.size())};
        }
        return {};
    }
    // Any one-letter word may be the initial ("A. O Brien" for "A. O'Brien"):
    // the rest, together, are the family names.
    for (qsizetype initial = 0; initial < words.size(); ++initial) {
        if (words.at(initial).size() != 1) {
            continue;
        }
        QString family;
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (i != initial) {
                family += withoutUmlautLetters(words.at(i));
            }
        }
        if (family.size() < MinCompletion) {
            continue;
        }
        QString given;
        if (letters.endsWith(family)) {
            given = letters.left(letters.size() - family.size());
        } else if (letters.startsWith(family)) {
            given = letters.mid(family.size());
        }
        if (given.size() >= MinCompletion && given.startsWith(words.at(initial))) {
            QStringList completed = words;
            completed[initial] = given;
            return completed;
        }
    }
    return {};
}
}

EvidenceSearch::EvidenceSearch(const Options &options)
    : d(new Private)
{
    d->options = options;
    if (d->options.phoneRegion.isEmpty()) {
        d->options.phoneRegion = PhoneKeys::defaultRegion();
    }
    d->phoneReader = std::make_unique<PhoneKeys::Reader>(d->options.phoneRegion);
}

EvidenceSearch::~EvidenceSearch() = default;

int EvidenceSearch::personCount() const
{
    return int(d->persons.size());
}

void EvidenceSearch::setExcludedPair(std::function<bool(int, int)> excluded)
{
    d->excluded = std::move(excluded);
}

void EvidenceSearch::addPerson(const AbstractContact::Ptr &contact)
{
    const int position = int(d->persons.size());
    d->persons.emplace_back();
    Person &person = d->persons.back();
    if (!contact) {
        return;
    }
    person.valid = true;

    const QString formatted = contact->customProperty(AbstractContact::NameProperty).toString();
    StructuredName structured;
    const QVariant vcard = contact->customProperty(AbstractContact::VCardProperty);
    if (vcard.isValid()) {
        structured = structuredNameFromVCard(vcard.toByteArray());
    }
    person.names = d->names.forms(formatted, structured);
    if (!structured.birthday.isEmpty()) {
        const VyContacts::VCardDate date(structured.birthday);
        if (date.month() > 0 && date.day() > 0) {
            person.birthYear = date.year();
            person.birthMonth = date.month();
            person.birthDay = date.day();
            person.birthdayWritten = structured.birthday;
        }
    }
    if (person.birthYear > 0) {
        // A full birthday brings together cards whose names another hand
        // wrote ("Saumel Nelson"); few share one, and a birthday alone suggests nothing.
        d->addKey(person, position,
                  keyHash(BirthdayKey, QByteArray::number(person.birthYear * 10000 + person.birthMonth * 100 + person.birthDay)));
    }
    for (const NameForm &form : std::as_const(person.names)) {
        d->addKey(person, position, keyHash(NameKey, form.folded));
        if (person.birthYear > 0) {
            // The same name and birthday is a small block even where the
            // name alone is too common to make pairs.
            d->addKey(
                person, position,
                keyHash(NameKey,
                        form.folded + '|' + QByteArray::number(person.birthYear * 10000 + person.birthMonth * 100 + person.birthDay)));
        }
        if (!form.nickname.isEmpty()) {
            d->addKey(person, position, keyHash(NameKey, form.nickname));
        }
        if (!form.transliterated.isEmpty()) {
            d->addKey(person, position, keyHash(NameKey, form.transliterated));
        }
        if (!form.identity.isEmpty()) {
            d->addKey(person, position, keyHash(NameKey, form.identity));
        }
    }

    QStringList emails = stringsOf(contact->customProperty(AbstractContact::AllEmailsProperty));
    emails += stringsOf(contact->customProperty(AbstractContact::EmailProperty));
    for (const QString &written : std::as_const(emails)) {
        if (person.emails.size() >= MaxDetails) {
            break;
        }
        const QString normalized = EmailKeys::normalized(written);
        if (normalized.isEmpty() || std::any_of(person.emails.cbegin(), person.emails.cend(), [&](const Email &e) {
                return e.normalized == normalized;
            })) {
            continue;
        }
        person.emails.append({written.trimmed(), normalized});
        d->addKey(person, position, keyHash(EmailKey, normalized));
    }
    d->completeNames(person, position);

    QStringList phones = stringsOf(contact->customProperty(AbstractContact::AllPhoneNumbersProperty));
    phones += stringsOf(contact->customProperty(AbstractContact::PhoneNumberProperty));
    for (const QString &written : std::as_const(phones)) {
        if (person.phones.size() >= MaxDetails) {
            break;
        }
        const QString trimmed = written.trimmed();
        if (trimmed.isEmpty() || std::any_of(person.phones.cbegin(), person.phones.cend(), [&](const Phone &p) {
                return p.written == trimmed;
            })) {
            continue;
        }
        const QByteArray tail = PhoneKeys::tail(trimmed);
        person.phones.append({trimmed, tail, QString()});
        if (!tail.isEmpty()) {
            d->addKey(person, position, keyHash(PhoneKey, tail));
        }
    }
}

namespace
{
bool isSuggestion(const EvidenceSearch::Pair &pair)
{
    return pair.worthALook && std::any_of(pair.evidence.cbegin(), pair.evidence.cend(), [](const GradedMatch::Evidence &e) {
               // Weak name evidence (a transliteration, a name without its
               // accents, a similar name beside a shared value) is still worth a
               // look; weak contact details and a birthday alone are not.
               return e.reason != Match::PhoneDigitsMatch && e.reason != Match::SharedEmailMatch
                   && e.reason != Match::SharedPhoneNumberMatch && e.reason != Match::BirthdayMatch;
           });
}
}

void EvidenceSearch::Private::completeNames(Person &person, int position)
{
    if (person.emails.isEmpty()) {
        return;
    }
    const qsizetype written = person.names.size();
    for (qsizetype f = 0; f < written; ++f) {
        if (person.names.at(f).fromNickname || !mayBeShortened(person.names.at(f).exact)) {
            continue;
        }
        const QStringList tokens = NameKeyMaker::tokens(person.names.at(f).written);
        const QStringList words = NameSimilarity::foldedWords(person.names.at(f).written);
        if (words.isEmpty() || words.size() > 4 || words.size() != tokens.size()) {
            continue;
        }
        for (const Email &e : std::as_const(person.emails)) {
            if (EmailKeys::isRoleAddress(e.normalized)) {
                continue;
            }
            QStringList completed = completedByAddress(words, localLetters(e.normalized));
            if (completed.isEmpty()) {
                continue;
            }
            // The words the card has stay as written ("O'Brien" keeps its
            // apostrophe), so that the form meets the other card's forms.
            for (qsizetype i = 0; i < tokens.size(); ++i) {
                if (completed.at(i) == words.at(i)) {
                    completed[i] = tokens.at(i);
                }
            }
            NameForm form = names.form(person.names.at(f).written, completed);
            if (form.folded.isEmpty()) {
                continue;
            }
            form.fromAddress = true;
            addKey(person, position, keyHash(NameKey, form.folded));
            if (!form.nickname.isEmpty()) {
                addKey(person, position, keyHash(NameKey, form.nickname));
            }
            person.names.append(form);
            break;
        }
    }
}

EvidenceSearch::Pair EvidenceSearch::Private::grade(int a, int b, bool everyFact)
{
    Pair pair;
    pair.lower = std::min(a, b);
    pair.upper = std::max(a, b);
    if (a == b || a < 0 || b < 0 || a >= int(persons.size()) || b >= int(persons.size())) {
        return pair;
    }
    Person &lower = persons[pair.lower];
    Person &upper = persons[pair.upper];
    if (!lower.valid || !upper.valid) {
        return pair;
    }

    // Names: the best agreement of any form of one with any form of the other.
    NameAgreement best = NoNameAgreement;
    GradedMatch::Evidence nameEvidence;
    NameForm *bestShown = nullptr;
    // The name key the two share: its block tells how many persons carry the name.
    QByteArray bestKey;
    qsizetype bestLower = -1;
    qsizetype bestUpper = -1;
    for (NameForm &l : lower.names) {
        for (NameForm &u : upper.names) {
            NameAgreement agreement = NoNameAgreement;
            NameForm *shown = &l;
            QByteArray key = l.folded;
            if (l.exact == u.exact) {
                agreement = Exact;
            } else if (l.folded == u.folded) {
                const bool marksDiffer = l.marked != u.marked;
                agreement = marksDiffer && (l.marksCarryMeaning || u.marksCarryMeaning) ? WithoutMarks : Normalized;
            } else if ((!l.nickname.isEmpty() || !u.nickname.isEmpty()) && orFolded(l.nickname, l) == orFolded(u.nickname, u)) {
                agreement = Nickname;
                key = orFolded(l.nickname, l);
            } else if ((!l.transliterated.isEmpty() || !u.transliterated.isEmpty())
                       && orFolded(l.transliterated, l) == orFolded(u.transliterated, u)) {
                agreement = Transliterated;
                shown = l.transliterated.isEmpty() ? &l : &u;
                key = orFolded(l.transliterated, l);
            } else if (l.identity == u.identity) {
                key = l.identity;
                // A nickname seen through the transliteration: in one script
                // ("Саша", "Александр") it is a nickname, across scripts it
                // stays a transliteration.
                const bool bothOtherScript = !l.transliterated.isEmpty() && !u.transliterated.isEmpty();
                agreement = bothOtherScript ? Nickname : Transliterated;
                shown = l.transliterated.isEmpty() ? &l : &u;
            }
            if ((l.fromNickname || u.fromNickname) && agreement > Nickname) {
                agreement = Nickname;
            }
            if ((l.fromAddress || u.fromAddress) && agreement >= Nickname) {
                agreement = CompletedByAddress;
                shown = l.fromAddress ? &l : &u;
            } else if (l.fromAddress || u.fromAddress) {
                agreement = NoNameAgreement;
            }
            if (agreement > best) {
                best = agreement;
                bestShown = shown;
                bestKey = key;
                bestLower = &l - lower.names.data();
                bestUpper = &u - upper.names.data();
                nameEvidence = {Match::NameMatch, l.written, u.written, QString()};
            }
        }
    }
    if (bestShown) {
        // One form meets many others in a block: its readable form is made once.
        if (bestShown->readable.isEmpty()) {
            auto known = readables.constFind(bestShown->marked);
            if (known == readables.cend()) {
                known = readables.insert(bestShown->marked, NameKeyMaker::readable(*bestShown));
            }
            bestShown->readable = *known;
        }
        nameEvidence.normalized = bestShown->readable;
    }
    switch (best) {
    case Exact:
        nameEvidence.reason = Match::NameMatch;
        break;
    case Normalized:
        nameEvidence.reason = Match::NormalizedNameMatch;
        break;
    case Nickname:
        nameEvidence.reason = Match::NicknameMatch;
        break;
    case WithoutMarks:
        nameEvidence.reason = Match::NameWithoutMarksMatch;
        break;
    case Transliterated:
        nameEvidence.reason = Match::TransliteratedNameMatch;
        break;
    case CompletedByAddress:
        nameEvidence.reason = Match::SimilarNameMatch;
        nameEvidence.normalized =
            NameSimilarity::kindName(bestShown->written.contains(u' ') ? NameSimilarity::Initial : NameSimilarity::GivenOnly)
            + QLatin1String(" in address");
        break;
    case NoNameAgreement:
        break;
    }
    if (best != NoNameAgreement) {
        pair.evidence.append(nameEvidence);
    }

    bool sharesPersonalDetail = false;
    bool sharesPersonalAddress = false;
    bool sharesPersonalNumber = false;
    for (const Email &l : std::as_const(lower.emails)) {
        for (const Email &u : std::as_const(upper.emails)) {
            if (l.normalized != u.normalized) {
                continue;
            }
            const bool weak = EmailKeys::isRoleAddress(l.normalized) || isHouseholdAddress(l.normalized);
            pair.evidence.append({weak ? Match::SharedEmailMatch : Match::EmailMatch, l.written, u.written, l.normalized});
            sharesPersonalAddress = sharesPersonalAddress || !weak;
        }
    }

    // Phone numbers: compared by their last digits first; only numbers that
    // end alike are parsed as numbers, once each.
    QVarLengthArray<bool, 16> lowerShared(lower.phones.size(), false);
    QVarLengthArray<bool, 16> upperShared(upper.phones.size(), false);
    QVarLengthArray<QString, 4> seen;
    for (int i = 0; i < lower.phones.size(); ++i) {
        Phone &l = lower.phones[i];
        bool &shared = lowerShared[i];
        for (int k = 0; k < upper.phones.size(); ++k) {
            Phone &u = upper.phones[k];
            if (l.tail.isEmpty() || l.tail != u.tail) {
                continue;
            }
            parse(l);
            parse(u);
            if (!l.e164.isEmpty() && l.e164 == u.e164) {
                shared = true;
                upperShared[k] = true;
                if (seen.contains(l.e164)) {
                    continue;
                }
                seen.append(l.e164);
                // A landline is a household's: it tells a father from his
                // son of one name no better than the name does.
                const bool weak = l.fixedLine || u.fixedLine || isHouseholdNumber(l);
                pair.evidence.append({weak ? Match::SharedPhoneNumberMatch : Match::PhoneNumberMatch, l.written, u.written, l.e164});
                sharesPersonalNumber = sharesPersonalNumber || !weak;
            } else if (!l.valid || !u.valid) {
                shared = true;
                upperShared[k] = true;
                const QString digits = QString::fromLatin1(l.tail);
                if (seen.contains(digits)) {
                    continue;
                }
                seen.append(digits);
                pair.evidence.append({Match::PhoneDigitsMatch, l.written, u.written, digits});
            }
        }
    }
    sharesPersonalDetail = sharesPersonalAddress || sharesPersonalNumber;
    // Each has a number the other lacks: a father and his son of one name
    // (who may share the landline), or an old card beside a new one; either
    // way, for a look before merging. Telling a mobile from a landline
    // takes a full read of the number, so this is asked only of pairs that
    // are suggested.
    const auto phonesConflict = [&]() {
        const auto hasOther = [this](QList<Phone> &phones, const QVarLengthArray<bool, 16> &shared) {
            for (int k = 0; k < phones.size(); ++k) {
                if (!shared.at(k) && tellsApart(phones[k])) {
                    return true;
                }
            }
            return false;
        };
        // Whether each has a number left over at all needs no reading.
        const auto hasUnshared = [](const QList<Phone> &phones, const QVarLengthArray<bool, 16> &shared) {
            for (int k = 0; k < phones.size(); ++k) {
                if (!shared.at(k) && !phones.at(k).tail.isEmpty()) {
                    return true;
                }
            }
            return false;
        };
        return hasUnshared(lower.phones, lowerShared) && hasUnshared(upper.phones, upperShared) && hasOther(lower.phones, lowerShared)
            && hasOther(upper.phones, upperShared);
    };

    // Name evidence, when there is any, comes first; the rest are shared values.
    const bool sharesDetail = pair.evidence.size() > (best != NoNameAgreement ? 1 : 0);

    // Birthdays: the same date supports, a different one speaks against.
    bool birthdaysDiffer = false;
    bool sameFullBirthday = false;
    bool birthdaySupports = false;
    if (lower.birthMonth > 0 && upper.birthMonth > 0) {
        const bool sameDay = lower.birthMonth == upper.birthMonth && lower.birthDay == upper.birthDay;
        const bool bothYears = lower.birthYear > 0 && upper.birthYear > 0;
        if (sameDay && (!bothYears || lower.birthYear == upper.birthYear)) {
            sameFullBirthday = bothYears;
            const QString normalized = bothYears
                ? QStringLiteral("%1-%2-%3")
                      .arg(lower.birthYear, 4, 10, QLatin1Char('0'))
                      .arg(lower.birthMonth, 2, 10, QLatin1Char('0'))
                      .arg(lower.birthDay, 2, 10, QLatin1Char('0'))
                : QStringLiteral("--%1-%2").arg(lower.birthMonth, 2, 10, QLatin1Char('0')).arg(lower.birthDay, 2, 10, QLatin1Char('0'));
            pair.evidence.append({Match::BirthdayMatch, lower.birthdayWritten, upper.birthdayWritten, normalized});
            birthdaySupports = true;
        } else if (!sameDay || bothYears) {
            birthdaysDiffer = true;
            pair.conflicts.append({Match::BirthdayMatch, lower.birthdayWritten, upper.birthdayWritten, QString()});
        }
    }

    // A similar name counts only beside a value the two share or the same
    // full birthday: alone it would pair half of every family.
    bool similarSpelling = false;
    if (best < Nickname && (sharesDetail || sameFullBirthday)) {
        NameSimilarity::Kind kind = NameSimilarity::None;
        GradedMatch::Evidence similar;
        for (int l = 0; l < lower.names.size() && kind == NameSimilarity::None; ++l) {
            for (int u = 0; u < upper.names.size() && kind == NameSimilarity::None; ++u) {
                kind = NameSimilarity::compare(wordsOf(lower).at(l), wordsOf(upper).at(u));
                if (kind != NameSimilarity::None) {
                    similar = {Match::SimilarNameMatch, lower.names.at(l).written, upper.names.at(u).written,
                               NameSimilarity::kindName(kind)};
                }
            }
        }
        if (kind != NameSimilarity::None && best == NoNameAgreement) {
            pair.evidence.prepend(similar);
            // The same name misspelled, spelled on a keyboard without umlauts,
            // or with a second family name left out agrees as well as a
            // nickname does; an initial or a given name alone could be
            // another member of the family's.
            similarSpelling = kind == NameSimilarity::Spelling || kind == NameSimilarity::Typo || kind == NameSimilarity::ExtraName;
        }
    }

    if (best != NoNameAgreement && !sharesDetail && !birthdaySupports) {
        // A name and nothing else: worth a look while few carry it and
        // nothing tells the two apart.
        // One person's home and work addresses on two cards are common;
        // among three or more namesakes, cards that each name an address
        // of their own are more often two of them.
        const int carriers = carriersOfName(bestKey);
        pair.worthALook = !birthdaysDiffer && carriers <= options.nameAloneLimit
            && inOneOrder(wordsOf(lower).at(bestLower), wordsOf(upper).at(bestUpper))
            && (carriers <= 2 || !(hasPersonalAddress(lower) && hasPersonalAddress(upper))) && !phonesConflict();
    }
    if (!everyFact && !isSuggestion(pair)) {
        return pair;
    }

    const bool nameless = lower.names.isEmpty() || upper.names.isEmpty();
    const PairFacts facts {birthdaysDiffer,
                           phonesConflict(),
                           sharesPersonalDetail,
                           best >= CompletedByAddress || similarSpelling,
                           sameFullBirthday && best >= Normalized && sharesDetail,
                           sameFullBirthday && best >= Normalized,
                           nameless && sharesPersonalAddress && sharesPersonalNumber};
    const StrengthRule &rule = decidingRule(facts);
    pair.strength = rule.strength;
    pair.decision = rule.decision;
    return pair;
}

namespace
{

// A candidate: the pair, and in the lowest bit whether a block other than
// a name's that many carry brought it (so sorting keeps one pair's entries together).
quint64 packPair(int lower, int upper, bool fromTellingBlock = true)
{
    return (((quint64(quint32(upper)) << 32) | quint32(lower)) << 1) | quint64(fromTellingBlock);
}
}

bool EvidenceSearch::Private::mayBeMoreThanANameMany(int a, int b) const
{
    const Person &x = persons[a];
    const Person &y = persons[b];
    if (x.birthMonth > 0 && x.birthMonth == y.birthMonth && x.birthDay == y.birthDay) {
        return true;
    }
    for (quint64 key : x.keys) {
        if (!isNameKey(key) && std::find(y.keys.cbegin(), y.keys.cend(), key) != y.keys.cend()) {
            return true;
        }
    }
    return false;
}

QList<EvidenceSearch::Pair> EvidenceSearch::Private::gradeCandidates(std::vector<quint64> &candidates)
{
    std::sort(candidates.begin(), candidates.end());
    QList<Pair> out;
    for (size_t i = 0; i < candidates.size();) {
        const quint64 packed = candidates[i] >> 1;
        bool fromTellingBlock = false;
        for (; i < candidates.size() && candidates[i] >> 1 == packed; ++i) {
            fromTellingBlock = fromTellingBlock || (candidates[i] & 1);
        }
        const int upper = int(packed >> 32);
        const int lower = int(packed & 0xffffffffu);
        // Only a name that more persons carry than a name alone may be
        // brought them: unless they share a value or a birthday, grading
        // would turn them down.
        if (!fromTellingBlock && !mayBeMoreThanANameMany(lower, upper)) {
            continue;
        }
        if (excluded && excluded(lower, upper)) {
            continue;
        }
        Pair pair = grade(lower, upper, false);
        if (isSuggestion(pair)) {
            out.append(std::move(pair));
        }
    }
    return out;
}

QList<EvidenceSearch::Pair> EvidenceSearch::findAll()
{
    d->sort();
    std::vector<quint64> candidates;
    const auto &entries = d->entries;
    for (size_t begin = 0; begin < entries.size();) {
        size_t end = begin + 1;
        while (end < entries.size() && entries[end].first == entries[begin].first) {
            ++end;
        }
        const size_t size = end - begin;
        if (size >= 2 && int(size) <= d->limitOf(entries[begin].first)) {
            const bool telling = !isNameKey(entries[begin].first) || int(size) <= d->options.nameAloneLimit;
            for (size_t i = begin + 1; i < end; ++i) {
                for (size_t j = begin; j < i; ++j) {
                    candidates.push_back(packPair(entries[j].second, entries[i].second, telling));
                }
            }
        }
        begin = end;
    }
    return d->gradeCandidates(candidates);
}

QList<EvidenceSearch::Pair> EvidenceSearch::findFor(int person)
{
    if (person < 0 || person >= int(d->persons.size())) {
        return {};
    }
    std::vector<quint64> candidates;
    const std::vector<quint64> keys = d->persons[person].keys;
    for (quint64 key : keys) {
        const auto [begin, end] = d->block(key);
        if (int(end - begin) > d->limitOf(key)) {
            continue;
        }
        for (auto it = begin; it != end; ++it) {
            if (it->second != person) {
                candidates.push_back(packPair(std::min(it->second, person), std::max(it->second, person)));
            }
        }
    }
    QList<Pair> pairs = d->gradeCandidates(candidates);
    std::sort(pairs.begin(), pairs.end(), [person](const Pair &a, const Pair &b) {
        const int otherA = a.lower == person ? a.upper : a.lower;
        const int otherB = b.lower == person ? b.upper : b.lower;
        return otherA < otherB;
    });
    return pairs;
}

EvidenceSearch::Pair EvidenceSearch::grade(int a, int b)
{
    return d->grade(a, b, true);
}
