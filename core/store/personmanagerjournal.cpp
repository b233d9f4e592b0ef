// PersonManager's journal: history and undo, "not the same person"
// decisions, renamed and deleted contacts, and following the changes of
// other processes.

#include "personmanager.h"
#include "personmanager_p.h"

#include "core_debug.h"
#include "personchangefollower_p.h"
#include "personresult_p.h"
#include "personundo_p.h"
#include "personuri.h"

#include <QHash>
#include <QSet>
#include <QSqlError>

#include <vyi18n.h>

#include <numeric>

using namespace Sorevan;

namespace
{
void setError(QString *errorMessage, const QString &text)
{
    if (errorMessage) {
        *errorMessage = text;
    }
}

// Gives each pair as two moves without persons, so a decision can be journalled in the moves of an
// entry. They only name contacts: applyMoves() would read them as detaches, and announce() has to
// leave out decision kinds for the same reason. A contact in two pairs appears twice.
QList<ContactMove> movesOf(const QList<ContactPair> &pairs)
{
    QList<ContactMove> moves;
    for (const ContactPair &pair : pairs) {
        moves.append(ContactMove {pair.first, QString(), QString()});
        moves.append(ContactMove {pair.second, QString(), QString()});
    }
    return moves;
}

bool isDecision(PersonChange::Kind kind)
{
    return kind == PersonChange::Separate || kind == PersonChange::Unseparate;
}

// Renames and deletions can change decisions beside their moves, so the kind alone does not tell.
bool touchesDecisions(const PersonChange &change)
{
    return isDecision(change.kind()) || !change.pairsAdded().isEmpty() || !change.pairsRemoved().isEmpty();
}

QStringList contactsOfMoves(const QList<ContactMove> &moves)
{
    QStringList contacts;
    for (const ContactMove &move : moves) {
        contacts << move.contactUri;
    }
    return contacts;
}

// A rename's moves give each re-keyed contact as its leaving (old URI)
// followed by its arrival (new URI) in the same person.
QHash<QString, QString> renamesOf(const PersonChange &rename)
{
    QHash<QString, QString> renamed;
    const QList<ContactMove> moves = rename.moves();
    // Take the moves x leaves P, a leaves P, b arrives in P. The step (x, a) fails because a has a
    // person it comes from; (a, b) matches and maps a to b. x was replaced by another contact and
    // gets no new URI.
    for (int i = 0; i + 1 < moves.size(); ++i) {
        const ContactMove &leaving = moves.at(i);
        const ContactMove &arriving = moves.at(i + 1);
        if (leaving.toPersonUri.isEmpty() && arriving.fromPersonUri.isEmpty() && arriving.toPersonUri == leaving.fromPersonUri
            && !leaving.fromPersonUri.isEmpty()) {
            renamed.insert(leaving.contactUri, arriving.contactUri);
            // Skips the arrival, which is used up and cannot begin another pair.
            ++i;
        }
    }
    return renamed;
}
}

// Ties the follower to this object: changed leads to catchUp(), which reads new entries, and
// replaced leads to reopen(). A write or a catch-up under way blocks the reopening, which would
// take the journal away from the code using it.
void PersonManagerPrivate::setUpJournal()
{
    follower = new PersonChangeFollower(db, path, q);
    QObject::connect(follower, &PersonChangeFollower::changed, q, [this] {
        catchUp();
    });
    QObject::connect(follower, &PersonChangeFollower::replaced, q, [this] {
        if (!writing && !catchingUp) {
            reopen();
        }
    });
}

void PersonManagerPrivate::tearDownJournal()
{
    // The follower goes before the journal, so none of its signals can arrive once the journal is
    // gone.
    delete follower;
    follower = nullptr;
    journal.reset();
}

// Turns the journal entries after lastSeenEntry into the signals a local change gives. With a
// closed database, or during a write, it returns at once and leaves the mark where it is.
void PersonManagerPrivate::catchUp()
{
    if (catchingUp || writing || !journal || !isOpen) {
        return;
    }
    // A receiver of the signals below may call refresh(), which leads back here; the flag makes
    // that inner call return instead of starting a second pass over the entries.
    catchingUp = true;
    const QList<PersonChange> changes = journal->entriesAfter(lastSeenEntry);
    for (const PersonChange &change : changes) {
        // Moved before the signals and entry by entry, so an entry counts as seen when its
        // receivers run.
        lastSeenEntry = change.id();
        announce(q, change);
        Q_EMIT q->changeRecorded(change);
        if (touchesDecisions(change)) {
            Q_EMIT q->separationsChanged();
        }
    }
    catchingUp = false;
}

