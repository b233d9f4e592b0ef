/*
 * Tells in which way two unequal names could belong to one person. foldedWords() turns a written
 * name into plain words, and compare() strikes out the words both sides share and classifies what
 * remains, asking one of two typo measures when a single pair differs. Words are matched exactly,
 * so both lists have to be folded first. The choice of measure is one atomic setting for the whole
 * process. kindName() and kindOf() carry the result to text and back.
 */
#include "namesimilarity_p.h"

#include "namekeys_p.h"

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>

using namespace Sorevan;

namespace
{
// A typo is told from another name only in longer words: "Marina" and
// "Martina" are two names, one edit apart.
constexpr int MinTypoLength = 6;
// One edit in words up to eight letters, two in longer ones.
constexpr int LongWordLength = 9;
// Jaro-Winkler scores at or above this are taken for one word mistyped.
constexpr double JaroWinklerThreshold = 0.94;

std::atomic<int> s_measure {NameSimilarity::DamerauLevenshtein};

// Form D splits "ü" into "u" and a combining mark, which the loop drops; ł, đ and ø have no such
// decomposition and are mapped by hand. Without apostrophes, "O'Brien" and "OBrien" both give
// "obrien".
QString foldWord(const QString &word)
{
    QString out;
    out.reserve(word.size());
    for (QChar c : word.toCaseFolded().normalized(QString::NormalizationForm_D)) {
        if (c.isMark() || c == u'\'' || c == u'\u2019') {
            continue;
        }
        switch (c.unicode()) {
        case u'ł':
            out += u'l';
            break;
        case u'đ':
            out += u'd';
            break;
        case u'ø':
            out += u'o';
            break;
        case u'ß':
            out += QLatin1String("ss");
            break;
        default:
            out += c;
        }
    }
    return out;
}

/// German spelling without umlauts: "schroeder" and "schröder" (folded "schroder") both give "schroder".
QString withoutUmlautSpelling(QString word)
{
    word.replace(QLatin1String("ae"), QLatin1String("a"));
    word.replace(QLatin1String("oe"), QLatin1String("o"));
    word.replace(QLatin1String("ue"), QLatin1String("u"));
    return word;
}

bool isTypo(const QString &a, const QString &b)
{
    if (std::min(a.size(), b.size()) < MinTypoLength) {
        return false;
    }
    if (s_measure.load() == NameSimilarity::JaroWinkler) {
        return NameSimilarity::jaroWinkler(a, b) >= JaroWinklerThreshold;
    }
    // The shorter word sets the limit: eight letters against nine still allow one edit, nine
    // against nine allow two.
    const int limit = std::min(a.size(), b.size()) >= LongWordLength ? 2 : 1;
    return NameSimilarity::damerauLevenshtein(a, b, limit) <= limit;
}

/// @p a without the words it shares with @p b (as multisets), and @p b likewise.
void removeCommon(QStringList &a, QStringList &b)
{
    // Runs backwards so that removing word i does not shift the indexes still to be visited. Each
    // hit takes one occurrence from either side: "anna anna" against "anna" leaves one "anna".
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        const qsizetype j = b.indexOf(a.at(i));
        if (j >= 0) {
            a.removeAt(i);
            b.removeAt(j);
        }
    }
}
}

QStringList NameSimilarity::foldedWords(const QString &written)
{
    QStringList words = NameKeyMaker::tokens(written);
    for (QString &word : words) {
        word = foldWord(word);
    }
    // Folding can empty a word that held only marks or apostrophes. It must go, because compare()
    // counts words.
    words.removeAll(QString());
    return words;
}

// The checks run from shared words to umlaut spelling, initials and last typos, and the first that
// fits decides. "adam kowalski" and "a kowalski" are reduced to "adam" and "a", which gives
// Initial.
NameSimilarity::Kind NameSimilarity::compare(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() || b.isEmpty()) {
        return None;
    }
    QStringList ra = a;
    QStringList rb = b;
    removeCommon(ra, rb);
    if (ra.isEmpty() && rb.isEmpty()) {
        return None;
    }
    // One name is wholly contained in the other. "paolo" in "paolo rossi" is GivenOnly, while
    // "rossi" alone gives None because it is not the first word.
    if (ra.isEmpty() || rb.isEmpty()) {
        const QStringList &smaller = ra.isEmpty() ? a : b;
        const QStringList &larger = ra.isEmpty() ? b : a;
        if (smaller.size() == 1) {
            // A given name alone: the first word of the other, in written order.
            return smaller.first() == larger.first() ? GivenOnly : None;
        }
        return ExtraName;
    }
    if (ra.size() != rb.size()) {
        return None;
    }
    {
        // Works on copies, since the later steps need the words as folded. Both sides had equal
        // counts and lose words in pairs, so an empty ga means gb is empty too.
        QStringList ga = ra;
        QStringList gb = rb;
        for (QString &w : ga) {
            w = withoutUmlautSpelling(w);
        }
        for (QString &w : gb) {
            w = withoutUmlautSpelling(w);
        }
        removeCommon(ga, gb);
        if (ga.isEmpty()) {
            return Spelling;
        }
    }
    const auto allInitials = [](const QStringList &words) {
        return std::all_of(words.cbegin(), words.cend(), [](const QString &w) {
            return w.size() == 1;
        });
    };
    // Exactly one side may consist of initials. Two different sets of initials fall through to
    // isTypo(), which refuses words that short.
    if (allInitials(ra) != allInitials(rb)) {
        const QStringList &initials = allInitials(ra) ? ra : rb;
        QStringList firstLetters;
        for (const QString &w : allInitials(ra) ? rb : ra) {
            firstLetters << w.left(1);
        }
        QStringList left = initials;
        // Every initial needs a word of its own, in any order: "a b" fits "bert anna", but "a a"
        // does not.
        removeCommon(left, firstLetters);
        return left.isEmpty() ? Initial : None;
    }
    if (ra.size() == 1 && isTypo(ra.first(), rb.first())) {
        return Typo;
    }
    return None;
}

