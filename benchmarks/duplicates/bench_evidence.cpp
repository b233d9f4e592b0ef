// The evidence rule of the duplicates search on generated, labelled address
// books: how right its strong and review suggestions are, and how its time
// grows with the number of persons (one thread).
//   precision of strong  = strong pairs that are one human / strong pairs   (aim: at least 0.995)
//   recall of strong     = true pairs graded strong / true pairs           (aim: at least 0.6)
//   recall of all lanes  = true pairs suggested, strong or review / true pairs  (aim: at least 0.97)
//   precision of all lanes                                                  (aim: at least 0.8)
//   each kind of difference found in at least 90% of the pairs it makes
//   time for 100,000 persons, keys and grading included                   (aim: under 1 s)
// on two books written apart: a family address book of eight cultures and a company directory.
// BENCH_EVIDENCE_TYPO=jw takes Jaro-Winkler instead of Damerau-Levenshtein for typos;
// BENCH_EVIDENCE_NAME_ALONE=N suggests a name alone while at most N persons carry it;
// BENCH_EVIDENCE_VERBOSE=1 shows wrong and missed pairs and counts them by their evidence.
// Usage: bench_evidence [persons, default 100000] [runs, default 3]
// BENCH_EVIDENCE_DUMP=FILE writes every pair of the book of the given size
// (positions, strength, evidence) to FILE, one line each, so two builds can
// be compared pair by pair; a checksum of the same lines is always printed.

#include "addressbook.h"

#include <evidencesearch_p.h>
#include <namesimilarity_p.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Sorevan;