void PersonManagerPrivate::announce(PersonManager *q, const PersonChange &change)
{
    announce(q, change.kind(), change.moves());
}

// Outside a merge, each move gives one signal in list order: removed when it has no target person,
// added otherwise. Renaming a to b in person P gives removed for a, then added for b. A move from
// one person to another gives only added.
void PersonManagerPrivate::announce(PersonManager *q, PersonChange::Kind kind, const QList<ContactMove> &moves)
{
    if (isDecision(kind)) {
        return;
    }
    if (kind == PersonChange::Merge) {
        // As the merge itself gives them: the moved contacts leave their
        // persons first, then every contact joins the target.
        for (const ContactMove &move : moves) {
            if (!move.fromPersonUri.isEmpty()) {
                Q_EMIT q->contactRemovedFromPerson(move.contactUri);
            }
        }
        for (const ContactMove &move : moves) {
            Q_EMIT q->contactAddedToPerson(move.contactUri, move.toPersonUri);
        }
        return;
    }
    for (const ContactMove &move : moves) {
        if (move.toPersonUri.isEmpty()) {
            Q_EMIT q->contactRemovedFromPerson(move.contactUri);
        } else {
            Q_EMIT q->contactAddedToPerson(move.contactUri, move.toPersonUri);
        }
    }
}

// Runs one statement for each move, chosen by its empty ends: no target detaches, no origin adds,
// both set moves the row. The values follow the placeholders, so the person's id comes second for
// an add and first for a move. The caller must hold a transaction, because a failure halfway
// leaves the earlier moves applied.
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
            values = {move.contactUri, PersonUri::validId(move.toPersonUri)};
        } else {
            which = MoveContact;
            values = {PersonUri::validId(move.toPersonUri), move.contactUri};
        }
        if (!exec(which, values)) {
            return false;
        }
        // Exactly one row must change. Zero means the database does not match the move, and going
        // on would journal something that did not happen.
        if (statement(which)->numRowsAffected() != 1) {
            qCWarning(LX_PEOPLE_CORE) << "The row of" << move.contactUri << "is not where the journal says";
            // No SQL error happened here, so one left from an earlier statement must not pass for
            // the cause.
            lastSqlError = QSqlError();
            return false;
        }
    }
    return true;
}

// Adds or removes each pair once, skipping repeats and a contact paired with itself. changed
// receives only pairs whose stored state really changed, so a later undo does not touch a decision
// that was there before. The list is appended to and not cleared, which lets separate() gather
// over several calls.
bool PersonManagerPrivate::applyPairs(const QList<ContactPair> &pairs, bool remove, QList<ContactPair> *changed)
{
    QSet<ContactPair> seen;
    for (const ContactPair &pair : pairs) {
        if (pair.first == pair.second || seen.contains(pair)) {
            continue;
        }
        seen.insert(pair);
        bool did = false;
        const bool ok =
            remove ? journal->removeSeparation(pair.first, pair.second, &did) : journal->addSeparation(pair.first, pair.second, &did);
        if (!ok) {
            return false;
        }
        if (did && changed) {
            changed->append(PersonJournal::normalised(pair.first, pair.second));
        }
    }
    return true;
}

// Tells whether a stored decision has its two contacts in different groups. For the groups {a, b}
// and {c}, the decision (b, c) matches with numbers 0 and 1, while (a, b) lies within group 0. A
// contact outside the groups gets -1 and cannot match.
bool PersonManagerPrivate::joinsSeparated(const QList<QStringList> &groups, ContactPair *pair)
{
    if (!journal || !journal->hasSeparations()) {
        return false;
    }
    QHash<QString, int> groupOf;
    QStringList all;
    for (int i = 0; i < groups.size(); ++i) {
        for (const QString &contact : groups.at(i)) {
            groupOf.insert(contact, i);
            all << contact;
        }
    }
    const QList<ContactPair> pairs = journal->separationsOf(all);
    for (const ContactPair &candidate : pairs) {
        const int a = groupOf.value(candidate.first, -1);
        const int b = groupOf.value(candidate.second, -1);
        if (a >= 0 && b >= 0 && a != b) {
            if (pair) {
                *pair = candidate;
            }
            return true;
        }
    }
    return false;
}

