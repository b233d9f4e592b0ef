#include "commands.h"

#include "../output.h"
#include "../session.h"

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
    Session session;
    if (!session.load(true)) {
        return ExitFailure;
    }
    followPersonRows(session.model());
    err() << "Watching " << session.model()->rowCount() << " person(s); interrupt to stop." << Qt::endl;
    return QCoreApplication::exec();
}
}

CommandSpec watchCommand()
{
    CommandSpec spec;
    spec.name = QStringLiteral("watch");
    spec.summary = QStringLiteral("prints every person added, changed or removed, as it happens, until\n"
                                  "interrupted (lines: added|changed|removed URI NAME)");
    spec.argumentsHint = QStringLiteral("watch takes no arguments");
    spec.run = watch;
    return spec;
}
