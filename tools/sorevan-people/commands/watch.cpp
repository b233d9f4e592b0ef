#include "commands.h"

#include "../output.h"
#include "../session.h"
#include "changeformat.h"

#include <personmanager.h>

#include <personsmodel.h>

#include <QCoreApplication>

using Sorevan::PersonsModel;

namespace
{
void printLine(const char *what, const QModelIndex &person)
{
    out() << what << ' ' << terminalText(person.data(PersonsModel::PersonUriRole).toString()) << ' '
          << terminalText(person.data(PersonsModel::FormattedNameRole).toString()) << Qt::endl;
}

void followPersonRows(PersonsModel *model)
{
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [model](const QModelIndex &parent, int first, int last) {
        if (parent.isValid()) {
            return;
        }
        for (int row = first; row <= last; ++row) {
            printLine("added", model->index(row, 0));
        }
    });
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, model, [model](const QModelIndex &parent, int first, int last) {
        if (parent.isValid()) {
            return;
        }
        for (int row = first; row <= last; ++row) {
            printLine("removed", model->index(row, 0));
        }
    });
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, [](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
        if (topLeft.parent().isValid()) {
            return; // the person row reports the change too
        }
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            printLine("changed", topLeft.sibling(row, 0));
        }
    });
}

int watch(const Invocation &)
{
    // The database is created when missing: merges other programs make
    // later are followed through the file, which an empty stand-in lacks.
    Session session(DatabaseAccess::ReadWrite);
    if (!session.load(true)) {
        return ExitFailure;
    }
    followPersonRows(session.model());
    // Merges, unmerges, undos and decisions, also those other programs make.
    QObject::connect(PersonManager::instance(), &PersonManager::changeRecorded, session.model(), [](const Sorevan::PersonChange &change) {
        out() << "journal " << changeLine(change) << Qt::endl;
    });
    err() << "Watching " << session.model()->rowCount() << " person(s); interrupt to stop." << Qt::endl;
    return QCoreApplication::exec();
}
}

CommandSpec watchCommand()
{
    CommandSpec spec;
    spec.name = QStringLiteral("watch");
    spec.summary = QStringLiteral("prints every person added, changed or removed, as it happens, until\n"
                                  "interrupted (lines: added|changed|removed URI NAME), and every merge,\n"
                                  "unmerge, undo or decision, also of other programs (lines: journal ENTRY)");
    spec.argumentsHint = QStringLiteral("watch takes no arguments");
    spec.run = watch;
    return spec;
}
