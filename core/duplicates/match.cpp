/*
 * Keeps a pair of model rows in a fixed order with the reasons they match, and supplies the basic
 * name rule. The constructor sorts the two indexes, and both comparison operators rely on that
 * order. matchAt() finds the reasons for two contacts, matchValue() fetches the value to show for
 * a reason, and matchReasons() turns the reasons into labels, which GradedMatch also uses.
 */
#include "match.h"

#include <vyi18n.h>

using namespace Sorevan;

namespace
{
// Registered on first construction rather than at load time, so that loading
// the library does nothing beyond what it must.
void registerMatchMetaType()
{
    static const int id = qRegisterMetaType<Match>("Sorevan::Match");
    Q_UNUSED(id)
}
}

Match::Match()
{
    registerMatchMetaType();
}

Match::Match(const QList<MatchReason> &reasons, const QPersistentModelIndex &a, const QPersistentModelIndex &b)
    : reasons(reasons)
    , lowerIndex(a)
    , upperIndex(b)
{
    registerMatchMetaType();
    // Rows 7 and 3 under one parent become lower 3 and upper 7, so a pair equals its mirror image.
    // Only the indexes are swapped: values kept per side, as in GradedMatch::Evidence, must follow
    // the order after this step.
    if (upperIndex < lowerIndex) {
        qSwap(lowerIndex, upperIndex);
    }
}

bool Match::operator==(const Match &other) const
{
    return reasons == other.reasons && lowerIndex == other.lowerIndex && upperIndex == other.upperIndex;
}

bool Match::operator<(const Match &other) const
{
    if (lowerIndex < other.lowerIndex) {
        return true;
    }
    // The upper indexes may decide only on a tie. Without this test rows (5, 6) would sort before
    // (3, 9) because 6 < 9, while (3, 9) also sorts before (5, 6), which breaks sorting.
    if (lowerIndex == other.lowerIndex) {
        return upperIndex < other.upperIndex;
    }
    return false;
}

QStringList Match::matchReasons() const
{
    QStringList texts;
    for (MatchReason reason : reasons) {
        // A value outside the enumerators adds no text, so the result can be shorter than reasons
        // and positions may not line up.
        switch (reason) {
        case NameMatch:
            texts.append(i18nc("@title:column", "Name"));
            break;
        case EmailMatch:
            texts.append(i18nc("@title:column", "E-mail"));
            break;
        case PhoneNumberMatch:
            texts.append(i18nc("@title:column", "Phone number"));
            break;
        case NicknameMatch:
            texts.append(i18nc("@title:column", "Nickname"));
            break;
        case NormalizedNameMatch:
            texts.append(i18nc("@title:column", "Name (ignoring case, accents and order)"));
            break;
        case TransliteratedNameMatch:
            texts.append(i18nc("@title:column", "Transliterated name"));
            break;
        case PhoneDigitsMatch:
            texts.append(i18nc("@title:column", "Last digits of a phone number"));
            break;
        case SharedEmailMatch:
            texts.append(i18nc("@title:column", "Shared e-mail address"));
            break;
        case SimilarNameMatch:
            texts.append(i18nc("@title:column", "Similar name"));
            break;
        case BirthdayMatch:
            texts.append(i18nc("@title:column", "Birthday"));
            break;
        case SharedPhoneNumberMatch:
            texts.append(i18nc("@title:column", "Shared phone number"));
            break;
        case NameWithoutMarksMatch:
            texts.append(i18nc("@title:column", "Name without accents"));
            break;
        }
    }
    return texts;
}

QString Match::matchValue(MatchReason reason, const AbstractContact::Ptr &contact)
{
    // Every reason except NameMatch falls to the e-mail address, phone and birthday reasons
    // included.
    const QString &key = reason == NameMatch ? AbstractContact::NameProperty : AbstractContact::EmailProperty;
    return contact->customProperty(key).toString();
}

QList<Match::MatchReason> Match::matchAt(const AbstractContact::Ptr &value, const AbstractContact::Ptr &toCompare)
{
    QList<MatchReason> reasons;
    const QVariant name = value->customProperty(AbstractContact::NameProperty);
    // Two invalid QVariants compare equal, so without the isValid() test two contacts that both
    // lack a name would match. String names are compared exactly: "Anna" and "anna" do not match.
    if (name.isValid() && name == toCompare->customProperty(AbstractContact::NameProperty)) {
        reasons.append(NameMatch);
    }
    return reasons;
}
