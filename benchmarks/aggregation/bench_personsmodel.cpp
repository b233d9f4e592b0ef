// Timing and memory figures of the persons model at scale.
//
// Two in-memory sources hold N contacts in all (N/2 each); N/10 of them are
// stored in N/50 persons of five contacts in a persons database in a
// temporary directory. Measured: building the model, the heap it holds, 10,000
// change reports, and 10,000 removal reports one by one in three patterns.
//
// Usage: bench_personsmodel [--contacts N] [--no-removals] [--no-growth]
//   N defaults to 100000; the growth figure builds a model of 2N as well.

#include "testsupport.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personsmodel.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Sorevan;

namespace
{
QObject *g_sources[2];
QString g_dbPath;

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

QString contactUri(int source, int n)
{
    return QStringLiteral("%1:/c%2")
        .arg(source == 0 ? QStringLiteral("memory") : QStringLiteral("memory2"))
        .arg(n, 7, 10, QLatin1Char('0'));
}

// Contact i of the whole set: even i in the first source, odd in the second.
QString contactOf(int i)
{
    return contactUri(i % 2, i / 2);
}

// Every tenth contact is stored; five consecutive stored contacts form one person.
bool isStored(int i)
{
    return i % 10 == 0;
}

void fillSources(int total)
{
    for (QObject *source : g_sources) {
        TestSupport::clearContacts(source);
        TestSupport::addContacts(source, total / 2, QStringLiteral("c"));
    }
}

// Written through a connection of its own: much faster than thousands of merges.
void fillDatabase(int total)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("benchsetup"));
    db.setDatabaseName(g_dbPath);
    db.open();
    {
        QSqlQuery query(db);
        query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
        query.exec(QStringLiteral("DELETE FROM persons"));
        db.transaction();
        query.prepare(QStringLiteral("INSERT INTO persons VALUES (?, ?)"));
        int stored = 0;
        for (int i = 0; i < total; ++i) {
            if (isStored(i)) {
                query.addBindValue(contactOf(i));
                query.addBindValue(stored / 5 + 1);
                query.exec();
                ++stored;
            }
        }
        db.commit();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("benchsetup"));
}

struct BuildFigures
{
    double ms;
    double heapMB;
    int rows;
};

BuildFigures build(std::unique_ptr<PersonsModel> &model)
{
    const size_t before = heapInUse();
    QElapsedTimer timer;
    timer.start();
    model = std::make_unique<PersonsModel>();
    const double ms = timer.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents(); // the queued completion calls
    return {ms, (heapInUse() - before) / 1048576.0, model->rowCount()};
}

QSharedPointer<AllContactsMonitor> monitorOf(int source)
{
    return static_cast<BasePersonsDataSource *>(g_sources[source])->allContactsMonitor();
}

double timeChanges(int total)
{
    std::unique_ptr<PersonsModel> model;
    build(model);
    int notifications = 0;
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged, [&notifications] {
        ++notifications;
    });
    QSharedPointer<AllContactsMonitor> monitors[2] = {monitorOf(0), monitorOf(1)};
    const QMap<QString, AbstractContact::Ptr> contacts[2] = {monitors[0]->contacts(), monitors[1]->contacts()};
    std::vector<std::pair<int, QString>> reports;
    const int step = total / 10000;
    for (int i = 0; i < total && reports.size() < 10000; i += step) {
        reports.emplace_back(i % 2, contactOf(i));
    }
    std::vector<AbstractContact::Ptr> handles;
    for (const auto &[source, uri] : reports) {
        handles.push_back(contacts[source].value(uri));
    }
    QElapsedTimer timer;
    timer.start();
    for (size_t k = 0; k < reports.size(); ++k) {
        Q_EMIT monitors[reports[k].first]->contactChanged(reports[k].second, handles[k]);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (notifications != 2 * int(reports.size())) {
        std::printf("  unexpected: %d dataChanged for %zu reports\n", notifications, reports.size());
    }
    return ms;
}

enum class RemovalPattern { SpreadUnmerged, StoredPersons, LastRows };