namespace
{
struct Outcome
{
    double ms = 0;
    double keysMs = 0;
    QList<EvidenceSearch::Pair> pairs;
};

Outcome search(const QList<AbstractContact::Ptr> &contacts, const QString &region = QStringLiteral("DE"))
{
    Outcome outcome;
    QElapsedTimer timer;
    timer.start();
    EvidenceSearch::Options options;
    // Numbers of every culture are written with their country code or read
    // as numbers of the book's owner, here in Germany.
    options.phoneRegion = region;
    if (qEnvironmentVariableIsSet("BENCH_EVIDENCE_NAME_BLOCK")) {
        options.nameBlockLimit = qEnvironmentVariableIntValue("BENCH_EVIDENCE_NAME_BLOCK");
    }
    if (qEnvironmentVariableIsSet("BENCH_EVIDENCE_NAME_ALONE")) {
        options.nameAloneLimit = qEnvironmentVariableIntValue("BENCH_EVIDENCE_NAME_ALONE");
    }
    EvidenceSearch s(options);
    for (const AbstractContact::Ptr &c : contacts) {
        s.addPerson(c);
    }
    outcome.keysMs = timer.nsecsElapsed() / 1e6;
    outcome.pairs = s.findAll();
    outcome.ms = timer.nsecsElapsed() / 1e6;
    return outcome;
}

QString digitsOf(const QString &number)
{
    QString digits;
    for (QChar c : number) {
        if (c.isDigit()) {
            digits += c;
        }
    }
    return digits;
}

// What a merge of the lane's groups gives (pairs joined through a chain of
// suggestions end in one person): of the true pairs, how many end in one
// group; of the pairs that end in one group, how many are one human.
void groupedQuality(const QList<GeneratedCard> &cards, const QList<EvidenceSearch::Pair> &pairs, bool strongOnly, qint64 truePairs)
{
    std::vector<int> parent(cards.size());
    for (int i = 0; i < int(parent.size()); ++i) {
        parent[i] = i;
    }
    const auto find = [&parent](int x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    for (const EvidenceSearch::Pair &p : pairs) {
        if (!strongOnly || p.strength == GradedMatch::Strong) {
            parent[find(p.lower)] = find(p.upper);
        }
    }
    QHash<int, qint64> groupSize;
    QHash<quint64, qint64> groupHuman;
    for (int i = 0; i < int(cards.size()); ++i) {
        const int g = find(i);
        ++groupSize[g];
        ++groupHuman[quint64(g) << 32 | quint32(cards.at(i).human)];
    }
    qint64 within = 0;
    for (qint64 n : std::as_const(groupSize)) {
        within += n * (n - 1) / 2;
    }
    qint64 right = 0;
    for (qint64 n : std::as_const(groupHuman)) {
        right += n * (n - 1) / 2;
    }
    std::printf("  as merged, %s: recall %.4f   precision %.4f\n", strongOnly ? "strong groups" : "all groups",
                truePairs ? double(right) / truePairs : 1.0, within ? double(right) / within : 1.0);
}

void quality(const QList<GeneratedCard> &cards, const QList<EvidenceSearch::Pair> &pairs)
{
    QHash<int, int> cardsPerHuman;
    for (const GeneratedCard &c : cards) {
        ++cardsPerHuman[c.human];
    }
    qint64 truePairs = 0;
    for (int n : std::as_const(cardsPerHuman)) {
        truePairs += qint64(n) * (n - 1) / 2;
    }
    qint64 strong = 0, strongRight = 0, review = 0, reviewRight = 0;
    QHash<Match::MatchReason, int> wrongStrongBy;
    for (const EvidenceSearch::Pair &p : pairs) {
        const bool right = cards.at(p.lower).human == cards.at(p.upper).human;
        if (p.strength == GradedMatch::Strong) {
            ++strong;
            strongRight += right;
        } else {
            ++review;
            reviewRight += right;
        }
    }
    std::printf("  cards %lld, true pairs %lld; strong %lld (right %lld), review %lld (right %lld)\n", qint64(cards.size()), truePairs,
                strong, strongRight, review, reviewRight);
    std::printf("  precision of strong %.4f (aim >= 0.995)   recall of strong %.4f (aim >= 0.6)\n",
                strong ? double(strongRight) / strong : 1.0, truePairs ? double(strongRight) / truePairs : 1.0);
    std::printf("  all lanes: recall %.4f (aim >= 0.97)   precision %.4f (aim >= 0.8)   precision of review %.4f\n",
                truePairs ? double(strongRight + reviewRight) / truePairs : 1.0,
                strong + review ? double(strongRight + reviewRight) / (strong + review) : 1.0, review ? double(reviewRight) / review : 1.0);
    groupedQuality(cards, pairs, true, truePairs);
    groupedQuality(cards, pairs, false, truePairs);

    // Each kind of difference: the pairs of a human's first card and a card
    // that differs from it in that way, found in either lane (aim: 90%).
    QSet<quint64> found;
    for (const EvidenceSearch::Pair &p : pairs) {
        found.insert(quint64(p.lower) << 32 | quint32(p.upper));
    }
    QHash<int, QList<int>> byHuman;
    for (int i = 0; i < cards.size(); ++i) {
        byHuman[cards.at(i).human].append(i);
    }
    QMap<QString, std::pair<int, int>> byKind;
    for (const QList<int> &members : std::as_const(byHuman)) {
        for (int x = 0; x < members.size(); ++x) {
            for (int y = 0; y < members.size(); ++y) {
                const GeneratedCard &first = cards.at(members[x]);
                const GeneratedCard &other = cards.at(members[y]);
                if (x == y || !first.variant.isEmpty() || other.variant.isEmpty()) {
                    continue;
                }
                // Only pairs that share a value: a difference alone links them.
                const bool sharesValue = std::any_of(first.emails.cbegin(), first.emails.cend(),
                                                     [&other](const QString &e) {
                                                         return other.emails.contains(e, Qt::CaseInsensitive);
                                                     })
                    || std::any_of(first.phones.cbegin(), first.phones.cend(), [&other](const QString &p) {
                                             return std::any_of(other.phones.cbegin(), other.phones.cend(), [&p](const QString &q) {
                                                 return digitsOf(p).right(7) == digitsOf(q).right(7);
                                             });
                                         });
                if (!sharesValue) {
                    continue;
                }
                const int a = std::min(members[x], members[y]);
                const int b = std::max(members[x], members[y]);
                auto &[total, hit] = byKind[other.variant];
                ++total;
                hit += found.contains(quint64(a) << 32 | quint32(b));
            }
        }
    }
    std::printf("  found, by the kind of difference, of the pairs that share a value (aim >= 0.90):");
    int column = 0;
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it) {
        std::printf("%s%s %.3f (%d)", column++ % 4 == 0 ? "\n    " : "   ", qPrintable(it.key()), double(it->second) / it->first,
                    it->first);
    }
    std::printf("\n");
}

QByteArray lineOf(const EvidenceSearch::Pair &p)
{
    QByteArray line = QByteArray::number(p.lower) + ' ' + QByteArray::number(p.upper) + ' ' + QByteArray::number(int(p.strength));
    for (const GradedMatch::Evidence &e : p.evidence) {
        line += '\t' + QByteArray::number(int(e.reason)) + '|' + e.lowerValue.toUtf8() + '|' + e.upperValue.toUtf8() + '|'
            + e.normalized.toUtf8();
    }
    return line + '\n';
}

// The pairs exactly as found, order included.
QByteArray checksumOf(const QList<EvidenceSearch::Pair> &pairs, QFile *dump)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const EvidenceSearch::Pair &p : pairs) {
        const QByteArray line = lineOf(p);
        hash.addData(line);
        if (dump) {
            dump->write(line);
        }
    }
    return hash.result().toHex().left(16);
}

