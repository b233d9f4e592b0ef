#ifndef SOREVAN_MATCH_H
#define SOREVAN_MATCH_H

#include "lx6people_export.h"

#include <abstractcontact.h>

#include <QList>
#include <QMetaType>
#include <QPersistentModelIndex>
#include <QStringList>

namespace Sorevan
{
/**
 * Two rows of a persons model that the duplicate rule takes for one human
 * being, with the reasons why.
 *
 * lowerIndex is always the lesser of the two indexes (for top-level rows,
 * the smaller row number), whatever order the constructor got them in.
 * A Match travels in QVariants as the meta-type "Sorevan::Match", with
 * operator== and operator< as its equality and ordering.
 */
class LX6PEOPLE_EXPORT Match
{
    Q_GADGET
public:
    // A fixed underlying type keeps values outside the enumerators well-defined.
    enum MatchReason : int {
        NameMatch = 0,
        EmailMatch = 1,
        // The reasons below come from the evidence rule (GradedMatch): the
        // rule of matchAt() gives only NameMatch.
        /// the same phone number, compared as a number (E.164)
        PhoneNumberMatch = 2,
        /// the same name once nicknames are replaced by full names ("Bill" and "William")
        NicknameMatch = 3,
        /// the same name up to case, accents, token order and "Last, First"
        NormalizedNameMatch = 4,
        /// the same name once both are written in Latin letters (weak)
        TransliteratedNameMatch = 5,
        /// phone numbers that end in the same digits but could not be compared as numbers (weak)
        PhoneDigitsMatch = 6,
        /// a role address (info@, admin@) or one that many persons share (weak)
        SharedEmailMatch = 7,
        /// a phone number that many persons share, such as a switchboard (weak)
        SharedPhoneNumberMatch = 8,
        /// the same name only once accents are removed, in a script where they tell names apart (weak)
        NameWithoutMarksMatch = 9,
        /// a similar name (an initial, a typo, the given name alone, one name more, "ue" for "ü"),
        /// evidence only beside a shared value (weak)
        SimilarNameMatch = 10,
        /// the same birthday (the full date, or day and month where one card has no year)
        BirthdayMatch = 11,
    };
    Q_ENUM(MatchReason)

    /// No reasons, two invalid indexes.
    Match();
    /// The pair @p a, @p b in either order, with @p reasons.
    Match(const QList<MatchReason> &reasons, const QPersistentModelIndex &a, const QPersistentModelIndex &b);

    /// Same reasons in the same order and the same two indexes.
    bool operator==(const Match &other) const;
    bool operator!=(const Match &other) const { return !(*this == other); }
    /// Orders by lowerIndex, then upperIndex; the reasons take no part.
    bool operator<(const Match &other) const;

    /// One translated text per reason, in order ("Name", "E-mail", "Phone number", …).
    QStringList matchReasons() const;

    /**
     * The value @p reason compares: the contact's name for NameMatch, its
     * e-mail address otherwise. (The evidence of a GradedMatch carries the
     * values the other reasons compared.)
     */
    static QString matchValue(MatchReason reason, const AbstractContact::Ptr &contact);

    /**
     * The duplicate rule: [NameMatch] when @p value has a valid name that
     * equals (as a QVariant) the name of @p toCompare, otherwise empty.
     * Neither handle may be null.
     */
    static QList<MatchReason> matchAt(const AbstractContact::Ptr &value, const AbstractContact::Ptr &toCompare);

    QList<MatchReason> reasons;
    QPersistentModelIndex lowerIndex;
    QPersistentModelIndex upperIndex;
};
}

Q_DECLARE_METATYPE(Sorevan::Match)

#endif
