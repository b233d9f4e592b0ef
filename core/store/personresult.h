#ifndef SOREVAN_PERSONRESULT_H
#define SOREVAN_PERSONRESULT_H

#include "lx6people_export.h"
#include "personchange.h"

#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

namespace Sorevan
{
class PersonResultData;

/**
 * What one operation of the persons database did: a merge, an unmerge, a
 * decision, an undo, or opening the file.
 *
 * A value: the operation, a code that says how it ended, the arguments it was
 * given, the person it left (a merge's target, the person a split dissolved),
 * the contacts it moved, the journal entry it wrote, and a sentence for the
 * user, translated, that says what happened or why nothing did.
 */
class LX6PEOPLE_EXPORT PersonResult
{
    Q_GADGET
    Q_PROPERTY(Operation operation READ operation)
    Q_PROPERTY(Code code READ code)
    Q_PROPERTY(bool ok READ isOk)
    Q_PROPERTY(QStringList arguments READ arguments)
    Q_PROPERTY(QString personUri READ personUri)
    Q_PROPERTY(QStringList contactUris READ contactUris)
    Q_PROPERTY(Sorevan::PersonChange change READ change)
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(QString detail READ detail)
public:
    enum Operation : int {
        NoOperation = 0,
        Open,
        Merge,
        Unmerge,
        Separate,
        Undo,
        Rename,
        Forget,
        /// Contacts deleted into the trash.
        Delete,
        /// New or edited cards recorded in the journal.
        RecordCards,
        /// The trash emptied.
        EmptyTrash,
    };
    Q_ENUM(Operation)

    enum Code : int {
        /// It was done and stored.
        Done = 0,
        /// Nothing needed doing: it was so already (a decision recorded before, a contact in no person).
        Unchanged,
        /// An argument names nothing that could be one (empty, a malformed person URI, too few URIs).
        InvalidArgument,
        /// A person URI that names no stored person.
        NotFound,
        /// A merge refused: it would join contacts recorded as not the same person.
        KeptApart,
        /// A decision refused: the two are one person.
        SamePerson,
        /// An undo with nothing left to take back.
        NothingToUndo,
        /// An undo of a change the journal does not hold.
        NoSuchChange,
        /// An undo of a change taken back already.
        AlreadyUndone,
        /// An undo refused: later changes moved what the change left.
        NoLongerApplies,
        /// An undo refused: changes of this kind cannot be taken back.
        CannotUndo,
        /// Another program holds the database's lock; trying again later may work.
        Busy,
        /// The database can be read but not changed (a read-only file or directory, or opened read-only).
        ReadOnly,
        /// The database could not be opened (not a persons database, damaged, missing directory).
        NotOpen,
        /// Writing failed (a full disk, an I/O error); nothing was changed.
        Failed,
        /// A data source refused (a read-only card, a link out of its directory, a URI no source keeps); nothing was changed.
        Refused,
    };
    Q_ENUM(Code)

    /// An empty result: NoOperation, Done.
    PersonResult();
    PersonResult(const PersonResult &other);
    PersonResult &operator=(const PersonResult &other);
    ~PersonResult();

    Operation operation() const;
    Code code() const;
    /// Done or Unchanged: the state asked for holds now.
    bool isOk() const;
    /// The URIs (or change number) the operation was given, as given.
    QStringList arguments() const;
    /// The person the operation is about: a merge's person, the person split; may be empty.
    QString personUri() const;
    /// The contacts the operation moved, in order (a split: the contacts freed).
    QStringList contactUris() const;
    /// The journal entry the operation wrote; invalid when it wrote none.
    PersonChange change() const;
    /// A sentence for the user, translated: what happened, or why nothing did.
    QString text() const;
    /// The underlying reason when there is one (SQLite's message, a file's error); not translated.
    QString detail() const;

private:
    friend class PersonResultData;
    explicit PersonResult(PersonResultData *data);
    QSharedDataPointer<PersonResultData> d;
};
}

Q_DECLARE_METATYPE(Sorevan::PersonResult)

#endif
