/*
 * Prints a line for each person added, changed or removed and for each recorded change, until the
 * event loop ends. The session loads the model first; then the model's signals are connected to
 * the printing functions, and a signal of the person manager supplies the journal lines. The
 * handlers share one table of names by URI, which lets a removal still show whom it concerns.
 * Events go to standard output, the greeting to the error stream.
 */
#include "commands.h"

#include "../output.h"
#include "../session.h"
#include "changeformat.h"

#include <personmanager.h>

#include <personsmodel.h>

#include <QCoreApplication>
#include <QHash>

#include <memory>
#include <vyi18n.h>

using Sorevan::PersonsModel;

namespace
{
void printLine(const char *what, const QString &uri, const QString &name)
{
    // Qt::endl flushes as well, so a reader at the other end of a pipe sees the line at once.
    out() << what << ' ' << terminalText(uri) << ' ' << terminalText(name) << Qt::endl;
}

QString uriOf(const QModelIndex &person)
{
    return person.data(PersonsModel::PersonUriRole).toString();
}

QString nameOf(const QModelIndex &person)
{
    return person.data(PersonsModel::FormattedNameRole).toString();
}

// Call this after the model is loaded: rows already there are only noted, and print no "added"
// line.
void followPersonRows(PersonsModel *model)
{
    // The names as last shown: a person's row has lost its contacts, and so
    // its name, by the time its removal is announced.
    auto names = std::make_shared<QHash<QString, QString>>();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex person = model->index(row, 0);
        names->insert(uriOf(person), nameOf(person));
    }
    // The handlers hold the shared pointer by value, which keeps the table alive after this
    // function returns. A valid parent means the rows are contacts below a person, and those are
    // not reported.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [model, names](const QModelIndex &parent, int first, int last) {
        if (parent.isValid()) {
            return;
        }
        for (int row = first; row <= last; ++row) {
            const QModelIndex person = model->index(row, 0);
            names->insert(uriOf(person), nameOf(person));
            printLine("added", uriOf(person), nameOf(person));
        }
    });
    // The signal before the removal is needed, as afterwards the rows can no longer be asked for
    // their URI.
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, model,
                     [model, names](const QModelIndex &parent, int first, int last) {
                         if (parent.isValid()) {
                             return;
                         }
                         for (int row = first; row <= last; ++row) {
                             const QModelIndex person = model->index(row, 0);
                             const QString uri = uriOf(person);
                             const QString name = nameOf(person);
                             // The row's own name wins; the remembered one steps in when it is
                             // empty. The entry is dropped only after it was read.
                             printLine("removed", uri, name.isEmpty() ? names->value(uri) : name);
                             names->remove(uri);
                         }
                     });
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, [names](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
        if (topLeft.parent().isValid()) {
            return; // the person row reports the change too
        }
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            // Column 0 is read whatever column the change began in. The table is refreshed here
            // too, so a later removal shows the new name.
            const QModelIndex person = topLeft.sibling(row, 0);
            names->insert(uriOf(person), nameOf(person));
            printLine("changed", uriOf(person), nameOf(person));
        }
    });
}

int watch(const Invocation &)
{
    // The database is created when missing: merges other programs make
    // later are followed through the file. One that can only be read, or is
    // busy for now, is followed all the same.
    Session session(DatabaseAccess::Follow);
    if (!session.load(true)) {
        return ExitFailure;
    }
    followPersonRows(session.model());
    // Merges, unmerges, undos and decisions, also those other programs make.
    QObject::connect(PersonManager::instance(), &PersonManager::changeRecorded, session.model(), [](const Sorevan::PersonChange &change) {
        out() << "journal " << changeLine(change) << Qt::endl;
    });
    err() << i18np("Watching %1 person; interrupt to stop.", "Watching %1 persons; interrupt to stop.", session.model()->rowCount())
          << Qt::endl;
    // The session must outlive the loop, since the model it provides is the sender or context of
    // the connections.
    return QCoreApplication::exec();
}
}

CommandDefinition watchCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("watch");
    definition.summary = i18n("prints every person added, changed or removed, as it happens, until\n"
                              "interrupted (lines: added|changed|removed URI NAME), and every merge,\n"
                              "unmerge, undo or decision, also of other programs (lines: journal ENTRY)");
    definition.argumentsHint = i18n("watch takes no arguments");
    definition.run = watch;
    return definition;
}