// Called after the commit of a change made here. It moves lastSeenEntry forward, so catchUp() does
// not announce the entry a second time, and max keeps the mark from going back. Contact signals
// are not its work: callers that changed persons call announce() first.
void PersonManagerPrivate::recorded(qint64 id)
{
    if (id <= 0) {
        return;
    }
    lastSeenEntry = std::max(lastSeenEntry, id);
    const PersonChange change = journal->entry(id);
    Q_EMIT q->changeRecorded(change);
    if (touchesDecisions(change)) {
        Q_EMIT q->separationsChanged();
    }
}

QList<PersonChange> PersonManager::history(int limit) const
{
    return d->isOpen && d->journal ? d->journal->latest(limit) : QList<PersonChange>();
}

QList<PersonChange> PersonManager::historyBefore(qint64 beforeId, int limit) const
{
    if (!d->isOpen || !d->journal || limit <= 0) {
        return QList<PersonChange>();
    }
    return d->journal->before(beforeId, limit);
}

PersonChange PersonManager::change(qint64 id) const
{
    return d->isOpen && d->journal ? d->journal->entry(id) : PersonChange();
}

// A replaced file is reopened instead of read on, because lastSeenEntry is an id in the journal of
// the file that was open.
void PersonManager::refresh()
{
    if (d->isOpen && d->fileWasReplaced()) {
        d->reopen();
        return;
    }
    d->catchUp();
}

// Prefers detail(), the plain untranslated reason, and falls back to the translated text where the
// failure gave none.
bool PersonManager::undoChange(qint64 id, QString *errorMessage)
{
    const PersonResult result = undo(id);
    if (!result.isOk()) {
        setError(errorMessage, result.detail().isEmpty() ? result.text() : result.detail());
    }
    return result.isOk();
}

