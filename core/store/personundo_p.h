#ifndef SOREVAN_PERSONUNDO_P_H
#define SOREVAN_PERSONUNDO_P_H

#include "lx6people_export.h"
#include "personchange.h"

#include <QList>
#include <QString>

#include <functional>

namespace Sorevan
{
/// What undoing a change would do, or why it cannot be done.
struct UndoPlan
{
    bool ok = false;
    /// Why the undo is refused; empty when ok.
    QString reason;
    /// The moves that take the change back, in the change's own order.
    QList<ContactMove> moves;
};

/**
 * Plans the undo of a change of the persons table from the table's current
 * state, read through @p personOf (a contact's person URI, empty without a
 * row) and @p arrivedSince (the contacts that later changes moved into a
 * person and that are still there).
 *
 * An undo restores exactly the rows the change replaced, so it applies only
 * while those rows are as the change left them: every contact of the change
 * still with the person the change gave it, and no contact that a later
 * change put into one of the persons the change formed, joined or emptied
 * still there (joined since, or an id freed by the change and handed out
 * again). Anything else is refused with a reason naming the
 * contact or person; guessing would join or split people nobody asked for.
 */
UndoPlan LX6PEOPLE_TEST_EXPORT planPersonsUndo(const PersonChange &change, const std::function<QString(const QString &)> &personOf,
                                               const std::function<QStringList(const QString &)> &arrivedSince);
}

#endif
