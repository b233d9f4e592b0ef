/*
 * Holds a duplicate pair with its grade and words it for the user. No grading happens here:
 * strength and evidence come in through the constructor, while conflicts and decision are public
 * fields to be set afterwards. The texts build on each other: explanationItems() words the
 * evidence and then the conflicts, and explanation() joins these and, for a match that is not
 * strong, adds decisionText(). evidenceTexts() is a separate, shorter form that takes its labels
 * from Match::matchReasons(). Nothing is cached, so each call reflects the fields as they stand.
 */
#include "gradedmatch.h"

#include <vyi18n.h>

using namespace Sorevan;

GradedMatch::GradedMatch()
{
    // A function-local static is initialised once, so later constructions skip the registration.
    static const int id = qRegisterMetaType<GradedMatch>("Sorevan::GradedMatch");
    Q_UNUSED(id)
}

// Delegates so that the type is registered on this path too. A delegating constructor cannot
// initialise members itself, hence the assignments in the body. conflicts stays empty and decision
// stays NothingPersonalShared until the caller sets them.
GradedMatch::GradedMatch(const Match &match, Strength strength, const QList<Evidence> &evidence)
    : GradedMatch()
{
    this->match = match;
    this->strength = strength;
    this->evidence = evidence;
}

// Keep this list in step with MatchReason: a new reason that is not added here falls to the
// default and counts as not weak.
bool GradedMatch::isWeak(Match::MatchReason reason)
{
    switch (reason) {
    case Match::TransliteratedNameMatch:
    case Match::PhoneDigitsMatch:
    case Match::SharedEmailMatch:
    case Match::SharedPhoneNumberMatch:
    case Match::NameWithoutMarksMatch:
    case Match::SimilarNameMatch:
        return true;
    default:
        return false;
    }
}

QString GradedMatch::strengthText(Strength strength)
{
    // Any value other than Strong reads as "Review".
    return strength == Strong ? i18nc("duplicate strength", "Strong") : i18nc("duplicate strength", "Review");
}

QStringList GradedMatch::evidenceTexts() const
{
    QStringList texts;
    for (const Evidence &e : evidence) {
        // A throwaway Match with two invalid indexes, made only to get the translated label of
        // this one reason.
        const QStringList reason = Match({e.reason}, {}, {}).matchReasons();
        // The comparison is exact, so "0170 1234567" and "+49 170 1234567" are both shown although
        // they are one number.
        const QString values = e.lowerValue == e.upperValue
            ? e.lowerValue
            : i18nc("two values of one field: value on one person / value on the other", "%1 / %2", e.lowerValue, e.upperValue);
        // matchReasons() adds nothing for a value outside the enumerators; value(0) then gives an
        // empty label where first() would fail on the empty list.
        texts.append(i18nc("merge reason: values", "%1: %2", reason.value(0), values));
    }
    return texts;
}

bool GradedMatch::operator==(const GradedMatch &other) const
{
    // conflicts and decision count too, as they change what explanation() says: the same pair with
    // the same evidence is unequal once its decision differs.
    return match == other.match && strength == other.strength && evidence == other.evidence && conflicts == other.conflicts
        && decision == other.decision;
}