// Undoing is itself a change: it is journalled, marks the old entry with its own id and can be
// undone in turn. Id 0 stands for the latest undoable change. The transaction opens before
// anything is looked up, so the checks and the writes work on the same state.
PersonResult PersonManager::undo(qint64 id)
{
    const QStringList arguments = id > 0 ? QStringList {QString::number(id)} : QStringList();
    PersonTransaction transaction(d.get(), PersonResult::Undo, arguments);
    if (!transaction.isActive()) {
        return transaction.failure();
    }
    PersonJournal *const journal = d->journal.get();
    if (id == 0) {
        id = journal->lastUndoable();
        if (id == 0) {
            return transaction.fail(PersonResult::NothingToUndo, i18n("There is nothing to undo."),
                                    QStringLiteral("there is nothing to undo"));
        }
    }
    const PersonChange change = journal->entry(id);
    if (!change.isValid()) {
        return transaction.fail(PersonResult::NoSuchChange, i18n("There is no change %1.", id),
                                QStringLiteral("there is no change %1").arg(id));
    }
    if (change.isUndone()) {
        return transaction.fail(PersonResult::AlreadyUndone, i18n("Change %1 was already undone by change %2.", id, change.undoneBy()),
                                QStringLiteral("change %1 was already undone by change %2").arg(id).arg(change.undoneBy()));
    }
    if (change.changesCards()) {
        return d->undoCards(change, transaction, arguments);
    }
    // This kind comes from forgetContacts(), which keeps no card text. Deletions that did keep
    // their cards have left through undoCards() above.
    if (change.kind() == PersonChange::Delete) {
        return transaction.fail(PersonResult::CannotUndo,
                                i18n("Change %1 deleted contacts: their cards are gone, so undo cannot bring them back.", id),
                                QStringLiteral("change %1 deleted contacts, which undo cannot bring back").arg(id));
    }

    QList<ContactMove> moves;
    QList<ContactPair> pairsAdded;
    QList<ContactPair> pairsRemoved;
    // Undoing change 5 writes an Undo entry, say 6; undoing 6 writes a Redo, and undoing that Redo
    // writes an Undo again. Decisions get Separate or Unseparate below instead.
    PersonChange::Kind kind = change.kind() == PersonChange::Undo ? PersonChange::Redo : PersonChange::Undo;
    if (isDecision(change.kind())) {
        // A decision taken back: the pairs it stored go, the pairs it withdrew come back.
        const bool withdraw = change.kind() == PersonChange::Separate;
        kind = withdraw ? PersonChange::Unseparate : PersonChange::Separate;
        // Under the URIs later renames gave its contacts.
        QList<ContactPair> wanted = withdraw ? change.pairsAdded() : change.pairsRemoved();
        for (const PersonChange &rename : journal->renamesAfter(id)) {
            QHash<QString, QString> renamed = renamesOf(rename);
            // A contact that is only in decisions shows as a withdrawn pair
            // and its re-keyed one, which share the other contact.
            for (const ContactPair &before : rename.pairsRemoved()) {
                for (const ContactPair &after : rename.pairsAdded()) {
                    const QStringList from {before.first, before.second};
                    const QStringList to {after.first, after.second};
                    for (int i = 0; i < 2; ++i) {
                        if (to.contains(from.at(i)) && !to.contains(from.at(1 - i))) {
                            // With a withdrawn pair (a, b) and an added pair (a, c), i = 0 finds a
                            // in both and b only in the first, so b is mapped to c.
                            renamed.insert(from.at(1 - i), to.at(to.indexOf(from.at(i)) == 0 ? 1 : 0));
                        }
                    }
                }
            }
            // Each rename works on the result of the one before, so a contact renamed from a to b
            // and then from b to c ends as c. The pair is normalised again because a new URI can
            // change which contact comes first.
            for (ContactPair &pair : wanted) {
                pair = PersonJournal::normalised(renamed.value(pair.first, pair.first), renamed.value(pair.second, pair.second));
            }
        }
        QList<ContactPair> done;
        if (!d->applyPairs(wanted, withdraw, &done)) {
            return transaction.failSql();
        }
        // Some of the pairs may have changed since. The undo goes on with the rest and fails only
        // when not one of them could be changed.
        if (done.isEmpty()) {
            const QString reason =
                withdraw ? QStringLiteral("its decision was withdrawn since") : QStringLiteral("its decision was recorded again since");
            return transaction.fail(PersonResult::NoLongerApplies, i18n("Change %1 cannot be undone any more: %2.", id, reason),
                                    QStringLiteral("change %1 no longer applies: %2").arg(id).arg(reason));
        }
        // The pairs travel as moves, two for each, while pairsAdded and pairsRemoved stay empty
        // for a decision.
        moves = movesOf(done);
    } else {
        // Contacts the data moved since (a renamed file) are taken back
        // under the URIs they have now.
        QList<ContactMove> current = change.moves();
        for (const PersonChange &rename : journal->renamesAfter(id)) {
            const QHash<QString, QString> renamed = renamesOf(rename);
            for (ContactMove &move : current) {
                move.contactUri = renamed.value(move.contactUri, move.contactUri);
            }
        }
        // The plan learns about the database through the two functions given here: which person a
        // contact has now, and which contacts came into a person after this change and are still
        // in it. One that came and left again is filtered out by the second. No row is written
        // until the plan is accepted.
        const UndoPlan plan = planPersonsUndo(
            PersonJournal::withMoves(change, current),
            [this](const QString &contact) {
                return personUriForContact(contact);
            },
            [this, journal, id](const QString &personUri) {
                QStringList still;
                for (const QString &contact : journal->arrivalsSince(personUri, id)) {
                    if (personUriForContact(contact) == personUri) {
                        still << contact;
                    }
                }
                return still;
            });
        if (!plan.ok) {
            return transaction.fail(PersonResult::NoLongerApplies, i18n("Change %1 cannot be undone any more: %2.", id, plan.reason),
                                    plan.reason);
        }
        if (!d->applyMoves(plan.moves)) {
            return transaction.failSql();
        }
        moves = plan.moves;
        // Decisions the change made or withdrew beside its moves.
        if (!d->applyPairs(change.pairsAdded(), true, &pairsRemoved) || !d->applyPairs(change.pairsRemoved(), false, &pairsAdded)) {
            return transaction.failSql();
        }
    }

    const qint64 undoId = journal->append(kind, change.personUri(), moves, id, pairsAdded, pairsRemoved, false);
    // The mark and the new entry share one commit; without the mark the same change could be
    // undone twice.
    if (undoId == 0 || !journal->markUndone(id, undoId)) {
        return transaction.failSql();
    }
    if (!transaction.commit()) {
        return transaction.failure();
    }
    // Told after the commit: a receiver that reads the file sees what it hears.
    PersonManagerPrivate::announce(this, kind, moves);
    d->recorded(undoId);
    const QString text = kind == PersonChange::Redo ? i18n("Did change %1 again.", change.undoes()) : i18n("Took back change %1.", id);
    return PersonResultData::withOutcome(PersonResultData::make(PersonResult::Undo, PersonResult::Done, arguments, text),
                                         change.personUri(), isDecision(kind) ? QStringList() : contactsOfMoves(moves),
                                         journal->entry(undoId));
}

