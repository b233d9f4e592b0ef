/*
 * Keeps an undo and a redo stack of steps and moves steps between them. Changes of persons arrive
 * through PersonManager's changeRecorded signal, and onChangeRecorded() files each by the current
 * mode: replaying, inside an open step, or on its own. This needs the signal to arrive while the
 * change is being made, because the mode flags are set only for that time. Imports and card edits
 * are handed in directly. undo() and redo() pick the way back by which field of the step is
 * filled.
 */
#include "journalundo.h"

#include "cardaccess.h"

#include <personmanager.h>
#include <personpluginmanager.h>

#include <QCoreApplication>
#include <QSet>

using Sorevan::PersonChange;

namespace
{
// How the journal names the program that made a change.
QString thisProgram()
{
    // The result is compared whole with a change's origin, so it must match the journal's form, as
    // in "contacts[4711]". The process id keeps out the changes of a second running copy.
    const QString name = QCoreApplication::applicationName();
    return (name.isEmpty() ? QStringLiteral("?") : name) + QLatin1Char('[') + QString::number(QCoreApplication::applicationPid())
        + QLatin1Char(']');
}
}

// The origin is worked out once, here, so the application's name has to be set before this object
// is built.
JournalUndo::JournalUndo(PersonManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_origin(thisProgram())
{
    connect(m_manager, &PersonManager::changeRecorded, this, &JournalUndo::onChangeRecorded);
}

void JournalUndo::beginStep(const QString &text)
{
    Q_ASSERT(!m_inStep);
    m_open = Step {text, {}, {}, {}, {}, {}};
    m_inStep = true;
}

void JournalUndo::endStep()
{
    if (!m_inStep) {
        return;
    }
    // The step is closed, and m_open emptied below, before push() emits its signals, so a receiver
    // may already begin another step.
    m_inStep = false;
    if (m_open.entries.isEmpty()) {
        return;
    }
    if (m_open.text.isEmpty()) {
        m_open.text = describe(m_open.entries);
    }
    push(std::exchange(m_open, {}));
}

void JournalUndo::recordImport(const QString &text, const QStringList &contactUris)
{
    if (contactUris.isEmpty()) {
        return;
    }
    push(Step {text, {}, contactUris, {}, {}, {}});
}

void JournalUndo::recordCardEdit(const QString &text, const QString &contactUri, const QByteArray &before, const QByteArray &after)
{
    // Saving a card unchanged makes no step, and so does not cost the user the redo stack that
    // push() clears.
    if (before == after) {
        return;
    }
    push(Step {text, {}, {}, contactUri, before, after});
}

bool JournalUndo::rewriteCard(const Step &step, bool undo, QList<Step> *from, QList<Step> *to, QString *error)
{
    // For an edit from A to B, undo expects to find B and writes A; redo expects A and writes B.
    const QByteArray expected = undo ? step.cardAfter : step.cardBefore;
    const QByteArray text = undo ? step.cardBefore : step.cardAfter;
    QString reason;
    if (!CardAccess::rewrite(step.cardUri, expected, text, &reason)) {
        // A refused step returns to the top of the stack it came from, so it can be tried again.
        from->append(step);
        *error = reason;
        Q_EMIT changed();
        return false;
    }
    Step done = step;
    // What the source holds now is what the opposite step expects (a server may rewrite a card it is sent).
    const QByteArray now = CardAccess::currentText(step.cardUri);
    // If undo wrote A but the source now holds A2, cardBefore becomes A2, and a later redo finds
    // what it expects. When the card cannot be read back, the recorded text stays.
    if (!now.isEmpty()) {
        (undo ? done.cardBefore : done.cardAfter) = now;
    }
    to->append(done);
    Q_EMIT changed();
    return true;
}

// Only for new steps. takeBack() and rewriteCard() append to the stacks themselves, since clearing
// m_redo here would throw away the remaining redo steps.
void JournalUndo::push(const Step &step)
{
    m_undo.append(step);
    // A new change makes what was undone before it stale.
    m_redo.clear();
    Q_EMIT changed();
    Q_EMIT stepRecorded(step.text);
}

void JournalUndo::onChangeRecorded(const PersonChange &change)
{
    if (change.origin() != m_origin) {
        return;
    }
    // Tested first, because the entries written by an undo or redo are no new steps; takeBack()
    // collects them for the opposite step.
    if (m_replaying) {
        m_replayed.append(change.id());
    } else if (m_inStep) {
        m_open.entries.append(change.id());
    } else {
        // A change of this program outside a step is one of its own.
        push(Step {describe({change.id()}), {change.id()}, {}, {}, {}, {}});
    }
}

QString JournalUndo::describe(const QList<qint64> &entries) const
{
    QSet<QString> merged;
    int merges = 0;
    int splits = 0;
    int decisions = 0;
    int imported = 0;
    for (const qint64 id : entries) {
        const PersonChange change = m_manager->change(id);
        switch (change.kind()) {
        case PersonChange::CardImport:
            imported += int(change.cards().size());
            break;
        case PersonChange::Merge:
            ++merges;
            // A set is used because several merges can end in the same person: two merges joining
            // three contacts count as three, not as their sum. The contacts are those the person
            // has when the text is made.
            for (const QString &contact : m_manager->contactsForPersonUri(change.personUri())) {
                merged.insert(contact);
            }
            break;
        case PersonChange::Unmerge:
            ++splits;
            break;
        case PersonChange::Separate:
        case PersonChange::Unseparate:
            ++decisions;
            break;
        default:
            break;
        }
    }
    if (imported > 0 && merges == 0 && splits == 0 && decisions == 0) {
        return imported == 1 ? tr("Imported 1 contact") : tr("Imported %1 contacts").arg(imported);
    }
    // Decisions and imports beside a merge do not change its text; merges together with splits
    // fall through to the general text at the end.
    if (merges > 0 && splits == 0) {
        return merged.size() == 1 ? tr("Merged 1 contact") : tr("Merged %1 contacts").arg(merged.size());
    }
    if (splits > 0 && merges == 0) {
        return tr("Split a person");
    }
    if (decisions > 0 && merges == 0 && splits == 0) {
        return tr("Kept apart");
    }
    return tr("Changed persons");
}

bool JournalUndo::canUndo() const
{
    return !m_undo.isEmpty();
}

bool JournalUndo::canRedo() const
{
    return !m_redo.isEmpty();
}

QString JournalUndo::undoText() const
{
    return m_undo.isEmpty() ? QString() : m_undo.last().text;
}

QString JournalUndo::redoText() const
{
    return m_redo.isEmpty() ? QString() : m_redo.last().text;
}

bool JournalUndo::undo(QString *error)
{
    if (m_undo.isEmpty()) {
        return false;
    }
    // The step leaves the stack before any work is done, so each path below decides where it goes
    // next.
    Step step = m_undo.takeLast();
    if (!step.cardUri.isEmpty()) {
        return rewriteCard(step, true, &m_undo, &m_redo, error);
    }
    if (!step.imported.isEmpty()) {
        QStringList failed;
        // A failed deletion does not stop the loop: the other contacts are still deleted, and the
        // failed ones are named together in one message.
        for (const QString &uri : std::as_const(step.imported)) {
            if (!Sorevan::PersonPluginManager::deleteContact(uri)) {
                failed << uri;
            }
        }
        Q_EMIT changed();
        if (!failed.isEmpty()) {
            *error = tr("These contacts could not be deleted: %1").arg(failed.join(QStringLiteral(", ")));
            return false;
        }
        return true;
    }
    return takeBack(step, &m_undo, &m_redo, error);
}

bool JournalUndo::redo(QString *error)
{
    if (m_redo.isEmpty()) {
        return false;
    }
    Step step = m_redo.takeLast();
    if (!step.cardUri.isEmpty()) {
        return rewriteCard(step, false, &m_redo, &m_undo, error);
    }
    // No branch for imports is needed, since undo() never puts an import on the redo stack.
    return takeBack(step, &m_redo, &m_undo, error);
}

bool JournalUndo::takeBack(Step step, QList<Step> *from, QList<Step> *to, QString *error)
{
    // An undo and a redo are both the journal's undo of the step's entries,
    // newest first; what the journal writes for them becomes the opposite step.
    m_replaying = true;
    m_replayed.clear();
    bool ok = true;
    int done = 0;
    // Entries {7, 8} are undone as 8, then 7. If the journal records these undos as 9 and 10, the
    // opposite step holds {9, 10}, and taking that back undoes 10, then 9.
    for (int i = step.entries.size() - 1; i >= 0; --i) {
        if (!m_manager->undoChange(step.entries.at(i), error)) {
            ok = false;
            break;
        }
        ++done;
    }
    m_replaying = false;
    // Runs after a refusal too: the entries that were taken back form an opposite step of their
    // own.
    if (!m_replayed.isEmpty()) {
        to->append(Step {step.text, m_replayed, {}, {}, {}, {}});
    }
    // With entries {5, 6, 7}, where 7 is undone and 6 refused, done is 1 and {5, 6} goes back to
    // the stack it came from.
    if (!ok) {
        // What was not taken back stays where it was.
        step.entries.resize(step.entries.size() - done);
        if (!step.entries.isEmpty()) {
            from->append(step);
        }
    }
    // Sent on failure as well, since a partly replayed step alters both stacks.
    Q_EMIT changed();
    return ok;
}
