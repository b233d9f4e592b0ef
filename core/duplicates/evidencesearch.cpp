#include "evidencesearch_p.h"

#include "emailkeys_p.h"
#include "phonekeys_p.h"

#include <QVariant>

#include <algorithm>

using namespace Sorevan;

namespace
{
struct Phone
{
    QString written;
    QByteArray tail;
    QString e164;
};

struct Email
{
    QString written;
    QString normalized;
};

struct Person
{
    bool valid = false;
    bool phonesParsed = false;
    QList<NameForm> names;
    QList<Email> emails;
    QList<Phone> phones;
    QList<QByteArray> keys;
};

// How well two names agree, best first; the values order them.
enum NameAgreement {
    NoNameAgreement = 0,
    Transliterated,
    WithoutMarks,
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

struct EvidenceSearch::Private
{
    Options options;
    NameKeyMaker names;
    std::vector<Person> persons;
    QHash<QByteArray, std::vector<int>> blocks;
    std::function<bool(int, int)> excluded;

    void addKey(Person &person, int position, QByteArray key)
    {
        if (key.size() <= 1 || person.keys.contains(key)) {
            return;
        }
        person.keys.append(key);
        blocks[key].push_back(position);
    }

    int blockSize(const QByteArray &key) const
    {
        const auto it = blocks.constFind(key);
        return it == blocks.cend() ? 0 : int(it->size());
    }

    void parsePhones(Person &person)
    {
        if (person.phonesParsed) {
            return;
        }
        person.phonesParsed = true;
        for (Phone &phone : person.phones) {
            phone.e164 = PhoneKeys::e164(phone.written, options.phoneRegion);
        }
    }

    Pair grade(int a, int b);
    QList<Pair> gradeCandidates(std::vector<quint64> &candidates);
};

EvidenceSearch::EvidenceSearch(const Options &options)
    : d(new Private)
{
    d->options = options;
    if (d->options.phoneRegion.isEmpty()) {
        d->options.phoneRegion = PhoneKeys::defaultRegion();
    }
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
    for (const NameForm &form : std::as_const(person.names)) {
        d->addKey(person, position, 'n' + form.folded);
        if (!form.nickname.isEmpty()) {
            d->addKey(person, position, 'n' + form.nickname);
        }
        if (!form.transliterated.isEmpty()) {
            d->addKey(person, position, 'n' + form.transliterated);
        }
    }

    QStringList emails = stringsOf(contact->customProperty(AbstractContact::AllEmailsProperty));
    emails += stringsOf(contact->customProperty(AbstractContact::EmailProperty));
    for (const QString &written : std::as_const(emails)) {
        const QString normalized = EmailKeys::normalized(written);
        if (normalized.isEmpty() || std::any_of(person.emails.cbegin(), person.emails.cend(), [&](const Email &e) {
                return e.normalized == normalized;
            })) {
            continue;
        }
        person.emails.append({written.trimmed(), normalized});
        d->addKey(person, position, 'e' + normalized.toUtf8());
    }

    QStringList phones = stringsOf(contact->customProperty(AbstractContact::AllPhoneNumbersProperty));
    phones += stringsOf(contact->customProperty(AbstractContact::PhoneNumberProperty));
    for (const QString &written : std::as_const(phones)) {
        const QString trimmed = written.trimmed();
        if (trimmed.isEmpty() || std::any_of(person.phones.cbegin(), person.phones.cend(), [&](const Phone &p) {
                return p.written == trimmed;
            })) {
            continue;
        }
        const QByteArray tail = PhoneKeys::tail(trimmed);
        person.phones.append({trimmed, tail, QString()});
        if (!tail.isEmpty()) {
            d->addKey(person, position, 'p' + tail);
        }
    }
}

EvidenceSearch::Pair EvidenceSearch::Private::grade(int a, int b)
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
    for (const NameForm &l : std::as_const(lower.names)) {
        for (const NameForm &u : std::as_const(upper.names)) {
            NameAgreement agreement = NoNameAgreement;
            QString normalized = l.readable;
            if (l.exact == u.exact) {
                agreement = Exact;
            } else if (l.folded == u.folded) {
                const bool marksDiffer = l.marked != u.marked;
                agreement = marksDiffer && (l.marksCarryMeaning || u.marksCarryMeaning) ? WithoutMarks : Normalized;
            } else if ((!l.nickname.isEmpty() || !u.nickname.isEmpty()) && orFolded(l.nickname, l) == orFolded(u.nickname, u)) {
                agreement = Nickname;
            } else if ((!l.transliterated.isEmpty() || !u.transliterated.isEmpty())
                       && orFolded(l.transliterated, l) == orFolded(u.transliterated, u)) {
                agreement = Transliterated;
                normalized = l.transliterated.isEmpty() ? l.readable : u.readable;
            }
            if (agreement > best) {
                best = agreement;
                nameEvidence = {Match::NameMatch, l.written, u.written, normalized};
            }
        }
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
    case NoNameAgreement:
        break;
    }
    if (best != NoNameAgreement) {
        pair.evidence.append(nameEvidence);
    }