QString NameSimilarity::kindName(Kind kind)
{
    switch (kind) {
    case Initial:
        return QStringLiteral("initial");
    case Typo:
        return QStringLiteral("typo");
    case GivenOnly:
        return QStringLiteral("given name only");
    case ExtraName:
        return QStringLiteral("extra name");
    case Spelling:
        return QStringLiteral("umlaut spelling");
    case None:
        break;
    }
    return QString();
}

NameSimilarity::Kind NameSimilarity::kindOf(const QString &name)
{
    // None is left out because its name is what an unknown text also falls back to. A new kind has
    // to be added to this list as well as to kindName().
    for (Kind kind : {Initial, Typo, GivenOnly, ExtraName, Spelling}) {
        if (kindName(kind) == name) {
            return kind;
        }
    }
    return None;
}

int NameSimilarity::damerauLevenshtein(QStringView a, QStringView b, int limit)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // Each edit changes the length by at most one, so the difference in length is a lower bound
    // for the distance.
    if (std::abs(int(n - m)) > limit) {
        return limit + 1;
    }
    // Three rows of the optimal-string-alignment table.
    QVarLengthArray<int, 32> before(m + 1), previous(m + 1), current(m + 1);
    for (qsizetype j = 0; j <= m; ++j) {
        previous[j] = int(j);
    }
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = int(i);
        int rowBest = current[0];
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int value = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // Two neighbours swapped count as one edit on top of the cell two rows up: "micheal"
            // and "michael" are 1 apart. The i > 1 test also keeps before from being read while it
            // is unset.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                value = std::min(value, before[j - 2] + 1);
            }
            current[j] = value;
            rowBest = std::min(rowBest, value);
        }
        // Later rows cannot come back under the limit. A swap skips a row, but the cell it skips
        // is never dearer than the swap itself.
        if (rowBest > limit) {
            return limit + 1;
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return std::min(previous[m], limit + 1);
}

double NameSimilarity::jaroWinkler(QStringView a, QStringView b)
{
    if (a.isEmpty() || b.isEmpty()) {
        return a.isEmpty() && b.isEmpty() ? 1.0 : 0.0;
    }
    // Equal letters match only within this distance. For "micheal" and "michael" it is 7 / 2 - 1 =
    // 2, enough to match the swapped "e" and "a".
    const qsizetype window = std::max<qsizetype>(0, std::max(a.size(), b.size()) / 2 - 1);
    QVarLengthArray<bool, 32> matchedA(a.size(), false), matchedB(b.size(), false);
    int matches = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const qsizetype from = std::max<qsizetype>(0, i - window);
        const qsizetype to = std::min(b.size() - 1, i + window);
        for (qsizetype j = from; j <= to; ++j) {
            if (!matchedB[j] && a[i] == b[j]) {
                matchedA[i] = matchedB[j] = true;
                ++matches;
                break;
            }
        }
    }
    if (matches == 0) {
        return 0.0;
    }
    int transpositions = 0;
    for (qsizetype i = 0, j = 0; i < a.size(); ++i) {
        if (!matchedA[i]) {
            continue;
        }
        // Both sides hold the same number of matched letters, so this stops before the end of b.
        while (!matchedB[j]) {
            ++j;
        }
        transpositions += a[i] != b[j];
        ++j;
    }
    const double m = matches;
    // "micheal" and "michael" have 7 matches, 2 of them out of order: (1 + 1 + 6/7) / 3 = 0.952.
    // The four shared first letters lift that to 0.971, above the typo threshold.
    const double jaro = (m / a.size() + m / b.size() + (m - transpositions / 2.0) / m) / 3.0;
    int prefix = 0;
    while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    return jaro + prefix * 0.1 * (1.0 - jaro);
}

void NameSimilarity::setTypoMeasure(TypoMeasure measure)
{
    s_measure.store(measure);
}
