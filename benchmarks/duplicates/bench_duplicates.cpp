// Timings of the duplicates search and of merging its matches.
//  A. A persons model of 100,000 persons of which 2% share their name with
//     one other: the all-persons search of DuplicatesFinder (target: under
//     0.5 s), the pairwise rule timed on a slice and extrapolated, and one
//     MatchesSolver run merging the 1,000 matches found while that model
//     follows every merge.
//     The same search with the evidence rule (names only here).
//  B. MatchesSolver merging 1,000 matches (target: under 3 s) in a persons
//     model of 2,000 persons, all in pairs.
//  C. MatchesSolver merging 1,000 matches with no persons model listening
//     (the matches' indexes on a plain item model): the solver and the
//     database alone.
// Usage: bench_duplicates [persons, default 100000] [runs, default 3]

#include "bulksource.h"

#include <duplicatesfinder.h>
#include <matchessolver.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personsmodel.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Sorevan;

namespace
{
/// persons contacts "bulk:/c<n>"; 2% of them (or all) in pairs that share a name, spread over the rows.
class TwinsSource : public BulkSource
{
public:
    explicit TwinsSource(int persons, bool allTwins = false)
    {
        std::vector<int> order(persons);
        for (int n = 0; n < persons; ++n) {
            order[n] = n;
        }
        QRandomGenerator random(42);
        std::shuffle(order.begin(), order.end(), random);
        const int twins = allTwins ? persons : persons / 50;
        for (int n = 0; n < persons; ++n) {
            const int slot = order[n];
            const QString name = slot < twins ? QStringLiteral("Twin %1").arg(slot / 2) : QStringLiteral("Person %1").arg(slot);
            const QString uri = QStringLiteral("bulk:/c%1").arg(n, 7, 10, QLatin1Char('0'));
            m_contacts.insert(uri, AbstractContact::Ptr(new NamedContact(name)));
        }
    }
};

/// Starts @p job and returns the milliseconds until its result.
double runJob(VyJob *job)
{
    QEventLoop loop;
    QObject::connect(job, &VyJob::result, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    job->start();
    loop.exec();
    return timer.nsecsElapsed() / 1e6;
}

void report(const char *what, std::vector<double> ms, const char *target)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-46s min %9.2f ms  median %9.2f ms  max %9.2f ms  (%zu runs; target %s)\n", what, ms.front(), ms[ms.size() / 2],
                ms.back(), ms.size(), target);
}

int storedPersons()
{
    return int(PersonManager::instance()->allPersons().uniqueKeys().size());
}

void clearStoredPersons()
{
    const QList<QString> merged = PersonManager::instance()->allPersons().uniqueKeys();
    for (const QString &person : merged) {
        PersonManager::instance()->unmergeContact(person);
    }
}

