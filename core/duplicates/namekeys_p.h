#ifndef SOREVAN_NAMEKEYS_P_H
#define SOREVAN_NAMEKEYS_P_H

#include "lx6people_export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Sorevan
{
/// The parts of a structured name, as a vCard's N property holds them.
struct StructuredName
{
    QString family;
    QString given;
    QString additional;
    QString prefix;
    QString suffix;
    /// The card's nicknames (NICKNAME), not part of N but read with it.
    QStringList nicknames;
    /// The card's birthday (BDAY) as written, read with it too.
    QString birthday;

    bool isEmpty() const { return family.isEmpty() && given.isEmpty(); }
};

/**
 * One way a person's name is written (the formatted name, or the given and
 * family names of the structured name), reduced to comparable keys.
 */
struct NameForm
{
    /// The name as written, for showing the evidence.
    QString written;
    /// NFC, blanks collapsed, the written order: equal means the same name.
    QString exact;
    /// Case- and accent-folded tokens (collation at primary strength),
    /// sorted when there are at most four: equal means the same name up to
    /// case, accents, order and "Last, First".
    QByteArray folded;
    /// The case-folded NFC tokens in the same order as in folded, marks kept:
    /// tells a difference of case or order from one of marks.
    QString marked;
    /// folded with every known nickname replaced by its full name; empty
    /// when no token is a nickname.
    QByteArray nickname;
    /// folded of the Latin transliteration, for names in another script;
    /// empty for Latin names.
    QByteArray transliterated;
    /// readable(), once made; empty until then.
    QString readable;
    /// Tells one human's name from another's across the spellings above:
    /// folded (or transliterated) with nicknames replaced by full names.
    QByteArray identity;
    /// Marks distinguish names in this script (Vietnamese): a match found
    /// only once they are removed is weak.
    bool marksCarryMeaning = false;
    /// Made from a nickname of the card and the family name: agrees as a nickname at best.
    bool fromNickname = false;
    /// An initial or a given name alone completed by the card's own e-mail
    /// address ("J. Horvath" with jason.horvath@…): agrees as a similar name at best.
    bool fromAddress = false;
};

/**
 * Turns names into NameForms. Holds an ICU collator (and, once a name in a
 * non-Latin script needs it, a transliterator), so one object serves a
 * whole search; not for use from two threads at once.
 */
class LX6PEOPLE_TEST_EXPORT NameKeyMaker
{
public:
    NameKeyMaker();
    ~NameKeyMaker();
    NameKeyMaker(const NameKeyMaker &) = delete;
    NameKeyMaker &operator=(const NameKeyMaker &) = delete;

    /// False when ICU could not give a collator; then every form is empty.
    bool isValid() const;

    /**
     * The forms of one person's name: the formatted name and, when it
     * differs, the structured name's given, additional and family names
     * with its suffix. Text that is no name (an e-mail address or a phone
     * number shown in its place) gives no form.
     */
    QList<NameForm> forms(const QString &formatted, const StructuredName &structured = {});

    /// One form of @p name, or an empty form (empty folded) when it has no tokens.
    NameForm form(const QString &name);
    /// The same, from the tokens of @p name.
    NameForm form(const QString &name, const QStringList &words);

    /// The primary-strength key of one token (case and accents folded).
    QByteArray tokenKey(const QString &token) const;

    /// @p keys (token keys, in order) with nicknames replaced by full names; empty when none is a nickname.
    QByteArray withFullNames(QList<QByteArray> keys) const;

    /// @p word in Latin letters (ICU Any-Latin, Latin-ASCII).
    QString latinOf(const QString &word);

    /// The folded form in letters ("hans muller"), for showing the evidence.
    static QString readable(const NameForm &form);

    /// The tokens of @p name (NFC, split at blanks and punctuation, titles dropped, "Last, First" turned round).
    static QStringList tokens(const QString &name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/// The structured name (N), the nicknames (NICKNAME) and the birthday (BDAY) of a vCard text; empty when it has none.
LX6PEOPLE_TEST_EXPORT StructuredName structuredNameFromVCard(const QByteArray &vcard);
}

#endif
