// PersonManager's journal: history and undo, "not the same person"
// decisions, renamed contacts, and following the changes of other processes.

#include "personmanager.h"
#include "personmanager_p.h"

#include "core_debug.h"
#include "personchangefollower_p.h"
#include "personundo_p.h"

#include <QHash>
#include <QSet>
#include <QSqlError>

#include <numeric>

using namespace Sorevan;

namespace
{
// A URI with this prefix names a person; any other URI is taken as a contact. The length below
// must be changed together with it, since personIdOf() cuts by count alone.
const QLatin1String personUriPrefix("sorevan://");
constexpr int personUriPrefixLength = 10;

bool isPersonUri(const QString &uri)
{
    return uri.startsWith(personUriPrefix);
}

QString personIdOf(const QString &personUri)
{
    return personUri.mid(personUriPrefixLength);
}

// Callers may pass null when they don't want the reason. Nothing is written on success, so a text
// left over from an earlier call stays in place.
void setError(QString *errorMessage, const QString &text)
{
    if (errorMessage) {
        *errorMessage = text;
    }
}

// The inverse of a decision change: the pairs of its moves, two contacts each.
QList<ContactPair> pairsOf(const PersonChange &change)
{
    QList<ContactPair> pairs;
    const QStringList contacts = change.contactUris();
    // The bound keeps i + 1 inside the list: five contacts give the pairs at 0 and 2, and the
    // fifth is ignored. An empty list gives no pairs.
    for (int i = 0; i + 1 < contacts.size(); i += 2) {
        pairs.append(PersonJournal::normalised(contacts.at(i), contacts.at(i + 1)));
    }
    return pairs;
}

// Packs decision pairs into the move format of the journal. Both person fields stay empty because
// no row moves; applyMoves() would read such a move as a detach, so these lists go only to the
// journal.
QList<ContactMove> movesOf(const QList<ContactPair> &pairs)
{
    QList<ContactMove> moves;
    for (const ContactPair &pair : pairs) {
        moves.append(ContactMove {pair.first, QString(), QString()});
        moves.append(ContactMove {pair.second, QString(), QString()});
    }
    return moves;
}
}

// Prepares the journal and, for a database in a file, the follower that reports changes made by
// other processes.
void PersonManagerPrivate::setUpJournal(PersonManager *q)
{
    // The journal object is created even when the database is closed, so a non-null journal does
    // not prove that it can be used. That is why the writing methods check db.isOpen() as well.
    journal = std::make_unique<PersonJournal>(db);
    if (!db.isOpen()) {
        return;
    }
    if (!journal->createTables()) {
        qCWarning(LX_PEOPLE_CORE) << "Couldn't add the journal to the database at" << path;
    }
    // Starting at the newest entry keeps catchUp() from announcing the whole stored history as if
    // it had just happened. A negative id is raised to 0, which makes every later entry count as
    // new.
    lastSeenEntry = std::max<qint64>(journal->lastId(), 0);
    if (path.isEmpty() || path == QLatin1String(":memory:")) {
        return; // no file that another process could share
    }
    follower = new PersonChangeFollower(db, path, q);
    QObject::connect(follower, &PersonChangeFollower::changed, q, [this, q] {
        catchUp(q);
    });
}

void PersonManagerPrivate::tearDownJournal()
{
    // The follower goes before the journal, because its signal leads to catchUp(), which reads the
    // journal. Deleting a null follower is harmless, so this also works for an in-memory database.
    delete follower;
    follower = nullptr;
    journal.reset();
}

// Turns the journal entries after lastSeenEntry into signals, oldest first as the journal hands
// them over. The follower, refresh() and the writing methods here all come through this function;
// it changes no person rows itself.
void PersonManagerPrivate::catchUp(PersonManager *q)
{
    // A receiver of the signals below may call refresh() and land here again. The catchingUp flag
    // stops that inner call, which could otherwise announce later entries before the outer loop
    // reaches them.
    if (catchingUp || writing || !journal || !db.isOpen()) {
        return;
    }
    catchingUp = true;
    const QList<PersonChange> changes = journal->entriesAfter(lastSeenEntry);
    for (const PersonChange &change : changes) {
        // Advanced before the signals go out, so the entry already counts as seen while its
        // receivers run.
        lastSeenEntry = change.id();
        announce(q, change.kind(), change.moves());
        Q_EMIT q->changeRecorded(change);
        if (change.kind() == PersonChange::Separate || change.kind() == PersonChange::Unseparate) {
            Q_EMIT q->separationsChanged();
        }
    }
    catchingUp = false;
}