QList<Match> findAll(PersonsModel *model, double *ms, DuplicatesFinder::Rule rule = DuplicatesFinder::ExactNameRule)
{
    QList<Match> matches;
    auto *finder = new DuplicatesFinder(model);
    finder->setRule(rule);
    QObject::connect(finder, &VyJob::result, [&matches](VyJob *job) {
        matches = static_cast<DuplicatesFinder *>(job)->results();
    });
    *ms = runJob(finder);
    return matches;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int persons = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;

    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    PersonManager::instance(tmp.filePath(QStringLiteral("persondb")));
    PersonPluginManager::setAutoloadDataSourcePlugins(false);

    QElapsedTimer timer;
    std::vector<double> search;
    {
        PersonPluginManager::addDataSource(QStringLiteral("bulk"), new TwinsSource(persons));
        timer.start();
        PersonsModel model;
        std::printf("A. model of %d persons built in %.0f ms\n", model.rowCount(), timer.nsecsElapsed() / 1e6);

        QList<Match> matches;
        for (int run = 0; run < runs; ++run) {
            double ms = 0;
            matches = findAll(&model, &ms);
            search.push_back(ms);
            if (matches.size() != persons / 100) {
                std::fprintf(stderr, "expected %d matches, found %lld\n", persons / 100, qlonglong(matches.size()));
                return 1;
            }
        }
        report("A. all-persons search (finder job)", search, "< 500 ms");

        // The evidence rule through the same job and model (names only here;
        // bench_evidence times it on realistic cards).
        std::vector<double> evidence;
        for (int run = 0; run < runs; ++run) {
            double ms = 0;
            const QList<Match> found = findAll(&model, &ms, DuplicatesFinder::EvidenceRule);
            evidence.push_back(ms);
            if (found.size() != persons / 100) {
                std::fprintf(stderr, "evidence rule: expected %d matches, found %lld\n", persons / 100, qlonglong(found.size()));
                return 1;
            }
        }
        report("A. the same with the evidence rule", evidence, "< 1000 ms");

        // The pairwise rule on a slice of the rows, extrapolated to all of them.
        const int slice = std::min(persons, 3000);
        QList<AbstractContact::Ptr> contacts;
        for (int row = 0; row < slice; ++row) {
            contacts << model.index(row, 0).data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
        }
        timer.restart();
        int found = 0;
        for (int i = 0; i < slice; ++i) {
            for (int j = 0; j < i; ++j) {
                found += Match::matchAt(contacts.at(i), contacts.at(j)).isEmpty() ? 0 : 1;
            }
        }
        const double sliceMs = timer.nsecsElapsed() / 1e6;
        const double pairs = double(slice) * (slice - 1) / 2;
        const double allPairs = double(persons) * (persons - 1) / 2;
        std::printf("A. pairwise rule: %.0f pairs in %.0f ms; for %d persons about %.0f s\n", pairs, sliceMs, persons,
                    sliceMs * allPairs / pairs / 1000);

        const double solveMs = runJob(new MatchesSolver(matches, &model));
        if (model.rowCount() != persons - matches.size()) {
            std::fprintf(stderr, "after merging: %d rows\n", model.rowCount());
            return 1;
        }
        std::printf("A. merging the %lld matches in this model (solver job): %.0f ms\n", qlonglong(matches.size()), solveMs);
        clearStoredPersons();
    }

    std::vector<double> solve;
    for (int run = 0; run < runs; ++run) {
        PersonPluginManager::addDataSource(QStringLiteral("bulk"), new TwinsSource(2000, true));
        PersonsModel model;
        double ms = 0;
        const QList<Match> matches = findAll(&model, &ms);
        if (matches.size() != 1000) {
            std::fprintf(stderr, "B: expected 1000 matches, found %lld\n", qlonglong(matches.size()));
            return 1;
        }
        solve.push_back(runJob(new MatchesSolver(matches, &model)));
        if (storedPersons() != 1000 || model.rowCount() != 1000) {
            std::fprintf(stderr, "B: after merging %d stored persons, %d rows\n", storedPersons(), model.rowCount());
            return 1;
        }
        clearStoredPersons();
    }
    report("B. 1,000 matches, model of 2,000 (solver job)", solve, "< 3000 ms");

    std::vector<double> alone;
    for (int run = 0; run < runs; ++run) {
        QStandardItemModel rows(2000, 1);
        for (int row = 0; row < 2000; ++row) {
            rows.setData(rows.index(row, 0), QStringLiteral("bulk:/alone%1-%2").arg(run).arg(row), PersonsModel::PersonUriRole);
        }
        QList<Match> matches;
        for (int pair = 0; pair < 1000; ++pair) {
            matches << Match({Match::NameMatch}, rows.index(2 * pair, 0), rows.index(2 * pair + 1, 0));
        }
        alone.push_back(runJob(new MatchesSolver(matches, nullptr)));
        if (storedPersons() != 1000) {
            std::fprintf(stderr, "C: after merging %d stored persons\n", storedPersons());
            return 1;
        }
        clearStoredPersons();
    }
    report("C. 1,000 matches, no model (solver job)", alone, "< 3000 ms");
    return 0;
}