    bool sharesPersonalDetail = false;
    for (const Email &l : std::as_const(lower.emails)) {
        for (const Email &u : std::as_const(upper.emails)) {
            if (l.normalized != u.normalized) {
                continue;
            }
            const bool weak = EmailKeys::isRoleAddress(l.normalized) || blockSize('e' + l.normalized.toUtf8()) >= options.sharedLimit;
            pair.evidence.append({weak ? Match::SharedEmailMatch : Match::EmailMatch, l.written, u.written, l.normalized});
            sharesPersonalDetail = sharesPersonalDetail || !weak;
        }
    }

    // Phone numbers: only now, for a pair, are they parsed as numbers.
    bool phonesConflict = false;
    if (!lower.phones.isEmpty() && !upper.phones.isEmpty()) {
        parsePhones(lower);
        parsePhones(upper);
        bool shareNumber = false;
        QList<QString> seen;
        for (const Phone &l : std::as_const(lower.phones)) {
            for (const Phone &u : std::as_const(upper.phones)) {
                if (!l.e164.isEmpty() && l.e164 == u.e164) {
                    shareNumber = true;
                    if (seen.contains(l.e164)) {
                        continue;
                    }
                    seen.append(l.e164);
                    const bool weak = blockSize('p' + l.tail) >= options.sharedLimit;
                    pair.evidence.append({weak ? Match::SharedPhoneNumberMatch : Match::PhoneNumberMatch, l.written, u.written, l.e164});
                    sharesPersonalDetail = sharesPersonalDetail || !weak;
                } else if (!l.tail.isEmpty() && l.tail == u.tail && (l.e164.isEmpty() || u.e164.isEmpty())) {
                    shareNumber = true;
                    const QString digits = QString::fromLatin1(l.tail);
                    if (seen.contains(digits)) {
                        continue;
                    }
                    seen.append(digits);
                    pair.evidence.append({Match::PhoneDigitsMatch, l.written, u.written, digits});
                }
            }
        }
        // Both have phone numbers and none in common: a father and his son
        // of one name, not one person with two cards.
        auto hasNumber = [](const Person &p) {
            return std::any_of(p.phones.cbegin(), p.phones.cend(), [](const Phone &phone) {
                return !phone.e164.isEmpty() || !phone.tail.isEmpty();
            });
        };
        phonesConflict = !shareNumber && hasNumber(lower) && hasNumber(upper);
    }

    const bool compatibleName = best >= Nickname;
    pair.strength = sharesPersonalDetail && compatibleName && !phonesConflict ? GradedMatch::Strong : GradedMatch::Review;
    return pair;
}

namespace
{
bool isSuggestion(const EvidenceSearch::Pair &pair)
{
    return std::any_of(pair.evidence.cbegin(), pair.evidence.cend(), [](const GradedMatch::Evidence &e) {
        // Weak name evidence (a transliteration, a name without its
        // accents) is still worth a look; weak contact details alone are not.
        return e.reason != Match::PhoneDigitsMatch && e.reason != Match::SharedEmailMatch && e.reason != Match::SharedPhoneNumberMatch;
    });
}

quint64 packPair(int lower, int upper)
{
    return (quint64(quint32(upper)) << 32) | quint32(lower);
}
}

QList<EvidenceSearch::Pair> EvidenceSearch::Private::gradeCandidates(std::vector<quint64> &candidates)
{
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    QList<Pair> out;
    for (quint64 packed : candidates) {
        const int upper = int(packed >> 32);
        const int lower = int(packed & 0xffffffffu);
        if (excluded && excluded(lower, upper)) {
            continue;
        }
        Pair pair = grade(lower, upper);
        if (isSuggestion(pair)) {
            out.append(std::move(pair));
        }
    }
    return out;
}

QList<EvidenceSearch::Pair> EvidenceSearch::findAll()
{
    std::vector<quint64> candidates;
    for (auto it = d->blocks.cbegin(); it != d->blocks.cend(); ++it) {
        const std::vector<int> &members = it.value();
        if (members.size() < 2 || int(members.size()) > d->options.blockLimit) {
            continue;
        }
        // Members were added in ascending order.
        for (size_t i = 1; i < members.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                candidates.push_back(packPair(members[j], members[i]));
            }
        }
    }
    return d->gradeCandidates(candidates);
}

QList<EvidenceSearch::Pair> EvidenceSearch::findFor(int person)
{
    if (person < 0 || person >= int(d->persons.size())) {
        return {};
    }
    std::vector<quint64> candidates;
    for (const QByteArray &key : std::as_const(d->persons[person].keys)) {
        const std::vector<int> &members = d->blocks.value(key);
        if (int(members.size()) > d->options.blockLimit) {
            continue;
        }
        for (int other : members) {
            if (other != person) {
                candidates.push_back(packPair(std::min(other, person), std::max(other, person)));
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
    return d->grade(a, b);
}
