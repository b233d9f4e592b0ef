/*
 * Builds the graded form of a match, compares it by value and turns its strength and evidence into
 * translated text. The wording of each reason is borrowed from Match, so both types name a reason
 * alike.
 */
#include "gradedmatch.h"

#include <vyi18n.h>

using namespace Sorevan;

GradedMatch::GradedMatch()
{
    static const int id = qRegisterMetaType<GradedMatch>("Sorevan::GradedMatch");
    Q_UNUSED(id)
}

// Evidence is stored as given, while Match may have swapped its indexes on construction; the
// caller has to order lowerValue and upperValue by the final match.
GradedMatch::GradedMatch(const Match &match, Strength strength, const QList<Evidence> &evidence)
    : GradedMatch()
{
    this->match = match;
    this->strength = strength;
    this->evidence = evidence;
}

bool GradedMatch::isWeak(Match::MatchReason reason)
{
    switch (reason) {
    case Match::TransliteratedNameMatch:
    case Match::PhoneDigitsMatch:
    case Match::SharedEmailMatch:
    case Match::SharedPhoneNumberMatch:
    case Match::NameWithoutMarksMatch:
        return true;
    // A reason not listed above counts as not weak.
    default:
        return false;
    }
}

QString GradedMatch::strengthText(Strength strength)
{
    return strength == Strong ? i18nc("duplicate strength", "Strong") : i18nc("duplicate strength", "Review");
}

QStringList GradedMatch::evidenceTexts() const
{
    QStringList texts;
    for (const Evidence &e : evidence) {
        // A throwaway Match with invalid indexes, built just for its reason text.
        const QStringList reason = Match({e.reason}, {}, {}).matchReasons();
        const QString values = e.lowerValue == e.upperValue
            ? e.lowerValue
            : i18nc("two values of one field: value on one person / value on the other", "%1 / %2", e.lowerValue, e.upperValue);
        texts.append(i18nc("merge reason: values", "%1: %2", reason.value(0), values));
    }
    return texts;
}

bool GradedMatch::operator==(const GradedMatch &other) const
{
    return match == other.match && strength == other.strength && evidence == other.evidence;
}
