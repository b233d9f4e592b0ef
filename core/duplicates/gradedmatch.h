#ifndef SOREVAN_GRADEDMATCH_H
#define SOREVAN_GRADEDMATCH_H

#include "lx6people_export.h"
#include "match.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace Sorevan
{
/**
 * A match of the evidence rule: the pair (in match), what made the rule
 * take the two persons for one (evidence), and how sure it is (strength).
 *
 * Strong matches are safe to merge without looking: they share a personal
 * e-mail address or a phone number, have compatible names, and nothing
 * speaks against them (such as phone numbers on both sides, none shared).
 * Everything else the rule suggests is for review: a name alone, a
 * transliterated name, weak evidence.
 */
class LX6PEOPLE_EXPORT GradedMatch
{
    Q_GADGET
public:
    enum Strength : int {
        Review = 0,
        Strong = 1,
    };
    Q_ENUM(Strength)

    /// One field that matched: which, the two values as written, and the
    /// normalised value they share.
    struct Evidence
    {
        Match::MatchReason reason = Match::NameMatch;
        /// As written on the person of match.lowerIndex.
        QString lowerValue;
        /// As written on the person of match.upperIndex.
        QString upperValue;
        /// The normalised form the two share ("+491701234567", "hans muller").
        QString normalized;

        bool operator==(const Evidence &other) const
        {
            return reason == other.reason && lowerValue == other.lowerValue && upperValue == other.upperValue
                && normalized == other.normalized;
        }
    };

    GradedMatch();
    GradedMatch(const Match &match, Strength strength, const QList<Evidence> &evidence);

    /// Weak reasons never make a match strong, and alone make no suggestion.
    static bool isWeak(Match::MatchReason reason);

    /// "Strong" or "Review", translated.
    static QString strengthText(Strength strength);

    /// One translated line per piece of evidence: the reason's text and the
    /// two values ("Phone number: +49 170 1234567 / 0170 1234567").
    QStringList evidenceTexts() const;

    bool operator==(const GradedMatch &other) const;
    bool operator!=(const GradedMatch &other) const { return !(*this == other); }

    /// The pair, with one reason per piece of evidence in the same order.
    Match match;
    Strength strength = Review;
    QList<Evidence> evidence;
};
}

Q_DECLARE_METATYPE(Sorevan::GradedMatch)

#endif
