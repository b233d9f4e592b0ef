// How long the merge dialog takes to open over a book of many namesakes:
// 320 names shared by about 156 persons each (50,000 persons), where one
// match per pair of namesakes would be 3.9 million matches. Timed from
// setPersonsModel() until the groups are listed and painted, under both
// rules (target: at most 1 s each).
// Usage: bench_mergedialog [persons, default 50000] [names, default 320] [runs, default 3]

#include "bulksource.h"

#include <mergedelegate.h>
#include <mergedialog.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personsmodel.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Sorevan;

namespace
{
/// @p persons contacts named by @p names names in turn: each name is shared by persons / names of them.
class NamesakesSource : public BulkSource
{
public:
    NamesakesSource(int persons, int names)
    {
        for (int n = 0; n < persons; ++n) {
            m_contacts.insert(QStringLiteral("bulk:/c%1").arg(n, 7, 10, QLatin1Char('0')),
                              AbstractContact::Ptr(new NamedContact(QStringLiteral("Namesake %1").arg(n % names))));
        }
    }
};

struct Opened
{
    double ms = 0;
    int groups = 0;
    int children = 0;
};

Opened open(PersonsModel *model, DuplicatesFinder::Rule rule)
{
    Opened opened;
    MergeDialog dialog;
    dialog.setDuplicatesRule(rule);
    dialog.resize(640, 560);
    dialog.show();
    QElapsedTimer timer;
    timer.start();
    dialog.setPersonsModel(model);
    auto *view = dialog.findChild<QListView *>();
    while (!qobject_cast<MergeDelegate *>(view->itemDelegate())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    // Until the first rows are on the screen.
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    opened.ms = timer.nsecsElapsed() / 1e6;
    const auto *groups = qobject_cast<const QStandardItemModel *>(view->model());
    opened.groups = groups->rowCount();
    for (int row = 0; row < groups->rowCount(); ++row) {
        opened.children += groups->item(row)->rowCount();
    }
    return opened;
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int persons = argc > 1 ? std::max(2, atoi(argv[1])) : 50000;
    const int names = argc > 2 ? std::max(1, atoi(argv[2])) : 320;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;

    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    PersonManager::instance(tmp.filePath(QStringLiteral("persondb")));
    PersonPluginManager::setAutoloadDataSourcePlugins(false);
    PersonPluginManager::addDataSource(QStringLiteral("bulk"), new NamesakesSource(persons, names));
    PersonsModel model;
    std::printf("model of %d persons, %d names (about %d persons each)\n", model.rowCount(), names, persons / names);

    for (const auto &[rule, label] :
         {std::pair {DuplicatesFinder::ExactNameRule, "exact names"}, std::pair {DuplicatesFinder::EvidenceRule, "evidence rule"}}) {
        std::vector<double> times;
        Opened last;
        for (int run = 0; run < runs; ++run) {
            last = open(&model, rule);
            times.push_back(last.ms);
        }
        std::sort(times.begin(), times.end());
        std::printf("merge dialog, %-13s: min %8.1f ms  median %8.1f ms  max %8.1f ms  (%d runs; %d groups, %d rows under them; "
                    "target <= 1000 ms)\n",
                    label, times.front(), times[times.size() / 2], times.back(), runs, last.groups, last.children);
    }
    return 0;
}