// What a pair's evidence is made of, in short: the reasons (a similar name
// with its kind), "!bday" for differing birthdays, and the deciding rule.
QByteArray signatureOf(const EvidenceSearch::Pair &p)
{
    static const char *const reasons[] = {"name",   "email",        "phone",        "nick",     "normalized", "translit",
                                          "digits", "shared-email", "shared-phone", "no-marks", "similar",    "bday"};
    QList<QByteArray> parts;
    for (const GradedMatch::Evidence &e : p.evidence) {
        QByteArray part = int(e.reason) < int(std::size(reasons)) ? reasons[e.reason] : "?";
        if (e.reason == Match::SimilarNameMatch) {
            part += ':' + e.normalized.toUtf8();
        }
        if (!parts.contains(part)) {
            parts.append(part);
        }
    }
    std::sort(parts.begin(), parts.end());
    QByteArray out = parts.join('+');
    if (!p.conflicts.isEmpty()) {
        out += " !bday";
    }
    return out + " -> " + QByteArray::number(int(p.decision)) + (p.strength == GradedMatch::Strong ? " strong" : " review");
}

// Where the true pairs are missed and where the wrong suggestions come from,
// by the kind of evidence.
void showBreakdown(const QList<GeneratedCard> &cards, const QList<AbstractContact::Ptr> &contacts, const QList<EvidenceSearch::Pair> &pairs,
                   const QString &region)
{
    EvidenceSearch::Options options;
    options.phoneRegion = region;
    EvidenceSearch search(options);
    for (const AbstractContact::Ptr &c : contacts) {
        search.addPerson(c);
    }
    QSet<quint64> found;
    QMap<QByteArray, int> wrong;
    QMap<QByteArray, int> rightFound;
    for (const EvidenceSearch::Pair &p : pairs) {
        found.insert(quint64(p.lower) << 32 | quint32(p.upper));
        (cards.at(p.lower).human == cards.at(p.upper).human ? rightFound : wrong)[signatureOf(p)]++;
    }
    QHash<int, QList<int>> byHuman;
    for (int i = 0; i < cards.size(); ++i) {
        byHuman[cards.at(i).human].append(i);
    }
    QMap<QByteArray, int> missed;
    for (const QList<int> &members : std::as_const(byHuman)) {
        for (int x = 0; x < members.size(); ++x) {
            for (int y = x + 1; y < members.size(); ++y) {
                const int a = std::min(members[x], members[y]);
                const int b = std::max(members[x], members[y]);
                if (!found.contains(quint64(a) << 32 | quint32(b))) {
                    missed[signatureOf(search.grade(a, b))]++;
                }
            }
        }
    }
    const auto show = [](const char *title, const QMap<QByteArray, int> &counts) {
        QList<std::pair<int, QByteArray>> sorted;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            sorted.append({it.value(), it.key()});
        }
        std::sort(sorted.rbegin(), sorted.rend());
        std::printf("  %s:\n", title);
        for (int i = 0; i < sorted.size() && i < 25; ++i) {
            std::printf("    %7d  %s\n", sorted[i].first, sorted[i].second.constData());
        }
    };
    show("true pairs found, by evidence", rightFound);
    show("true pairs missed, by evidence", missed);
    show("wrong suggestions, by evidence", wrong);
}

void showWrongStrong(const QList<GeneratedCard> &cards, const QList<EvidenceSearch::Pair> &pairs, int limit)
{
    for (const EvidenceSearch::Pair &p : pairs) {
        if (limit <= 0) {
            return;
        }
        if (p.strength == GradedMatch::Strong && cards.at(p.lower).human != cards.at(p.upper).human) {
            --limit;
            const GeneratedCard &a = cards.at(p.lower);
            const GeneratedCard &b = cards.at(p.upper);
            std::printf("  wrong strong: %s | %s | %s  ~  %s | %s | %s\n", qPrintable(a.name), qPrintable(a.emails.join(u',')),
                        qPrintable(a.phones.join(u',')), qPrintable(b.name), qPrintable(b.emails.join(u',')),
                        qPrintable(b.phones.join(u',')));
        }
    }
}