// Stores decisions that contacts are different people. Persons are resolved to their contacts
// inside the transaction, and all pairs end in one journal entry, so a failure at the third pair
// leaves the first two unrecorded as well.
PersonResult PersonManager::separate(const QList<QPair<QString, QString>> &pairs)
{
    QStringList arguments;
    for (const auto &pair : pairs) {
        arguments << pair.first << pair.second;
    }
    if (pairs.isEmpty()) {
        return d->fail(PersonResult::Separate, PersonResult::InvalidArgument, arguments, i18n("No contacts were given to keep apart."));
    }
    for (const QString &uri : std::as_const(arguments)) {
        if (uri.isEmpty()) {
            return d->fail(PersonResult::Separate, PersonResult::InvalidArgument, arguments,
                           i18n("An empty URI names no person or contact."), QStringLiteral("an empty URI names no contact"));
        }
        if (isPersonUri(uri) && personIdOf(uri) == 0) {
            return d->fail(PersonResult::Separate, PersonResult::InvalidArgument, arguments, i18n("“%1” is not a valid person URI.", uri));
        }
    }
    PersonTransaction transaction(d.get(), PersonResult::Separate, arguments);
    if (!transaction.isActive()) {
        return transaction.failure();
    }
    const auto contactsOf = [this](const QString &uri) {
        return isPersonUri(uri) ? contactsForPersonUri(uri) : QStringList {uri};
    };
    // A contact without a person stands for itself. Two unmerged contacts therefore differ, while
    // a contact paired with itself is refused as one person.
    const auto personOf = [this](const QString &contact) {
        const QString person = personUriForContact(contact);
        return person.isEmpty() ? contact : person;
    };
    QList<ContactPair> added;
    for (const auto &pair : pairs) {
        const QStringList left = contactsOf(pair.first);
        const QStringList right = contactsOf(pair.second);
        if (left.isEmpty() || right.isEmpty()) {
            const QString missing = left.isEmpty() ? pair.first : pair.second;
            return transaction.fail(PersonResult::NotFound, i18n("There is no person %1; nothing was recorded.", missing),
                                    QStringLiteral("%1 has no contacts").arg(missing));
        }
        // The first contact of each side is enough, because a side is either a single contact or
        // the contacts of one person.
        if (personOf(left.first()) == personOf(right.first())) {
            return transaction.fail(PersonResult::SamePerson,
                                    i18n("%1 and %2 are one person; split them first. Nothing was recorded.", pair.first, pair.second),
                                    QStringLiteral("%1 and %2 are one person; unmerge them first").arg(pair.first, pair.second));
        }
        QList<ContactPair> all;
        // Each contact of one side is paired with each of the other: two contacts against three
        // give six pairs. Stored by contact and not by person, the decision still holds when a
        // person is split later.
        for (const QString &x : left) {
            for (const QString &y : right) {
                all.append(PersonJournal::normalised(x, y));
            }
        }
        if (!d->applyPairs(all, false, &added)) {
            return transaction.failSql();
        }
    }
    // All pairs were stored before, so the transaction is cancelled and no empty entry reaches the
    // history.
    if (added.isEmpty()) {
        transaction.cancel();
        return PersonResultData::make(PersonResult::Separate, PersonResult::Unchanged, arguments,
                                      i18n("They are recorded as not the same person already."));
    }
    const qint64 id = d->journal->append(PersonChange::Separate, QString(), movesOf(added));
    if (id == 0) {
        return transaction.failSql();
    }
    if (!transaction.commit()) {
        return transaction.failure();
    }
    d->recorded(id);
    return PersonResultData::withOutcome(PersonResultData::make(PersonResult::Separate, PersonResult::Done, arguments,
                                                                i18n("Kept apart: they will not be suggested for merging again.")),
                                         QString(), contactsOfMoves(movesOf(added)), d->journal->entry(id));
}

bool PersonManager::separateContacts(const QString &a, const QString &b, QString *errorMessage)
{
    const PersonResult result = separate({{a, b}});
    if (!result.isOk()) {
        setError(errorMessage, result.detail().isEmpty() ? result.text() : result.detail());
    }
    return result.isOk();
}