// Translates the moves of one change into the per-contact signals. It reads only the moves, so it
// serves changes made here and changes read from the journal alike.
void PersonManagerPrivate::announce(PersonManager *q, PersonChange::Kind kind, const QList<ContactMove> &moves)
{
    // Decision moves have an empty toPersonUri. Without this return, the loop at the end would
    // report each contact of a decision as removed from its person.
    if (kind == PersonChange::Separate || kind == PersonChange::Unseparate) {
        return;
    }
    if (kind == PersonChange::Merge) {
        // As the merge itself gives them: the moved contacts leave their
        // persons first, then every contact joins the target.
        for (const ContactMove &move : moves) {
            // Only a contact that had a person has something to leave. If A moves from P1 to P2
            // and B had no person, the signals are: A removed, A added to P2, B added to P2.
            if (!move.fromPersonUri.isEmpty()) {
                Q_EMIT q->contactRemovedFromPerson(move.contactUri);
            }
        }
        for (const ContactMove &move : moves) {
            Q_EMIT q->contactAddedToPerson(move.contactUri, move.toPersonUri);
        }
        return;
    }
    // Undo and rename take the moves in list order. A contact that goes straight from one person
    // to another gives a single added signal here, without a removed signal first.
    for (const ContactMove &move : moves) {
        if (move.toPersonUri.isEmpty()) {
            Q_EMIT q->contactRemovedFromPerson(move.contactUri);
        } else {
            Q_EMIT q->contactAddedToPerson(move.contactUri, move.toPersonUri);
        }
    }
}

// Writes the moves to the person rows, choosing the statement by which end is empty: no target
// detaches, no source adds, and both set moves the row. It stops at the first failure and leaves
// the earlier moves applied, so the caller must hold an open write and roll it back on false.
bool PersonManagerPrivate::applyMoves(const QList<ContactMove> &moves)
{
    for (const ContactMove &move : moves) {
        Statement which;
        QStringList values;
        if (move.toPersonUri.isEmpty()) {
            which = DetachContact;
            values = {move.contactUri};
        } else if (move.fromPersonUri.isEmpty()) {
            which = AddContact;
            // The values are bound by position and the order differs between statements: contact
            // then person when adding, person then contact when moving.
            values = {move.contactUri, personIdOf(move.toPersonUri)};
        } else {
            which = MoveContact;
            values = {personIdOf(move.toPersonUri), move.contactUri};
        }
        if (!exec(which, values)) {
            return false;
        }
        // A statement that matches no row still succeeds in SQL. Counting the rows catches a
        // contact that is no longer stored, which would otherwise leave the journal and the rows
        // telling different stories.
        if (statement(which)->numRowsAffected() != 1) {
            qCWarning(LX_PEOPLE_CORE) << "The row of" << move.contactUri << "is not where the journal says";
            return false;
        }
    }
    return true;
}

// Tells whether joining the groups would bring together two contacts recorded as different
// persons. Pairs inside one group don't count, as those contacts are together already. With groups
// {a, b} and {c}, the pair a/c gives indexes 0 and 1 and returns true, while a/b gives 0 and 0 and
// is passed over.
bool PersonManagerPrivate::joinsSeparated(const QList<QStringList> &groups, QString *why)
{
    if (!journal || !journal->hasSeparations()) {
        return false;
    }
    QHash<QString, int> groupOf;
    QStringList all;
    for (int i = 0; i < groups.size(); ++i) {
        for (const QString &contact : groups.at(i)) {
            // A contact listed in more than one group keeps the index of the last one.
            groupOf.insert(contact, i);
            all << contact;
        }
    }
    const QList<ContactPair> pairs = journal->separationsOf(all);
    for (const ContactPair &pair : pairs) {
        // The -1 stands for a contact in none of the groups; a pair with such an end cannot be
        // joined by this merge.
        const int a = groupOf.value(pair.first, -1);
        const int b = groupOf.value(pair.second, -1);
        if (a >= 0 && b >= 0 && a != b) {
            if (why) {
                *why = pair.first + QLatin1String(" and ") + pair.second;
            }
            return true;
        }
    }
    return false;
}

