#ifndef SOREVAN_NAMESIMILARITY_P_H
#define SOREVAN_NAMESIMILARITY_P_H

#include "lx6people_export.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace Sorevan
{
/**
 * Names that are not the same but may be one person's, written by another
 * hand: an initial for a given name, a typo, a given name alone, a second
 * family or middle name more, German "ue" for "ü". Such a name is evidence
 * only beside a value the two cards share; alone it would pair half of
 * every family.
 */
namespace NameSimilarity
{
enum Kind {
    None = 0,
    /// "A. Kowalski" / "Adam Kowalski", "K. Weber" / "Weber, Klaus"
    Initial,
    /// "Micheal Brown" / "Michael Brown": one or two edits in a word of more than five letters
    Typo,
    /// "Paolo" / "Rossi, Paolo": the given name alone
    GivenOnly,
    /// "Lucía Fernández Ruiz" / "Lucía Fernández": a second family name or a middle name more
    ExtraName,
    /// "Juergen Schroeder" / "Jürgen Schröder": ue, oe, ae, ss written for ü, ö, ä, ß
    Spelling,
};

/// The words of @p written (as NameKeyMaker::tokens gives them, written order) lower-cased, without marks, ł as l, ß as ss.
LX6PEOPLE_TEST_EXPORT QStringList foldedWords(const QString &written);

/// How the names of the words @p a and @p b (foldedWords()) are alike; None when equal or unlike.
LX6PEOPLE_TEST_EXPORT Kind compare(const QStringList &a, const QStringList &b);

/// The machine name of @p kind ("initial", "typo", …), as the evidence carries it.
LX6PEOPLE_TEST_EXPORT QString kindName(Kind kind);
LX6PEOPLE_TEST_EXPORT Kind kindOf(const QString &name);

/// Edits (insert, delete, replace, swap of neighbours) from @p a to @p b, or @p limit + 1 when there are more.
LX6PEOPLE_TEST_EXPORT int damerauLevenshtein(QStringView a, QStringView b, int limit);

/// Jaro-Winkler similarity of @p a and @p b, 0 (nothing alike) to 1 (equal).
LX6PEOPLE_TEST_EXPORT double jaroWinkler(QStringView a, QStringView b);

/// Which measure compare() takes for typos; the benchmark compares them on the same books.
enum TypoMeasure {
    DamerauLevenshtein,
    JaroWinkler,
};
LX6PEOPLE_TEST_EXPORT void setTypoMeasure(TypoMeasure measure);
}
}

#endif