// Withdraws the decisions over the same cross product separate() stores. False covers failures and
// also the case that nothing was stored between the two, for instance because a person URI has no
// contacts.
bool PersonManager::unseparateContacts(const QString &a, const QString &b)
{
    PersonTransaction transaction(d.get(), PersonResult::Separate, {a, b});
    if (!transaction.isActive()) {
        return false;
    }
    const auto contactsOf = [this](const QString &uri) {
        return isPersonUri(uri) ? contactsForPersonUri(uri) : QStringList {uri};
    };
    QList<ContactPair> all;
    for (const QString &x : contactsOf(a)) {
        for (const QString &y : contactsOf(b)) {
            all.append(PersonJournal::normalised(x, y));
        }
    }
    QList<ContactPair> removed;
    if (!d->applyPairs(all, true, &removed)) {
        transaction.failSql();
        return false;
    }
    if (removed.isEmpty()) {
        transaction.cancel();
        return false;
    }
    const qint64 id = d->journal->append(PersonChange::Unseparate, QString(), movesOf(removed));
    if (id == 0) {
        transaction.failSql();
        return false;
    }
    if (!transaction.commit()) {
        return false;
    }
    d->recorded(id);
    return true;
}

QList<QPair<QString, QString>> PersonManager::separations() const
{
    return d->isOpen && d->journal ? d->journal->separations() : QList<QPair<QString, QString>>();
}

// Two URIs of the same person give false: both groups hold the same contacts, and joinsSeparated()
// keeps one group number for each contact, so no decision can span two groups.
bool PersonManager::areSeparated(const QString &a, const QString &b) const
{
    if (!d->isOpen || !d->journal || !d->journal->hasSeparations()) {
        return false;
    }
    const auto contactsOf = [this](const QString &uri) {
        return isPersonUri(uri) ? contactsForPersonUri(uri) : QStringList {uri};
    };
    return d->joinsSeparated({contactsOf(a), contactsOf(b)}, nullptr);
}

// Fewer than two ids, or input that splitMergeInput() refuses, give an empty string without
// reaching runMerge().
QString PersonManager::mergeContactsIgnoringSeparations(const QStringList &ids)
{
    if (ids.size() < 2) {
        return QString();
    }
    PersonMerge merge;
    if (!PersonManagerPrivate::splitMergeInput(ids, &merge)) {
        return QString();
    }
    return d->runMerge(merge, true, ids).personUri();
}

// Takes contacts out of the database without touching a card: their rows are detached and their
// decisions withdrawn in one entry of kind Delete, which undo() refuses to reverse. Empty URIs and
// person URIs get no move and are not treated as errors.
PersonResult PersonManager::forgetContacts(const QStringList &contactUris)
{
    PersonTransaction transaction(d.get(), PersonResult::Forget, contactUris);
    if (!transaction.isActive()) {
        return transaction.failure();
    }
    QList<ContactMove> moves;
    for (const QString &contact : contactUris) {
        if (contact.isEmpty() || isPersonUri(contact)) {
            continue;
        }
        // Separates a contact without a person, which simply needs no move, from a failed query,
        // which must end the call before a wrong entry is written.
        bool read = false;
        const QString person = d->personOfContact(contact, &read);
        if (!read) {
            return transaction.failSql();
        }
        if (!person.isEmpty()) {
            moves.append({contact, person, QString()});
        }
    }
    QList<ContactPair> removed;
    if (!d->applyMoves(moves) || !d->applyPairs(d->journal->separationsOf(contactUris), true, &removed)) {
        return transaction.failSql();
    }
    if (moves.isEmpty() && removed.isEmpty()) {
        transaction.cancel();
        return PersonResultData::make(PersonResult::Forget, PersonResult::Unchanged, contactUris, QString());
    }
    const qint64 id = d->journal->append(PersonChange::Delete, QString(), moves, 0, {}, removed, false);
    if (id == 0) {
        return transaction.failSql();
    }
    if (!transaction.commit()) {
        return transaction.failure();
    }
    PersonManagerPrivate::announce(this, PersonChange::Delete, moves);
    d->recorded(id);
    return PersonResultData::withOutcome(PersonResultData::make(PersonResult::Forget, PersonResult::Done, contactUris, QString()),
                                         QString(), contactsOfMoves(moves), d->journal->entry(id));
}

