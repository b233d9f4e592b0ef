#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"
#include "changeformat.h"

#include <personchange.h>
#include <personmanager.h>
#include <vyfileutils.h>

#include <QRegularExpression>

#include <sys/stat.h>
#include <vyi18n.h>

namespace
{
const QLatin1String vcardScheme("vcard:/");

// The change a plain undo takes back: the user's newest change that is
// neither an undo nor undone (contacts followed to new files are not the
// user's). Read page by page: it is nearly always on the first.
Sorevan::PersonChange lastUndoable(PersonManager *db)
{
    constexpr int page = 200;
    QList<Sorevan::PersonChange> changes = db->history(page);
    while (!changes.isEmpty()) {
        for (const Sorevan::PersonChange &change : std::as_const(changes)) {
            if (change.undoes() == 0 && !change.isUndone() && !change.isAutomatic()) {
                return change;
            }
        }
        changes = db->historyBefore(changes.last().id(), page);
    }
    return Sorevan::PersonChange();
}

// Why taking back a rename (a relocate, a card followed to its new name)
// would point persons at cards that are not there; empty when it would not.
QString renameUndoProblem(const Sorevan::PersonChange &change)
{
    if (change.kind() != Sorevan::PersonChange::Rename) {
        return QString();
    }
    QStringList missing;
    for (const Sorevan::ContactMove &move : change.moves()) {
        // The old URIs are the ones that leave a person.
        if (move.fromPersonUri.isEmpty() || !move.toPersonUri.isEmpty() || !move.contactUri.startsWith(vcardScheme)) {
            continue;
        }
        const QString file = move.contactUri.mid(vcardScheme.size());
        struct stat st;
        if (::stat(VyFileUtils::encodeFileName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            missing << file;
        }
    }
    if (missing.isEmpty()) {
        return QString();
    }
    missing.sort();
    return i18np("change %2 moved %1 card that is not back at its old place, %3; nothing changed",
                 "change %2 moved %1 cards that are not back at their old place, for example %3; nothing changed", missing.size(),
                 change.id(), terminalText(missing.first()));
}

int undo(const Invocation &invocation)
{
    qint64 id = 0;
    if (!invocation.arguments().isEmpty()) {
        // Digits only, as change numbers are printed: not " 3", "+3" or "3e0".
        const QString given = invocation.arguments().first();
        static const QRegularExpression number(QStringLiteral("^[1-9][0-9]{0,17}$"));
        if (!number.match(given).hasMatch()) {
            return misuse(i18n("undo takes the number of a change (see history), not \"%1\"").arg(terminalText(given)));
        }
        id = given.toLongLong();
    }
    if (!preparePersonsDatabase(DatabaseAccess::ReadWrite)) {
        return ExitFailure;
    }
    PersonManager *const db = PersonManager::instance();
    const Sorevan::PersonChange target = id > 0 ? db->change(id) : lastUndoable(db);
    const QString problem = renameUndoProblem(target);
    if (!problem.isEmpty()) {
        return fail(i18n("cannot undo: %1").arg(problem));
    }
    // The change looked at is the one taken back, also when another program
    // makes a newer one meanwhile.
    const Sorevan::PersonResult result = db->undo(target.isValid() ? target.id() : id);
    if (!result.isOk()) {
        if (result.code() == Sorevan::PersonResult::Busy || result.code() == Sorevan::PersonResult::ReadOnly
            || result.code() == Sorevan::PersonResult::NotOpen || result.code() == Sorevan::PersonResult::Failed) {
            return failWith(result);
        }
        return fail(i18n("cannot undo: %1").arg(terminalText(result.detail().isEmpty() ? result.text() : result.detail())));
    }
    // The entry this undo wrote, not whatever is newest by now.
    out() << changeLine(result.change()) << Qt::endl;
    return ExitSuccess;
}
}

CommandDefinition undoCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("undo");
    definition.synopsis = QStringLiteral("[ID]");
    definition.summary = i18n("takes back change ID of the history, or your newest one that is not\n"
                              "undone; refused when a later change touched the same people");
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("undo takes at most one change number");
    definition.run = undo;
    return definition;
}