// Returns true when the merge must be refused. Each person counts as one group of its present
// contacts, and each single contact as a group of its own, so a decision between any two of them
// is found.
bool PersonManagerPrivate::mergeJoinsSeparated(const PersonManager *q, const QStringList &personUris, const QStringList &contactUris)
{
    if (!journal || !journal->hasSeparations()) {
        return false;
    }
    QList<QStringList> groups;
    for (const QString &personUri : personUris) {
        groups.append(q->contactsForPersonUri(personUri));
    }
    for (const QString &contact : contactUris) {
        groups.append(QStringList {contact});
    }
    QString why;
    if (!joinsSeparated(groups, &why)) {
        return false;
    }
    qCWarning(LX_PEOPLE_CORE) << "Refusing to merge contacts recorded as not the same person:" << why;
    return true;
}

// Ends a successful write by announcing its journal entry. Callers commit first, and they call
// catchUp() before appending: raising lastSeenEntry to this id would otherwise skip entries of
// other processes with lower ids that had not been announced yet.
void PersonManagerPrivate::recorded(PersonManager *q, qint64 id)
{
    if (id <= 0) {
        return;
    }
    lastSeenEntry = std::max(lastSeenEntry, id);
    // Read back from the journal, so that receivers get the entry as it was stored, with its id.
    const PersonChange change = journal->entry(id);
    Q_EMIT q->changeRecorded(change);
    if (change.kind() == PersonChange::Separate || change.kind() == PersonChange::Unseparate) {
        Q_EMIT q->separationsChanged();
    }
}

QList<PersonChange> PersonManager::history(int limit) const
{
    return d->journal ? d->journal->latest(limit) : QList<PersonChange>();
}

PersonChange PersonManager::change(qint64 id) const
{
    return d->journal ? d->journal->entry(id) : PersonChange();
}

// Does on request what the follower's signal does, which is useful where a caller cannot wait for
// that signal.
void PersonManager::refresh()
{
    d->catchUp(this);
}

// Reverses one change as a new journal entry and marks the old one as undone by it; an id of 0
// picks the latest change that can be undone. Rows, entry and mark belong to one write, so every
// failure after beginWrite() rolls back before returning. Undo entries are not turned away here,
// so an undo can itself be undone by its id.
bool PersonManager::undoChange(qint64 id, QString *errorMessage)
{
    if (!d->db.isOpen() || !d->journal) {
        setError(errorMessage, QStringLiteral("the persons database is not open"));
        return false;
    }
    if (!d->beginWrite()) {
        setError(errorMessage, QStringLiteral("the persons database is busy or read-only"));
        return false;
    }
    // Runs once the write has begun, so changes of other processes are announced before this one,
    // and the checks below look at a state that receivers have heard about.
    d->catchUp(this);
    PersonManagerPrivate::WriteScope scope(d.get());

    if (id == 0) {
        id = d->journal->lastUndoable();
        if (id == 0) {
            d->rollback();
            setError(errorMessage, QStringLiteral("there is nothing to undo"));
            return false;
        }
    }
    const PersonChange change = d->journal->entry(id);
    if (!change.isValid()) {
        d->rollback();
        setError(errorMessage, QStringLiteral("there is no change %1").arg(id));
        return false;
    }
    if (change.isUndone()) {
        d->rollback();
        setError(errorMessage, QStringLiteral("change %1 was already undone by change %2").arg(id).arg(change.undoneBy()));
        return false;
    }

    qint64 undoId = 0;
    QList<ContactMove> moves;
    PersonChange::Kind kind = PersonChange::Undo;
    if (change.kind() == PersonChange::Separate || change.kind() == PersonChange::Unseparate) {
        // A decision taken back: the pairs it stored go, the pairs it withdrew come back.
        const bool withdraw = change.kind() == PersonChange::Separate;
        kind = withdraw ? PersonChange::Unseparate : PersonChange::Separate;
        // Only pairs that really change are kept. If a change separated a/c and b/c and a/c was
        // withdrawn since, the undo removes b/c and records that pair alone, so undoing the undo
        // would not bring a/c back.
        QList<ContactPair> done;
        for (const ContactPair &pair : pairsOf(change)) {
            bool changed = false;
            const bool ok = withdraw ? d->journal->removeSeparation(pair.first, pair.second, &changed)
                                     : d->journal->addSeparation(pair.first, pair.second, &changed);
            if (!ok) {
                d->rollback();
                setError(errorMessage, QStringLiteral("the decision could not be stored"));
                return false;
            }
            if (changed) {
                done.append(pair);
            }
        }
        // Every pair was already in the state the undo aims for. Going on would write an entry
        // that changes nothing.
        if (done.isEmpty()) {
            d->rollback();
            setError(errorMessage,
                     QStringLiteral("change %1 no longer applies: %2")
                         .arg(id)
                         .arg(withdraw ? QStringLiteral("its decision was withdrawn since")
                                       : QStringLiteral("its decision was recorded again since")));
            return false;
        }
        moves = movesOf(done);
    } else {
        // The plan reverses each move, but refuses if a contact is no longer where the change put
        // it, or if a person involved has since received other contacts.
        const UndoPlan plan = planPersonsUndo(
            change,
            [this](const QString &contact) {
                return personUriForContact(contact);
            },
            [this, id](const QString &personUri) {
                QStringList still;
                for (const QString &contact : d->journal->arrivalsSince(personUri, id)) {
                    // The journal lists whatever arrived after the change, including contacts that
                    // have left again. Those must not block the undo, so only contacts still in
                    // this person are passed on.
                    if (personUriForContact(contact) == personUri) {
                        still << contact;
                    }
                }
                return still;
            });
        if (!plan.ok) {
            d->rollback();
            setError(errorMessage, plan.reason);
            return false;
        }
        if (!d->applyMoves(plan.moves)) {
            d->rollback();
            setError(errorMessage, QStringLiteral("the persons database refused the undo of change %1").arg(id));
            return false;
        }
        moves = plan.moves;
    }

    // Passing the id links the new entry to the change it reverses. A returned 0 means that
    // nothing was appended.
    undoId = d->journal->append(kind, change.personUri(), moves, id);
    if (undoId == 0 || !d->journal->markUndone(id, undoId)) {
        d->rollback();
        setError(errorMessage, QStringLiteral("the journal could not be written"));
        return false;
    }
    if (!d->commit()) {
        d->rollback();
        setError(errorMessage, QStringLiteral("the undo of change %1 could not be stored").arg(id));
        return false;
    }
    // Told after the commit: a receiver that reads the file sees what it hears.
    PersonManagerPrivate::announce(this, kind, moves);
    d->recorded(this, undoId);
    return true;
}