// True also when the old URI was not stored at all: rekey() then returns 0, and only its -1 counts
// as failure.
bool PersonManager::renameContact(const QString &oldUri, const QString &newUri)
{
    if (oldUri.isEmpty() || newUri.isEmpty() || isPersonUri(oldUri) || isPersonUri(newUri)) {
        return false;
    }
    if (oldUri == newUri) {
        return true;
    }
    // The contact moved over another one (a card renamed onto another card's
    // file): that one is gone, with its row and its decisions.
    return d->rekey(
               [&](const QString &contact) {
                   return contact == oldUri ? newUri : QString();
               },
               true, true, nullptr)
        >= 0;
}

// Returns how many contact rows were moved, 0 for equal prefixes and -1 on failure. Unlike
// renameContact(), it lets no contact take the place of another: one new URI that is already in
// use stops the whole relocation.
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
    // Whole path segments: "vcard:/a/b" moves "vcard:/a/b/c.vcf", not
    // "vcard:/a/bc/d.vcf". Compared here, not in SQL: a LIKE pattern would
    // give '%' and '_' of a path a meaning.
    const bool segmentEnd = oldPrefix.endsWith(QLatin1Char('/'));
    // From "vcard:/a/b" to "vcard:/x", the contact "vcard:/a/b/c.vcf" becomes "vcard:/x/c.vcf",
    // its slash kept from the old URI. An old prefix that ends in a slash is cut off with it, so
    // newPrefix must then bring its own. The null string tells rekey() that a contact stays as it
    // is.
    return d->rekey(
        [&](const QString &contact) {
            if (!contact.startsWith(oldPrefix)) {
                return QString();
            }
            if (!segmentEnd && contact.size() > oldPrefix.size() && contact.at(oldPrefix.size()) != QLatin1Char('/')) {
                return QString();
            }
            return newPrefix + contact.mid(oldPrefix.size());
        },
        false, false, errorMessage);
}