double timeRemovals(int total, RemovalPattern pattern)
{
    std::unique_ptr<PersonsModel> model;
    build(model);
    QSharedPointer<AllContactsMonitor> monitors[2] = {monitorOf(0), monitorOf(1)};
    std::vector<std::pair<int, QString>> reports;
    switch (pattern) {
    case RemovalPattern::SpreadUnmerged: {
        // Unmerged contacts spread evenly over the rows, removed top to bottom.
        const int step = total / 10000;
        for (int i = 1; i < total && reports.size() < 10000; i += step) {
            reports.emplace_back(i % 2, contactOf(i));
        }
        break;
    }
    case RemovalPattern::StoredPersons:
        // Every stored contact: child rows, and the person row with each fifth.
        for (int i = 0; i < total && reports.size() < 10000; ++i) {
            if (isStored(i)) {
                reports.emplace_back(i % 2, contactOf(i));
            }
        }
        break;
    case RemovalPattern::LastRows:
        // The contacts of the last rows (unmerged ones), bottom up: no row lies below.
        for (int row = model->rowCount() - 1; row >= 0 && reports.size() < 10000; --row) {
            const QString uri = model->index(row, 0).data(PersonsModel::PersonUriRole).toString();
            reports.emplace_back(uri.startsWith(QLatin1String("memory2:")) ? 1 : 0, uri);
        }
        break;
    }
    const int rowsBefore = model->rowCount();
    QElapsedTimer timer;
    timer.start();
    for (const auto &[source, uri] : reports) {
        Q_EMIT monitors[source]->contactRemoved(uri);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("    (%zu reports, rows %d -> %d)\n", reports.size(), rowsBefore, model->rowCount());
    return ms;
}

void verdict(const char *what, double value, double limit, const char *unit)
{
    std::printf("%-58s %10.2f %-3s (target < %g %s) %s\n", what, value, unit, limit, unit, value < limit ? "ok" : "MISSED");
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    const int contactsArg = args.indexOf(QStringLiteral("--contacts"));
    const int total = contactsArg > 0 && contactsArg + 1 < args.size() ? args.at(contactsArg + 1).toInt() : 100000;
    if (total < 20000) {
        std::fprintf(stderr, "--contacts must be at least 20000\n");
        return 1;
    }

    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    g_dbPath = dir.filePath(QStringLiteral("persondb"));
    fillDatabase(total);
    PersonManager::instance(g_dbPath);
    TestSupport::useTestPlugins();
    g_sources[0] = PersonPluginManager::dataSource(QStringLiteral("memory"));
    g_sources[1] = PersonPluginManager::dataSource(QStringLiteral("memory2"));
    if (!g_sources[0] || !g_sources[1]) {
        std::fprintf(stderr, "test sources not found below %s\n", SOREVAN_TEST_PLUGIN_ROOT);
        return 1;
    }
    fillSources(total);

    std::printf("%d contacts, %d stored in %d persons\n", total, total / 10, total / 50);
    BuildFigures first;
    {
        std::unique_ptr<PersonsModel> model;
        first = build(model);
        std::printf("  rows: %d\n", first.rows);
        const size_t beforeDelete = heapInUse();
        model.reset();
        std::printf("  heap returned on deletion: %.1f MB\n", (beforeDelete - heapInUse()) / 1048576.0);
    }
    // A second build: the first one also pays for one-time set-up in Qt and the allocator.
    BuildFigures again;
    {
        std::unique_ptr<PersonsModel> model;
        again = build(model);
    }
    verdict("construct and populate (first build)", first.ms, 500, "ms");
    verdict("construct and populate (second build)", again.ms, 500, "ms");
    verdict("heap held by the model", again.heapMB, 150, "MB");
    verdict("10,000 contactChanged reports", timeChanges(total), 100, "ms");
    if (!args.contains(QStringLiteral("--no-removals"))) {
        // Rows are counted in a Fenwick tree rather than kept as persistent
        // indexes, so each removal should cost O(log n), whichever row goes.
        std::printf("  removal of 10,000 contacts one by one:\n");
        verdict("  spread over unmerged rows (top-level rows go)", timeRemovals(total, RemovalPattern::SpreadUnmerged), 5000, "ms");
        verdict("  contacts of stored persons (child rows)", timeRemovals(total, RemovalPattern::StoredPersons), 5000, "ms");
        verdict("  last rows, bottom up", timeRemovals(total, RemovalPattern::LastRows), 5000, "ms");
    }

    if (!args.contains(QStringLiteral("--no-growth"))) {
        const int doubled = 2 * total;
        fillDatabase(doubled);
        fillSources(doubled);
        std::unique_ptr<PersonsModel> model;
        build(model);
        model.reset();
        const BuildFigures big = build(model);
        std::printf("%d contacts: build %.1f ms, heap %.1f MB, rows %d\n", doubled, big.ms, big.heapMB, big.rows);
        verdict("growth of build time for 2N", big.ms / again.ms, 2.3, "x");
        verdict("growth of model heap for 2N", big.heapMB / again.heapMB, 2.3, "x");
    }
    return 0;
}