namespace
{
// The contacts @p uri stands for: a person's stored contacts, or the contact itself.
QStringList contactsOf(const PersonManager *manager, const QString &uri)
{
    // A person without stored contacts gives an empty list, which callers must expect before using
    // first(). A contact URI is returned as it is, whether or not it is stored.
    return isPersonUri(uri) ? manager->contactsForPersonUri(uri) : QStringList {uri};
}
}

// Records that two contacts or persons are not the same, as one pair for each combination of their
// contacts: two contacts against three give six pairs. Storing contact pairs keeps the decision
// valid when the persons are later regrouped.
bool PersonManager::separateContacts(const QString &a, const QString &b, QString *errorMessage)
{
    if (a.isEmpty() || b.isEmpty()) {
        setError(errorMessage, QStringLiteral("an empty URI names no contact"));
        return false;
    }
    if (!d->db.isOpen() || !d->journal) {
        setError(errorMessage, QStringLiteral("the persons database is not open"));
        return false;
    }
    if (!d->beginWrite()) {
        setError(errorMessage, QStringLiteral("the persons database is busy or read-only"));
        return false;
    }
    d->catchUp(this);
    PersonManagerPrivate::WriteScope scope(d.get());

    const QStringList left = contactsOf(this, a);
    const QStringList right = contactsOf(this, b);
    if (left.isEmpty() || right.isEmpty()) {
        d->rollback();
        setError(errorMessage, QStringLiteral("%1 has no contacts").arg(left.isEmpty() ? a : b));
        return false;
    }
    // A contact without a person stands for itself. Comparing the empty person URIs directly would
    // make any two unmerged contacts look like one person.
    const auto personOf = [this](const QString &contact) {
        const QString person = personUriForContact(contact);
        return person.isEmpty() ? contact : person;
    };
    // The first contact is enough, since all contacts of one list share a person. This also
    // refuses a contact paired with itself.
    if (personOf(left.first()) == personOf(right.first())) {
        d->rollback();
        setError(errorMessage, QStringLiteral("%1 and %2 are one person; unmerge them first").arg(a, b));
        return false;
    }
    QList<ContactPair> added;
    for (const QString &x : left) {
        for (const QString &y : right) {
            bool isNew = false;
            if (!d->journal->addSeparation(x, y, &isNew)) {
                d->rollback();
                setError(errorMessage, QStringLiteral("the decision could not be stored"));
                return false;
            }
            if (isNew) {
                added.append(PersonJournal::normalised(x, y));
            }
        }
    }
    // Everything was recorded before, so the wish is already met: the result is true, with no
    // journal entry and no signal.
    if (added.isEmpty()) {
        d->rollback();
        return true;
    }
    const qint64 id = d->journal->append(PersonChange::Separate, QString(), movesOf(added));
    if (id == 0 || !d->commit()) {
        d->rollback();
        setError(errorMessage, QStringLiteral("the decision could not be stored"));
        return false;
    }
    d->recorded(this, id);
    return true;
}