// Moves rows and decisions to new URIs in one transaction and one entry. renamed is asked more
// than once about the same contact and must give the same answer each time. The result counts rows
// only, so a rename that touched nothing but decisions returns 0 although it is journalled.
int PersonManagerPrivate::rekey(const std::function<QString(const QString &)> &renamed, bool replace, bool automatic, QString *errorMessage)
{
    PersonTransaction transaction(this, PersonResult::Rename, {});
    if (!transaction.isActive()) {
        setError(errorMessage, transaction.failure().text());
        return -1;
    }

    bool read = false;
    const QMultiHash<QString, QString> persons = readAssignment(&read);
    if (!read) {
        setError(errorMessage, transaction.failSql().text());
        return -1;
    }
    QList<ContactMove> leaving;
    QList<ContactMove> arriving;
    QHash<QString, QString> stored;
    QSet<QString> leavingSet;
    for (auto it = persons.constBegin(); it != persons.constEnd(); ++it) {
        // persons maps a person to its contacts; this is the way back, from a contact to its
        // person.
        stored.insert(it.value(), it.key());
        const QString renamedUri = renamed(it.value());
        if (!renamedUri.isNull() && renamedUri != it.value()) {
            leaving.append(ContactMove {it.value(), it.key(), QString()});
            arriving.append(ContactMove {renamedUri, QString(), it.key()});
            leavingSet.insert(it.value());
        }
    }
    // Contacts a new URI takes the place of (a card renamed over another):
    // stored ones, and ones that are only in decisions.
    const QList<ContactPair> pairsBefore = journal->hasSeparations() ? journal->separations() : QList<ContactPair>();
    QSet<QString> renamedFrom = leavingSet;
    QSet<QString> targets;
    for (const ContactMove &move : std::as_const(arriving)) {
        targets.insert(move.contactUri);
    }
    // Contacts that were kept apart but never merged have no row, so the loop over persons missed
    // them.
    for (const ContactPair &pair : pairsBefore) {
        for (const QString &contact : {pair.first, pair.second}) {
            const QString to = renamed(contact);
            if (!to.isNull() && to != contact) {
                renamedFrom.insert(contact);
                targets.insert(to);
            }
        }
    }
    QList<ContactMove> replaced;
    QSet<QString> replacedSet;
    for (const QString &target : std::as_const(targets)) {
        // Relocating "vcard:/a" to "vcard:/a/a" gives "vcard:/a/c.vcf" the URI of
        // "vcard:/a/a/c.vcf", which itself becomes "vcard:/a/a/a/c.vcf". Such a target is vacated
        // and must not count as replaced.
        if (renamedFrom.contains(target)) {
            continue; // moves on itself
        }
        const bool storedRow = stored.contains(target);
        bool inDecision = false;
        for (const ContactPair &pair : pairsBefore) {
            if (pair.first == target || pair.second == target) {
                inDecision = true;
                break;
            }
        }
        if (!storedRow && !inDecision) {
            continue;
        }
        // Decided before the first write, so the transaction can simply be cancelled.
        if (!replace) {
            transaction.cancel();
            setError(errorMessage, QStringLiteral("a contact cannot become %1: that contact is stored already").arg(target));
            return -1;
        }
        // Marked even without a row, so that the decisions about this contact are withdrawn below.
        replacedSet.insert(target);
        if (storedRow) {
            replaced.append(ContactMove {target, stored.value(target), QString()});
        }
    }
    // A QSet has no fixed order; sorting makes the journal entry the same for the same rename.
    std::sort(replaced.begin(), replaced.end(), [](const ContactMove &x, const ContactMove &y) {
        return x.contactUri < y.contactUri;
    });
    // Contacts in a stable order, each leaving and its arrival side by side.
    QList<int> order(leaving.size());
    // leaving and arriving match index by index. Sorting the indices keeps the partners together,
    // which sorting either list alone would break.
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        return leaving.at(x).contactUri < leaving.at(y).contactUri;
    });
    // This is the order for the journal: renamesOf() recognises a rename only when a leaving
    // stands directly before its arrival. The rows themselves are changed in three passes below.
    QList<ContactMove> moves = replaced;
    moves.reserve(replaced.size() + leaving.size() * 2);
    for (int i : std::as_const(order)) {
        moves.append(leaving.at(i));
        moves.append(arriving.at(i));
    }
    // All rows go first, then come back under their new URIs: a new URI may
    // be the old one of another contact that moves as well.
    if (!applyMoves(replaced) || !applyMoves(leaving) || !applyMoves(arriving)) {
        setError(errorMessage, transaction.failSql().text());
        return -1;
    }
    // The decisions follow, journalled with the rows: a decision of a
    // replaced contact goes, one of a renamed contact gets its new URI. Also
    // decisions of contacts without a row (kept apart, never merged).
    QList<ContactPair> pairsRemoved;
    QList<ContactPair> pairsAdded;
    if (!pairsBefore.isEmpty()) {
        for (const ContactPair &pair : pairsBefore) {
            if (replacedSet.contains(pair.first) || replacedSet.contains(pair.second)) {
                pairsRemoved.append(pair);
            }
        }
        QList<ContactPair> renamedPairs;
        for (const ContactPair &pair : pairsBefore) {
            if (replacedSet.contains(pair.first) || replacedSet.contains(pair.second)) {
                continue;
            }
            const QString first = renamed(pair.first);
            const QString second = renamed(pair.second);
            if (first.isNull() && second.isNull()) {
                continue;
            }
            pairsRemoved.append(pair);
            // Only one side may have a new URI, and the other keeps its own. The new URI can sort
            // differently, so the pair is normalised before it is stored.
            renamedPairs.append(PersonJournal::normalised(first.isNull() ? pair.first : first, second.isNull() ? pair.second : second));
        }
        QList<ContactPair> removedNow;
        // Removal has to come first. When a becomes b and b becomes d, the pairs (a, c) and (b, c)
        // turn into (b, c) and (d, c); adding first would find (b, c) already stored, and the
        // removal would then take it away.
        if (!applyPairs(pairsRemoved, true, &removedNow) || !applyPairs(renamedPairs, false, &pairsAdded)) {
            setError(errorMessage, transaction.failSql().text());
            return -1;
        }
        // The journal gets only the pairs that were really removed, so an undo does not bring back
        // others.
        pairsRemoved = removedNow;
    }
    qint64 id = 0;
    // A rename of contacts the database does not know changes nothing, so id stays 0, no entry is
    // written and no signal is sent.
    if (!moves.isEmpty() || !pairsRemoved.isEmpty() || !pairsAdded.isEmpty()) {
        id = journal->append(PersonChange::Rename, QString(), moves, 0, pairsAdded, pairsRemoved, automatic);
        if (id == 0) {
            setError(errorMessage, transaction.failSql().text());
            return -1;
        }
    }
    if (!transaction.commit()) {
        setError(errorMessage, transaction.failure().text());
        return -1;
    }
    if (id > 0) {
        announce(q, PersonChange::Rename, moves);
        recorded(id);
    }
    return int(leaving.size());
}