void showMissed(const QList<GeneratedCard> &cards, const QList<EvidenceSearch::Pair> &pairs, int limit)
{
    QSet<quint64> found;
    for (const EvidenceSearch::Pair &p : pairs) {
        found.insert(quint64(p.lower) << 32 | quint32(p.upper));
    }
    QHash<int, QList<int>> byHuman;
    for (int i = 0; i < cards.size(); ++i) {
        byHuman[cards.at(i).human].append(i);
    }
    for (const QList<int> &members : std::as_const(byHuman)) {
        for (int x = 0; x < members.size(); ++x) {
            for (int y = x + 1; y < members.size(); ++y) {
                const int a = std::min(members[x], members[y]);
                const int b = std::max(members[x], members[y]);
                if (found.contains(quint64(a) << 32 | quint32(b)) || limit-- <= 0) {
                    continue;
                }
                std::printf("  missed: %s | %s | %s  ~  %s | %s | %s\n", qPrintable(cards[a].name), qPrintable(cards[a].emails.join(u',')),
                            qPrintable(cards[a].phones.join(u',')), qPrintable(cards[b].name), qPrintable(cards[b].emails.join(u',')),
                            qPrintable(cards[b].phones.join(u',')));
            }
        }
    }
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int persons = argc > 1 ? std::max(2, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const bool verbose = qEnvironmentVariableIsSet("BENCH_EVIDENCE_VERBOSE");

    if (qEnvironmentVariable("BENCH_EVIDENCE_TYPO") == QLatin1String("jw")) {
        NameSimilarity::setTypoMeasure(NameSimilarity::JaroWinkler);
        std::printf("typos measured by Jaro-Winkler\n");
    }
    {
        // The second book, written apart: the same aims on another kind of book.
        const QList<GeneratedCard> cards = generateCompanyDirectory(persons, 29);
        QList<AbstractContact::Ptr> contacts;
        for (const GeneratedCard &c : cards) {
            contacts.append(contactOf(c));
        }
        // A firm in the United States: its numbers are written the American way.
        const Outcome outcome = search(contacts, QStringLiteral("US"));
        std::printf("company directory, %d cards: %.1f ms (keys %.1f ms), %lld pairs\n", persons, outcome.ms, outcome.keysMs,
                    qint64(outcome.pairs.size()));
        std::printf("  checksum of the pairs %s\n", checksumOf(outcome.pairs, nullptr).constData());
        quality(cards, outcome.pairs);
        if (verbose) {
            showWrongStrong(cards, outcome.pairs, 20);
            showMissed(cards, outcome.pairs, 30);
            showBreakdown(cards, contacts, outcome.pairs, QStringLiteral("US"));
        }
    }

    for (int size : {persons / 4, persons / 2, persons, persons * 2}) {
        const QList<GeneratedCard> cards = generateAddressBook(size, 17);
        QList<AbstractContact::Ptr> contacts;
        contacts.reserve(cards.size());
        for (const GeneratedCard &c : cards) {
            contacts.append(contactOf(c));
        }
        std::vector<double> times;
        std::vector<double> keyTimes;
        Outcome last;
        for (int r = 0; r < runs; ++r) {
            last = search(contacts);
            times.push_back(last.ms);
            keyTimes.push_back(last.keysMs);
        }
        std::sort(keyTimes.begin(), keyTimes.end());
        std::sort(times.begin(), times.end());
        std::printf("evidence search, %7d persons: min %8.1f ms  median %8.1f ms  max %8.1f ms  (%d runs; %.2f us per person; keys %.1f "
                    "ms, %lld pairs)\n",
                    size, times.front(), times[times.size() / 2], times.back(), runs, times.front() * 1000 / size, keyTimes.front(),
                    qint64(last.pairs.size()));
        QFile dump(qEnvironmentVariable("BENCH_EVIDENCE_DUMP"));
        const bool dumping = size == persons && !dump.fileName().isEmpty() && dump.open(QIODevice::WriteOnly | QIODevice::Truncate);
        std::printf("  checksum of the pairs %s\n", checksumOf(last.pairs, dumping ? &dump : nullptr).constData());
        if (size == persons) {
            quality(cards, last.pairs);
            if (verbose) {
                showWrongStrong(cards, last.pairs, 20);
                showMissed(cards, last.pairs, 30);
                showBreakdown(cards, contacts, last.pairs, QStringLiteral("DE"));
            }
        }
    }
    return 0;
}