namespace
{
// Quotes the values only when there are two, to show where each ends; a single value is returned
// bare.
QString bothValues(const GradedMatch::Evidence &e)
{
    return e.lowerValue == e.upperValue
        ? e.lowerValue
        : i18nc("two values of one field: value on one person / value on the other", "'%1' / '%2'", e.lowerValue, e.upperValue);
}

// The kinds are fixed keys matched letter for letter, so they must stay the same as those written
// into Evidence::normalized; only the returned text is translated.
QString similarityText(const QString &kind)
{
    if (kind == QLatin1String("initial")) {
        return i18nc("how two names differ", "initial");
    }
    if (kind == QLatin1String("typo")) {
        return i18nc("how two names differ", "a letter or two");
    }
    if (kind == QLatin1String("given name only")) {
        return i18nc("how two names differ", "given name only");
    }
    if (kind == QLatin1String("extra name")) {
        return i18nc("how two names differ", "one name more");
    }
    if (kind == QLatin1String("umlaut spelling")) {
        return i18nc("how two names differ", "umlauts spelled out");
    }
    if (kind == QLatin1String("initial in address")) {
        return i18nc("how two names differ", "initial, its e-mail address spells the name out");
    }
    if (kind == QLatin1String("given name only in address")) {
        return i18nc("how two names differ", "given name only, its e-mail address spells the name out");
    }
    // An unknown kind is shown as it is, untranslated, rather than dropped.
    return kind;
}

QString evidenceItem(const GradedMatch::Evidence &e)
{
    switch (e.reason) {
    case Match::NameMatch:
        // Only the lower value is shown, since this reason stands for equal names; the quotes are
        // in the text because bothValues() is not used.
        return i18nc("duplicate evidence", "same name '%1'", e.lowerValue);
    case Match::NormalizedNameMatch:
        return i18nc("duplicate evidence", "same name up to case, accents or order: %1", bothValues(e));
    case Match::NicknameMatch:
        return i18nc("duplicate evidence", "names agree through a nickname: %1", bothValues(e));
    case Match::TransliteratedNameMatch:
        return i18nc("duplicate evidence", "same name in another script: %1", bothValues(e));
    case Match::NameWithoutMarksMatch:
        return i18nc("duplicate evidence", "names differ only in their accents: %1", bothValues(e));
    case Match::SimilarNameMatch:
        // For this reason normalized holds the kind of difference, not a shared form. With
        // "initial" the item reads: names differ: 'A. Berg' / 'Anna Berg' (initial).
        return i18nc("duplicate evidence: names, how they differ", "names differ: %1 (%2)", bothValues(e), similarityText(e.normalized));
    case Match::EmailMatch:
        return i18nc("duplicate evidence", "same personal e-mail address %1", bothValues(e));
    case Match::SharedEmailMatch:
        return i18nc("duplicate evidence", "same role or household e-mail address %1", bothValues(e));
    case Match::PhoneNumberMatch:
        return i18nc("duplicate evidence", "same mobile number %1", bothValues(e));
    case Match::SharedPhoneNumberMatch:
        return i18nc("duplicate evidence", "same landline or shared number %1", bothValues(e));
    case Match::PhoneDigitsMatch:
        return i18nc("duplicate evidence", "phone numbers ending in the same digits %1", bothValues(e));
    case Match::BirthdayMatch:
        return i18nc("duplicate evidence", "same birthday %1", bothValues(e));
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new reason lacks a text.
    return bothValues(e);
}
}

QStringList GradedMatch::explanationItems() const
{
    QStringList items;
    for (const Evidence &e : evidence) {
        items.append(evidenceItem(e));
    }
    // Conflicts come after all the evidence, so the joined sentence first says what agrees and
    // then what speaks against the pair.
    for (const Evidence &c : conflicts) {
        if (c.reason == Match::BirthdayMatch) {
            items.append(i18nc("duplicate evidence against", "birthdays differ: %1", bothValues(c)));
        } else {
            items.append(
                i18nc("duplicate evidence against", "%1 differ: %2", Match({c.reason}, {}, {}).matchReasons().value(0), bothValues(c)));
        }
    }
    return items;
}

// The texts are clauses without a capital or full stop, because explanation() puts them after a
// colon. A value outside the enumerators gives a null string.
QString GradedMatch::decisionText(Decision decision)
{
    switch (decision) {
    case BirthdaysDiffer:
        return i18nc("why a duplicate is not strong", "their birthdays differ");
    case NumbersDiffer:
        return i18nc("why a duplicate is not strong", "each has a phone number the other lacks");
    case PersonalDetailAndName:
        return i18nc("why a duplicate is strong", "a personal address or number and the name agree");
    case BirthdayNameAndValue:
        return i18nc("why a duplicate is strong", "the name, the birthday and a shared value agree");
    case NamesDiffer:
        return i18nc("why a duplicate is not strong", "the names do not agree");
    case NothingPersonalShared:
        return i18nc("why a duplicate is not strong", "nothing personal is shared");
    case BirthdayAndName:
        return i18nc("why a duplicate is strong", "the name and the full birthday agree");
    case DetailsWithoutName:
        return i18nc("why a duplicate is strong", "a card without a name has the other's personal address and number");
    }
    return QString();
}

QString GradedMatch::explanation() const
{
    const QString items = explanationItems().join(i18nc("separator of duplicate evidence", "; "));
    // A strong match needs no justification, so its decision is left out here; decisionText() must
    // be called directly to get it.
    if (strength == Strong) {
        return items;
    }
    // strength and decision are stored separately, so they must be set to agree. One shared
    // landline 030 1234 with the default decision gives "same landline or shared number 030 1234 —
    // not strong: nothing personal is shared".
    return i18nc("duplicate evidence — why it is not strong", "%1 — not strong: %2", items, decisionText(decision));
}