// Withdraws the decisions between all contacts of both sides. Unlike separateContacts(), it
// returns false when there was nothing to change, so false does not always mean a failed write.
bool PersonManager::unseparateContacts(const QString &a, const QString &b)
{
    if (!d->db.isOpen() || !d->journal || !d->beginWrite()) {
        return false;
    }
    d->catchUp(this);
    PersonManagerPrivate::WriteScope scope(d.get());
    QList<ContactPair> removed;
    for (const QString &x : contactsOf(this, a)) {
        for (const QString &y : contactsOf(this, b)) {
            bool was = false;
            if (!d->journal->removeSeparation(x, y, &was)) {
                d->rollback();
                return false;
            }
            // The entry lists only pairs that existed, so undoing it restores just those.
            if (was) {
                removed.append(PersonJournal::normalised(x, y));
            }
        }
    }
    if (removed.isEmpty()) {
        d->rollback();
        return false;
    }
    const qint64 id = d->journal->append(PersonChange::Unseparate, QString(), movesOf(removed));
    if (id == 0 || !d->commit()) {
        d->rollback();
        return false;
    }
    d->recorded(this, id);
    return true;
}

QList<QPair<QString, QString>> PersonManager::separations() const
{
    return d->journal ? d->journal->separations() : QList<QPair<QString, QString>>();
}

bool PersonManager::areSeparated(const QString &a, const QString &b) const
{
    if (!d->journal || !d->journal->hasSeparations()) {
        return false;
    }
    // If both URIs stand for the same person, the second group overwrites the first in the lookup,
    // all contacts get index 1, and the answer is false.
    return d->joinsSeparated({contactsOf(this, a), contactsOf(this, b)}, nullptr);
}

QString PersonManager::mergeContactsIgnoringSeparations(const QStringList &ids)
{
    d->ignoreSeparations = true;
    // The result is held in a variable so that the flag can be cleared before returning; left set,
    // it would carry over to later merges.
    const QString result = mergeContacts(ids);
    d->ignoreSeparations = false;
    return result;
}

bool PersonManager::renameContact(const QString &oldUri, const QString &newUri)
{
    if (oldUri.isEmpty() || newUri.isEmpty() || isPersonUri(oldUri) || isPersonUri(newUri)) {
        return false;
    }
    if (oldUri == newUri) {
        return true;
    }
    // The null string tells rekey() that a contact keeps its URI. A count of 0 is success too, so
    // renaming a contact that belongs to no person returns true.
    return d->rekey(
               this,
               [&](const QString &contact) {
                   return contact == oldUri ? newUri : QString();
               },
               nullptr)
        >= 0;
}

// Returns the number of person rows changed, or -1 on failure. The prefix is matched as plain
// text: "x/a" covers "x/ab/1" as well as "x/a/1", so a caller who means one folder should end both
// prefixes with a slash.
int PersonManager::relocateContacts(const QString &oldPrefix, const QString &newPrefix, QString *errorMessage)
{
    if (oldPrefix.isEmpty() || newPrefix.isEmpty() || isPersonUri(newPrefix) || isPersonUri(oldPrefix)) {
        setError(
            errorMessage,
            QStringLiteral("not a contact URI prefix: \"%1\"").arg(oldPrefix.isEmpty() || isPersonUri(oldPrefix) ? oldPrefix : newPrefix));
        return -1;
    }
    if (oldPrefix == newPrefix) {
        return 0;
    }
    // The prefix is compared here, not in SQL: a LIKE pattern would give '%'
    // and '_' of a path a meaning.
    return d->rekey(
        this,
        [&](const QString &contact) {
            // The rest of the URI is kept: with "old/" and "new/", "old/7" becomes "new/7".
            return contact.startsWith(oldPrefix) ? newPrefix + contact.mid(oldPrefix.size()) : QString();
        },
        errorMessage);
}

