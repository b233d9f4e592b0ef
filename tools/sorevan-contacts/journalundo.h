#ifndef SOREVAN_SOREVAN_CONTACTS_JOURNALUNDO_H
#define SOREVAN_SOREVAN_CONTACTS_JOURNALUNDO_H

#include <personchange.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class PersonManager;

/**
 * Undo and redo of this program's changes, over the persons database's
 * journal: each user action (a merge, a split, the merge dialog's work) is
 * one step of one or more journal entries, taken back newest first by
 * undoing its entries in reverse order; redoing a step undoes those undos.
 * Changes other programs make are not steps here, but the database refuses
 * an undo that one of them overtook, and that refusal is reported.
 *
 * An import is a step too: its undo deletes the contacts it wrote (it has
 * no redo). So is an edit of a card: its undo writes the card as it was,
 * its redo as it was made, each only when the card is still what the other
 * left (another program's later change is never overwritten).
 */
class JournalUndo : public QObject
{
    Q_OBJECT
public:
    explicit JournalUndo(PersonManager *manager, QObject *parent = nullptr);

    /**
     * Opens a step named @p text: this program's changes recorded until
     * endStep() belong to it. Steps do not nest. An empty @p text is worked
     * out from the changes ("Merged 3 contacts").
     */
    void beginStep(const QString &text = QString());
    /// Closes the step; a step that recorded nothing is dropped. Announces it with stepRecorded().
    void endStep();
    /// Records an import that wrote the contacts @p contactUris, undone by deleting them.
    void recordImport(const QString &text, const QStringList &contactUris);
    /// Records that the card of @p contactUri was @p before and is @p after now.
    void recordCardEdit(const QString &text, const QString &contactUri, const QByteArray &before, const QByteArray &after);

    bool canUndo() const;
    bool canRedo() const;
    /// What undo() and redo() would take back or do again.
    QString undoText() const;
    QString redoText() const;

    /// Takes the newest step back; false, with @p error, when the database refused (what could be undone is).
    bool undo(QString *error);
    bool redo(QString *error);

Q_SIGNALS:
    /// What can be undone or redone changed.
    void changed();
    /// A step was recorded; @p undoable is false for one that cannot be taken back.
    void stepRecorded(const QString &text);

private:
    struct Step
    {
        QString text;
        QList<qint64> entries;
        QStringList imported;
        QString cardUri;
        QByteArray cardBefore;
        QByteArray cardAfter;
    };

    void onChangeRecorded(const Sorevan::PersonChange &change);
    QString describe(const QList<qint64> &entries) const;
    void push(const Step &step);
    /// Takes back @p step's entries (taken from @p from); the result goes to @p to, what failed back to @p from.
    bool takeBack(Step step, QList<Step> *from, QList<Step> *to, QString *error);
    /// Writes @p step's card back (@p undo) or forward; on success the step moves to @p to, else back to @p from.
    bool rewriteCard(const Step &step, bool undo, QList<Step> *from, QList<Step> *to, QString *error);

    PersonManager *const m_manager;
    const QString m_origin;
    QList<Step> m_undo;
    QList<Step> m_redo;
    Step m_open;
    bool m_inStep = false;
    bool m_replaying = false;
    QList<qint64> m_replayed;
};

#endif
