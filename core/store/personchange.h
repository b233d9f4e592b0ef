#ifndef SOREVAN_PERSONCHANGE_H
#define SOREVAN_PERSONCHANGE_H

#include "lx6people_export.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

namespace Sorevan
{
/**
 * What one change did to one contact: the person it belonged to before and
 * after. An empty person URI means the contact had (or has) no row, so it
 * was (or is) a person of its own.
 */
struct ContactMove
{
    QString contactUri;
    QString fromPersonUri;
    QString toPersonUri;

    bool operator==(const ContactMove &other) const
    {
        return contactUri == other.contactUri && fromPersonUri == other.fromPersonUri && toPersonUri == other.toPersonUri;
    }
    bool operator!=(const ContactMove &other) const { return !(*this == other); }
};

/**
 * What one change did to one card (a contact its source keeps as a card):
 * deleted it into the trash, put it back from there, created it, or
 * replaced its text. The journal keeps what undo needs beside it (the
 * trashed bytes, the text before and after an edit).
 */
struct CardStep
{
    enum Action : int {
        /// The card was deleted, kept in the trash.
        Removed,
        /// The card was put back from the trash at its place.
        Restored,
        /// The card was made new (added, imported).
        Created,
        /// The card's text was replaced (an edit).
        Replaced,
    };
    QString contactUri;
    Action action = Removed;
    /// The card's name (its FN) when the change was made, for history.
    QString name;
    /// Where the card is kept: a file's path.
    QString location;

    bool operator==(const CardStep &other) const
    {
        return contactUri == other.contactUri && action == other.action && name == other.name && location == other.location;
    }
};

class PersonChangeData;

/**
 * One entry of the persons database's journal: a merge, an unmerge, an undo,
 * a decision that two contacts are not the same person (or its withdrawal),
 * a contact URI that followed its file to a new place, or a change of cards
 * (deleted into the trash, edited, created, imported).
 *
 * Every process that changes the database appends one entry per change, in
 * the transaction of the change itself, so the journal is the full story of
 * the persons table since it gained the journal. Entries are numbered in
 * ascending order; a default-constructed entry is invalid (id 0).
 */
class LX6PEOPLE_EXPORT PersonChange
{
    Q_GADGET
    Q_PROPERTY(qint64 id READ id)
    Q_PROPERTY(Kind kind READ kind)
    Q_PROPERTY(QDateTime time READ time)
    Q_PROPERTY(QString personUri READ personUri)
    Q_PROPERTY(QStringList contactUris READ contactUris)
    Q_PROPERTY(qint64 undoes READ undoes)
    Q_PROPERTY(qint64 undoneBy READ undoneBy)
    Q_PROPERTY(QString origin READ origin)
    Q_PROPERTY(bool automatic READ isAutomatic)
public:
    enum Kind : int {
        Invalid = 0,
        /// Contacts and persons joined into personUri().
        Merge,
        /// personUri() dissolved, or one contact detached from it.
        Unmerge,
        /// The moves of the change undoes() taken back.
        Undo,
        /// Two contacts recorded as not the same person.
        Separate,
        /// Such a decision withdrawn.
        Unseparate,
        /// Stored contact URIs replaced by new ones (a moved file or data location).
        Rename,
        /// The change undoes() did again: an undo taken back.
        Redo,
        /// Deleted contacts' rows and decisions removed; cannot be undone.
        Delete,
        /// Cards deleted into the trash, their rows and decisions removed; undo puts them back.
        CardDelete,
        /// A card's text replaced; undo writes the text before (while the card is as the edit left it).
        CardEdit,
        /// A card made new; undo moves it to the trash.
        CardCreate,
        /// The cards of one import; undo moves them all to the trash.
        CardImport,
    };
    Q_ENUM(Kind)

    PersonChange();
    PersonChange(const PersonChange &other);
    PersonChange &operator=(const PersonChange &other);
    ~PersonChange();

    bool isValid() const;
    qint64 id() const;
    Kind kind() const;
    /// When the change was made, in UTC.
    QDateTime time() const;
    /// The person the change is about: a merge's target, a dissolved person; may be empty.
    QString personUri() const;
    /// Per contact, the persons before and after, in the order the change made them.
    QList<ContactMove> moves() const;
    /// The contacts of moves(), in order; for a decision, the two contacts.
    QStringList contactUris() const;
    /// For an undo: the entry it took back; 0 otherwise.
    qint64 undoes() const;
    /// The entry that undid this one, 0 while it stands.
    qint64 undoneBy() const;
    bool isUndone() const;
    /// The program that made the change ("name[pid]").
    QString origin() const;
    /// Whether the framework made the change by itself (a contact followed to its new URI), not a user.
    bool isAutomatic() const;
    /**
     * The "not the same person" decisions the change recorded, as pairs of
     * contact URIs, the lesser first: a Separate's, a split's that kept its
     * contacts apart, a Rename's under the new URIs.
     */
    QList<QPair<QString, QString>> pairsAdded() const;
    /// The decisions the change withdrew: an Unseparate's, a Rename's under the old URIs, a Delete's.
    QList<QPair<QString, QString>> pairsRemoved() const;

    /// What the change did to cards, in order: a card change's, and an undo's or redo's of one; empty for the others.
    QList<CardStep> cards() const;
    /// Whether the change changed cards (cards() is not empty).
    bool changesCards() const;

    /// The stored word of @p kind ("merge", "unmerge", ...); empty for Invalid.
    static QString kindName(Kind kind);
    /// The kind for a stored word; Invalid for an unknown one.
    static Kind kindFromName(const QString &name);

private:
    friend class PersonJournal;
    QSharedDataPointer<PersonChangeData> d;
};
}

Q_DECLARE_METATYPE(Sorevan::PersonChange)
Q_DECLARE_METATYPE(Sorevan::ContactMove)
Q_DECLARE_METATYPE(Sorevan::CardStep)

#endif
