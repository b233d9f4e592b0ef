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

    /**
     * The rule of the strength table that decided the strength, in the
     * table's order: the first that applies decides. (The table, with the
     * cases behind each rule, is in the evidence search and the README.)
     */
    enum Decision : int {
        /// Review: both have full birthdays, and they differ.
        BirthdaysDiffer = 0,
        /// Review: each has a phone number the other lacks (a father and his son, an old card and a new one).
        NumbersDiffer = 1,
        /// Strong: a personal e-mail address or mobile number shared, and names that agree.
        PersonalDetailAndName = 2,
        /// Strong: the same full birthday, the same name and a value shared (even a household's).
        BirthdayNameAndValue = 3,
        /// Review: names that do not agree (similar, transliterated, without their marks, or none).
        NamesDiffer = 4,
        /// Review: nothing personal is shared (a landline, a household or role address, the name alone).
        NothingPersonalShared = 5,
        /// Strong: the same name and the same full birthday, nothing against them.
        BirthdayAndName = 6,
        /// Strong: a card without a name shares a personal e-mail address and a personal number with the other.
        DetailsWithoutName = 7,
    };
    Q_ENUM(Decision)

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

    /**
     * Why the pair is suggested and, for review, why it is not strong, in
     * words a person reads (translated): "same mobile number +49 170 … /
     * 0170 …; names differ: 'A. Tomaszewski' / 'Andrzej Tomaszewski'
     * (initial) — not strong: the names do not agree".
     */
    QString explanation() const;

    /// The words of explanation() for what is shared, one item per piece of evidence and conflict.
    QStringList explanationItems() const;

    /// Why the strength is what it is, in words (translated).
    static QString decisionText(Decision decision);

    bool operator==(const GradedMatch &other) const;
    bool operator!=(const GradedMatch &other) const { return !(*this == other); }

    /// The pair, with one reason per piece of evidence in the same order.
    Match match;
    Strength strength = Review;
    QList<Evidence> evidence;
    /// What speaks against the pair: fields whose values differ where they should not (birthdays).
    QList<Evidence> conflicts;
    Decision decision = NothingPersonalShared;
};
}

Q_DECLARE_METATYPE(Sorevan::GradedMatch)

#endif