// Shared by the single rename and the relocation: asks the callback for the new URI of each stored
// contact, where null means unchanged, and updates person rows, decisions and journal in one
// write.
int PersonManagerPrivate::rekey(PersonManager *q, const std::function<QString(const QString &)> &renamed, QString *errorMessage)
{
    if (!db.isOpen() || !journal) {
        setError(errorMessage, QStringLiteral("the persons database is not open"));
        return -1;
    }
    if (!beginWrite()) {
        setError(errorMessage, QStringLiteral("the persons database is busy or read-only"));
        return -1;
    }
    catchUp(q);
    WriteScope scope(this);

    const QMultiHash<QString, QString> persons = q->allPersons();
    QList<ContactMove> leaving;
    QList<ContactMove> arriving;
    QSet<QString> stored;
    QSet<QString> leavingSet;
    for (auto it = persons.constBegin(); it != persons.constEnd(); ++it) {
        stored.insert(it.value());
        const QString renamedUri = renamed(it.value());
        // A rename to the same URI is dropped, so it neither touches the row nor appears in the
        // journal.
        if (!renamedUri.isNull() && renamedUri != it.value()) {
            leaving.append(ContactMove {it.value(), it.key(), QString()});
            arriving.append(ContactMove {renamedUri, QString(), it.key()});
            leavingSet.insert(it.value());
        }
    }
    for (const ContactMove &move : std::as_const(arriving)) {
        // A new URI may be in use only if its present holder moves away too. Renaming a to b and b
        // to c passes, while a to b with b staying is refused, because two contacts would end up
        // under one URI.
        if (stored.contains(move.contactUri) && !leavingSet.contains(move.contactUri)) {
            rollback();
            setError(errorMessage, QStringLiteral("a contact cannot become %1: that contact is stored already").arg(move.contactUri));
            return -1;
        }
    }
    // Contacts in a stable order, each leaving and its arrival side by side.
    QList<int> order(leaving.size());
    std::iota(order.begin(), order.end(), 0);
    // The hash has no defined order, so sorting by old URI gives the same journal entry and signal
    // order each time. Indexes are sorted instead of the moves, which keeps leaving and arriving
    // matched.
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        return leaving.at(x).contactUri < leaving.at(y).contactUri;
    });
    QList<ContactMove> moves;
    moves.reserve(leaving.size() * 2);
    for (int i : std::as_const(order)) {
        moves.append(leaving.at(i));
        moves.append(arriving.at(i));
    }
    // All rows go first, then come back under their new URIs: a new URI may
    // be the old one of another contact that moves as well.
    if (!applyMoves(leaving) || !applyMoves(arriving)) {
        rollback();
        setError(errorMessage, QStringLiteral("the persons database refused the new contact URIs"));
        return -1;
    }
    bool decisionsMoved = false;
    const QList<ContactPair> pairs = journal->separations();
    for (const ContactPair &pair : pairs) {
        const QString first = renamed(pair.first);
        const QString second = renamed(pair.second);
        if (first.isNull() && second.isNull()) {
            continue;
        }
        decisionsMoved = true;
        if (!journal->removeSeparation(pair.first, pair.second)
            || !journal->addSeparation(first.isNull() ? pair.first : first, second.isNull() ? pair.second : second)) {
            rollback();
            setError(errorMessage, QStringLiteral("the decisions could not be re-keyed"));
            return -1;
        }
    }
    // Stays 0 when only decisions name the renamed contacts; the change is then committed without
    // a journal entry.
    qint64 id = 0;
    if (!moves.isEmpty()) {
        id = journal->append(PersonChange::Rename, QString(), moves);
        if (id == 0) {
            rollback();
            setError(errorMessage, QStringLiteral("the journal could not be written"));
            return -1;
        }
    }
    if (!commit()) {
        rollback();
        setError(errorMessage, QStringLiteral("the persons database could not store the change"));
        return -1;
    }
    if (id > 0) {
        announce(q, PersonChange::Rename, moves);
        recorded(q, id);
    }
    // Needed in addition to recorded(), which emits this signal only for the two decision kinds
    // and not for a rename.
    if (decisionsMoved) {
        Q_EMIT q->separationsChanged();
    }
    // Counts contacts whose person row changed; it can be 0 even though decisions were updated.
    return int(leaving.size());
}
