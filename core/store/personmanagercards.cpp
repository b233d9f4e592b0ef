// PersonManager's changes of cards: deletions into the trash, cards put
// back from it, edits and new cards, each journalled so undo takes it back.
//
// A deletion keeps the card before its source deletes it and journals it
// after, all while the database's write lock is held; a process killed in
// between leaves a pending trash entry, which the next change of cards
// finishes (the card is gone: journalled now) or drops (it is still there).

#include "personmanager.h"
#include "personmanager_p.h"

#include "cardname_p.h"
#include "cardtrash_p.h"
#include "core_debug.h"
#include "personpluginmanager.h"
#include "personresult_p.h"
#include "personuri.h"

#include <basepersonsdatasourcev3.h>
#include <vyi18n.h>

#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <functional>

using namespace Sorevan;

namespace Sorevan
{
/// What a change of cards has done so far, to finish after the commit or take back on failure.
struct CardWork
{
    /// Takes back the file operations done, newest first.
    QList<std::function<void()>> takeBack;
    /// Trash entries written for this change: settled after the commit.
    QStringList newTrash;
    /// Trash entries whose cards were put back: removed after the commit.
    QStringList usedTrash;
    // Steps to journal with the change, in the order they were done. Each is added only after its
    // card was really changed, and undoCards() later reads them back to reverse them.
    QList<CardRecord> records;
    // Rows to detach or attach in the database. They are only gathered here while cards change;
    // the caller runs them through applyMoves() once every card step has succeeded.
    QList<ContactMove> moves;
    /// Why the change failed.
    PersonResult::Code code = PersonResult::Done;
    QString text;

    // Gives false in every case, so a step can record its reason and leave in one statement. The
    // caller turns code and text into the PersonResult.
    bool fail(PersonResult::Code failureCode, const QString &message)
    {
        code = failureCode;
        text = message;
        return false;
    }
    // Runs the card steps first and drops the new trash entries last, so a process stopped in
    // between still leaves the card texts on disk for recoverTrash(). The entries in usedTrash
    // stay, because their cards are taken out of the source again and need them.
    void rollBack(CardTrash *trash)
    {
        for (const auto &step : std::as_const(takeBack)) {
            step();
        }
        takeBack.clear();
        trash->remove(newTrash);
        newTrash.clear();
    }
};
}

namespace Sorevan
{
/// A card kept in the trash and not yet deleted from its source.
struct KeptCard
{
    BasePersonsDataSourceV3 *source = nullptr;
    QString uri;
    // The bytes checkRemoval() returned and the trash holds. removeCard() is given them too, so
    // the deletion concerns the text that was kept, and taking it back writes the same text.
    QByteArray text;
    /// Its person when it was kept.
    QString person;
    // Prepared while the card is kept, but copied into CardWork::records only when the card is
    // deleted, so the journal names no card that stayed.
    CardRecord record;
};
}

namespace
{
// The part before the first colon: "vcard:/a/b.vcf" gives "vcard". A text without a colon comes
// back whole.
QString schemeOf(const QString &uri)
{
    return uri.section(QLatin1Char(':'), 0, 0);
}

// Null when no source serves the scheme and also when the source lacks the V3 interface, since
// qobject_cast gives null for both. Callers must check it before use.
BasePersonsDataSourceV3 *cardSourceOf(const QString &uri)
{
    return qobject_cast<BasePersonsDataSourceV3 *>(PersonPluginManager::dataSource(schemeOf(uri)));
}

// One id shared by the trash entries of one deletion; recoverTrash() groups by it to rebuild a
// single journal entry. It is a random 64-bit number in hexadecimal, so programs sharing a
// database need no common counter.
QString newBatch()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16);
}

QStringList contactsOfRecords(const QList<CardRecord> &records)
{
    QStringList contacts;
    for (const CardRecord &record : records) {
        contacts << record.step.contactUri;
    }
    return contacts;
}

QString noTrash()
{
    return i18n("The persons database keeps no trash (it is not a file), so cards cannot be deleted with undo.");
}
}

// The trash lies beside the database: for "/data/persons.db" it is "/data/trash". A read-only
// database gets the object too, so its cards can be listed, but nothing is expired or recovered
// there.
void PersonManagerPrivate::setUpTrash()
{
    trash = std::make_unique<CardTrash>(QFileInfo(path).absolutePath() + QStringLiteral("/trash"));
    if (!readOnly) {
        // One listing of the directory, no file read: cheap at every start.
        // A deletion a killed program left unfinished is settled soon, not
        // in the middle of opening (its source may still have to be loaded).
        if (trash->expireAndCheck()) {
            QTimer::singleShot(0, q, [this] {
                recoverTrash();
            });
        }
    }
}

QString PersonManager::trashDirectory() const
{
    return d->trash ? d->trash->directory() : QString();
}

// Deletes nothing. It asks the source for the card's text and location, stores them with the
// person and its other contacts, and fills kept for removeKept(). The entry can be relied on only
// after syncTrash().
bool PersonManagerPrivate::keepInTrash(const QString &uri, const QString &batch, CardWork *work, KeptCard *kept)
{
    BasePersonsDataSourceV3 *const source = cardSourceOf(uri);
    if (!source) {
        return work->fail(PersonResult::Refused, i18n("No data source keeps %1 as a card that can be deleted with undo.", uri));
    }
    const CardResult check = source->checkRemoval(uri);
    if (!check.isOk()) {
        // NotFound stays apart from other refusals because undoCards() accepts it as a card that
        // is already gone.
        return work->fail(check.status() == CardResult::NotFound ? PersonResult::NotFound : PersonResult::Refused, check.errorString());
    }
    // An empty person means either no person or a failed query; read tells them apart. Without it
    // a failed query would store the card as unmerged, and putting it back would lose its person.
    bool read = false;
    const QString person = personOfContact(uri, &read);
    if (!read) {
        return work->fail(PersonResult::Failed, i18n("The persons database could not be read."));
    }
    TrashItem item;
    item.batch = batch;
    item.contactUri = uri;
    item.location = check.location();
    item.name = cardName(check.cardText());
    item.personUri = person;
    if (!person.isEmpty()) {
        // For a person of contacts a, b and c, deleting a stores b and c. restoreFromTrash() looks
        // for these to find where a belongs.
        item.mergedWith = contactsOfPerson(PersonUri::validId(person));
        item.mergedWith.removeAll(uri);
    }
    QString error;
    // Flushed for the whole batch at once (CardTrash::sync()) before any card is deleted.
    if (!trash->add(&item, check.cardText(), &error, VyFileUtils::NoSync)) {
        return work->fail(PersonResult::Failed, i18n("%1 could not be kept in the trash, so it was not deleted: %2", uri, error));
    }
    work->newTrash << item.id;
    kept->source = source;
    kept->uri = uri;
    kept->text = check.cardText();
    kept->person = person;
    kept->record.step = CardStep {uri, CardStep::Removed, item.name, item.location};
    kept->record.trashId = item.id;
    return true;
}

// Must run after the last keepInTrash() and before the first removeKept(). Deleting earlier could
// lose a card in a power cut, with neither the source nor the trash holding it.
bool PersonManagerPrivate::syncTrash(CardWork *work)
{
    QString error;
    if (!trash->sync(&error)) {
        return work->fail(PersonResult::Failed, i18n("The trash could not be written to the disk, so nothing was deleted: %1", error));
    }
    return true;
}

// Expects a card from keepInTrash() whose entry syncTrash() has flushed. On success it queues the
// way back, the row to detach and the journal record; on failure it queues nothing, and the caller
// rolls back the cards deleted before.
bool PersonManagerPrivate::removeKept(const KeptCard &kept, CardWork *work)
{
    const CardResult removed = kept.source->removeCard(kept.uri, kept.text);
    if (!removed.isOk()) {
        return work->fail(removed.status() == CardResult::Failed ? PersonResult::Failed : PersonResult::Refused, removed.errorString());
    }
    BasePersonsDataSourceV3 *const source = kept.source;
    const QString uri = kept.uri;
    const QByteArray text = kept.text;
    // The closure holds its own copies, since it may run long after this call, for example when
    // the commit fails.
    work->takeBack.prepend([source, uri, text] {
        const CardResult back = source->restoreCard(uri, text);
        if (!back.isOk()) {
            qCWarning(LX_PEOPLE_CORE) << "A deleted card could not be put back after a failure:" << back.errorString();
        }
    });
    // A contact without a person has no row, and applyMoves() fails on a detach that touches no
    // row.
    if (!kept.person.isEmpty()) {
        work->moves.append(ContactMove {uri, kept.person, QString()});
    }
    work->records.append(kept.record);
    return true;
}

// Reverses one Removed step: the source writes the trashed text back, then a person is sought for
// the contact. The row change is only queued, so while several cards come back in one undo, each
// lookup still sees the database as it was before.
bool PersonManagerPrivate::restoreFromTrash(const CardRecord &record, CardWork *work)
{
    const QString uri = record.step.contactUri;
    if (record.trashId.isEmpty()) {
        return work->fail(PersonResult::CannotUndo, i18n("The card of %1 was not kept when it was deleted.", uri));
    }
    const TrashItem item = trash->item(record.trashId);
    QByteArray text;
    if (item.id.isEmpty() || !trash->cardText(record.trashId, &text)) {
        return work->fail(PersonResult::NoLongerApplies,
                          i18n("The card of %1 is no longer in the trash (it was emptied, or the card was kept longer than %2 days).", uri,
                               CardTrash::KeepDays));
    }
    BasePersonsDataSourceV3 *const source = cardSourceOf(uri);
    if (!source) {
        return work->fail(PersonResult::Refused, i18n("No data source can put %1 back.", uri));
    }
    const CardResult restored = source->restoreCard(uri, text);
    if (!restored.isOk()) {
        // Put back before by a change that was cut short: the same bytes are there.
        const CardResult there = restored.status() == CardResult::Conflict ? source->readCard(uri) : CardResult();
        // A Conflict counts as success when the card there has exactly the trashed bytes; any
        // other text belongs to a different card and must not be overwritten.
        if (restored.status() != CardResult::Conflict || !there.isOk() || there.cardText() != text) {
            return work->fail(restored.status() == CardResult::Conflict ? PersonResult::NoLongerApplies : PersonResult::Failed,
                              restored.errorString());
        }
    }
    work->takeBack.prepend([source, uri, text] {
        source->removeCard(uri, text);
    });
    // Only marked. Removing the entry now would lose the card's text if a later step or the commit
    // failed.
    work->usedTrash << record.trashId;
    // Into the person of the contacts it was merged with, wherever they are
    // now; when none is in a person (the whole person was deleted, and its
    // cards come back one by one), into its own person again, whose id no
    // one else can have been given.
    bool read = false;
    // The person lookup runs first and sets read, so the order of the two conditions matters. A
    // contact that has a person again keeps it, and a failed query queues no move.
    if (personOfContact(uri, &read).isEmpty() && read) {
        QString target;
        // The first one that has a person decides. If a was deleted out of person 7 and its former
        // companion b now sits in person 9, a joins 9.
        for (const QString &other : item.mergedWith) {
            target = personOfContact(other);
            if (!target.isEmpty()) {
                break;
            }
        }
        // Say person 7 held a and b and both were deleted. Neither has a person now, so both
        // lookups come here, find 7 empty and queue a move into 7, which reunites them. A card
        // that was merged with nobody is left without a person.
        if (target.isEmpty() && !item.personUri.isEmpty() && !item.mergedWith.isEmpty()
            && contactsOfPerson(PersonUri::validId(item.personUri)).isEmpty()) {
            target = item.personUri;
        }
        if (!target.isEmpty()) {
            work->moves.append(ContactMove {uri, QString(), target});
        }
    }
    CardRecord back;
    back.step = CardStep {uri, CardStep::Restored, item.name.isEmpty() ? record.step.name : item.name, restored.location()};
    if (back.step.location.isEmpty()) {
        back.step.location = record.step.location;
    }
    back.trashId = record.trashId;
    work->records.append(back);
    return true;
}

// Writes the earlier text over the later one. replaceCard() takes the expected text and then the
// new one, so a card edited again since gives Conflict and keeps the newer edit.
bool PersonManagerPrivate::replaceBack(const CardRecord &record, CardWork *work)
{
    const QString uri = record.step.contactUri;
    BasePersonsDataSourceV3 *const source = cardSourceOf(uri);
    if (!source) {
        return work->fail(PersonResult::Refused, i18n("No data source can write %1.", uri));
    }
    const CardResult replaced = source->replaceCard(uri, record.after, record.before);
    if (!replaced.isOk()) {
        if (replaced.status() == CardResult::Conflict) {
            return work->fail(
                PersonResult::NoLongerApplies,
                i18n("%1 was changed since; nothing was written.", record.step.location.isEmpty() ? uri : record.step.location));
        }
        return work->fail(replaced.status() == CardResult::NotFound ? PersonResult::NoLongerApplies : PersonResult::Failed,
                          replaced.errorString());
    }
    const QByteArray before = record.before;
    const QByteArray after = record.after;
    work->takeBack.prepend([source, uri, before, after] {
        source->replaceCard(uri, before, after);
    });
    CardRecord back;
    back.step = CardStep {uri, CardStep::Replaced, cardName(before), record.step.location};
    // Swapped, so undoing the undo runs through the same code. An edit from A to B is stored as
    // before A, after B; its undo writes A and stores before B, after A; the redo writes B.
    back.before = after;
    back.after = before;
    work->records.append(back);
    return true;
}

// Sorts each pending entry by what it finds: already journalled, only half written, source not
// loaded, card still there, or deletion without a journal entry. The last kind is journalled here
// in the way deleteContacts() does it, so it can be undone.
void PersonManagerPrivate::recoverTrash()
{
    if (!trash || !journal) {
        return;
    }
    // Asked before the transaction, so the usual case does not take the write lock.
    if (!trash->needsRecovery()) {
        return;
    }
    PersonTransaction transaction(this, PersonResult::Delete, {});
    if (!transaction.isActive()) {
        return;
    }
    // Under the write lock no other program is writing an entry, so what
    // is half-written is a leftover of one that was stopped.
    trash->removeLeftovers();
    const QStringList pending = trash->pendingIds();
    QStringList settle;
    // Per deletion cut short, the cards it did delete.
    QHash<QString, QList<TrashItem>> gone;
    QStringList batches;
    for (const QString &id : pending) {
        bool ok = false;
        // A false answer counts only when ok is true. Going on after a failed query could journal
        // the same deletion twice, so the whole run ends then.
        if (journal->holdsTrashEntry(id, &ok)) {
            settle << id; // journalled; only the settling was cut short
            continue;
        }
        if (!ok) {
            return;
        }
        const TrashItem item = trash->item(id);
        QByteArray text;
        if (item.id.isEmpty() || !trash->cardText(id, &text)) {
            trash->remove(id); // cut short while it was written: no card was deleted yet
            continue;
        }
        BasePersonsDataSourceV3 *const source = cardSourceOf(item.contactUri);
        if (!source) {
            continue; // its source is not loaded now; the entry waits
        }
        const CardResult there = source->readCard(item.contactUri);
        if (there.isOk() && there.cardText() == text) {
            trash->remove(id); // the card was never deleted
            continue;
        }
        if (!gone.contains(item.batch)) {
            batches << item.batch;
        }
        gone[item.batch].append(item);
    }
    QList<qint64> entries;
    // One journal entry for each batch. A deletion of five cards cut short after three becomes one
    // change with three cards, and one undo brings back all three.
    for (const QString &batch : std::as_const(batches)) {
        QList<ContactMove> moves;
        QList<CardRecord> records;
        QStringList contacts;
        for (const TrashItem &item : gone.value(batch)) {
            const QString person = personOfContact(item.contactUri);
            if (!person.isEmpty()) {
                moves.append(ContactMove {item.contactUri, person, QString()});
            }
            CardRecord record;
            record.step = CardStep {item.contactUri, CardStep::Removed, item.name, item.location};
            record.trashId = item.id;
            records.append(record);
            contacts << item.contactUri;
            settle << item.id;
        }
        QList<ContactPair> removed;
        if (!applyMoves(moves) || !applyPairs(journal->separationsOf(contacts), true, &removed)) {
            transaction.failSql();
            return;
        }
        const qint64 id = journal->append(PersonChange::CardDelete, QString(), moves, 0, {}, removed, false);
        if (id == 0 || !journal->appendCards(id, records)) {
            transaction.failSql();
            return;
        }
        entries << id;
        qCInfo(LX_PEOPLE_CORE) << "Journalled a deletion a stopped program left unfinished:" << contacts;
    }
    if (!transaction.commit()) {
        return;
    }
    // If the process stops between the commit and this call, the entries stay pending, and the
    // next run finds them through holdsTrashEntry() and only settles them.
    trash->settle(settle);
    for (qint64 id : std::as_const(entries)) {
        const PersonChange change = journal->entry(id);
        announce(q, change);
        recorded(id);
    }
}

// All or nothing, in a fixed order: keep each card, flush the trash, delete the cards, change the
// rows, journal, commit, settle. An exit between the first kept card and the commit must call
// rollBack(), since the transaction covers only the database and not the card files.
PersonResult PersonManager::deleteContacts(const QStringList &uris)
{
    if (uris.isEmpty()) {
        return d->fail(PersonResult::Delete, PersonResult::InvalidArgument, uris, i18n("No contacts were given to delete."));
    }
    if (!d->trash) {
        const PersonResult refusal = d->writeRefusal(PersonResult::Delete, uris);
        return refusal.isOk() ? d->fail(PersonResult::Delete, PersonResult::Failed, uris, noTrash()) : refusal;
    }
    // Comes before the transaction below because it opens one of its own.
    d->recoverTrash();
    PersonTransaction transaction(d.get(), PersonResult::Delete, uris);
    if (!transaction.isActive()) {
        return transaction.failure();
    }
    // A person goes whole: its contacts, each once.
    QStringList contacts;
    QSet<QString> seen;
    for (const QString &uri : uris) {
        if (uri.isEmpty()) {
            return transaction.fail(PersonResult::InvalidArgument, i18n("An empty URI names no person or contact."));
        }
        QStringList these {uri};
        if (isPersonUri(uri)) {
            these = contactsForPersonUri(uri);
            if (these.isEmpty()) {
                return transaction.fail(PersonResult::NotFound, i18n("There is no person %1; nothing was deleted.", uri));
            }
        }
        for (const QString &contact : std::as_const(these)) {
            // A person and one of its contacts may both be given. The contact must count once, as
            // a second detach would touch no row and fail the whole call.
            if (!seen.contains(contact)) {
                seen.insert(contact);
                contacts << contact;
            }
        }
    }
    // All or none: every card is kept in the trash (which asks its source
    // whether it may go) before any goes.
    CardWork work;
    const QString batch = newBatch();
    QList<KeptCard> kept(contacts.size());
    for (int i = 0; i < contacts.size(); ++i) {
        if (!d->keepInTrash(contacts.at(i), batch, &work, &kept[i])) {
            work.rollBack(d->trash.get());
            return transaction.fail(work.code, contacts.size() > 1 ? i18n("%1 Nothing was deleted.", work.text) : work.text);
        }
    }
    if (!d->syncTrash(&work)) {
        work.rollBack(d->trash.get());
        return transaction.fail(work.code, work.text);
    }
    for (const KeptCard &card : std::as_const(kept)) {
        if (!d->removeKept(card, &work)) {
            work.rollBack(d->trash.get());
            return transaction.fail(work.code, contacts.size() > 1 ? i18n("%1 Nothing was deleted.", work.text) : work.text);
        }
    }
    QList<ContactPair> removed;
    if (!d->applyMoves(work.moves) || !d->applyPairs(d->journal->separationsOf(contacts), true, &removed)) {
        work.rollBack(d->trash.get());
        return transaction.failSql();
    }
    const QString person = uris.size() == 1 && isPersonUri(uris.first()) ? uris.first() : QString();
    const qint64 id = d->journal->append(PersonChange::CardDelete, person, work.moves, 0, {}, removed, false);
    if (id == 0 || !d->journal->appendCards(id, work.records)) {
        work.rollBack(d->trash.get());
        return transaction.failSql();
    }
    // The cards are gone from their sources by now, so a failed commit has to put them back, or
    // the rows would stay for cards that do not exist.
    if (!transaction.commit()) {
        work.rollBack(d->trash.get());
        return transaction.failure();
    }
    d->trash->settle(work.newTrash);
    PersonManagerPrivate::announce(this, PersonChange::CardDelete, work.moves);
    d->recorded(id);
    const QString text = contacts.size() == 1 ? i18n("Deleted %1; undo puts it back.", contacts.first())
                                              : i18n("Deleted %1 contacts; undo puts them back.", contacts.size());
    return PersonResultData::withOutcome(PersonResultData::make(PersonResult::Delete, PersonResult::Done, uris, text), person, contacts,
                                         d->journal->entry(id));
}

// Journals cards the caller has already written; no card is changed. Sources and names are looked
// up before the transaction, so the write lock is not held while cards are read. Undo deletes
// these cards, after keeping them with keepInTrash().
PersonResult PersonManager::recordNewCards(const QStringList &contactUris, PersonChange::Kind kind, const QStringList &names)
{
    Q_ASSERT(kind == PersonChange::CardCreate || kind == PersonChange::CardImport);
    if (kind != PersonChange::CardCreate && kind != PersonChange::CardImport) {
        return d->fail(PersonResult::RecordCards, PersonResult::InvalidArgument, contactUris,
                       i18n("Only new or imported cards are recorded so."));
    }
    if (contactUris.isEmpty()) {
        return PersonResultData::make(PersonResult::RecordCards, PersonResult::Unchanged, contactUris, QString());
    }
    QList<CardRecord> records;
    records.reserve(contactUris.size());
    for (int i = 0; i < contactUris.size(); ++i) {
        const QString &uri = contactUris.at(i);
        BasePersonsDataSourceV3 *const source = cardSourceOf(uri);
        if (!source) {
            return d->fail(PersonResult::RecordCards, PersonResult::Refused, contactUris,
                           i18n("No data source keeps %1 as a card; it cannot be recorded.", uri));
        }
        CardRecord record;
        record.step = CardStep {uri, CardStep::Created, QString(), QString()};
        // names may be shorter than contactUris. With three URIs and two names, the first two
        // records take the given names and an empty location, and the third card is read for both.
        if (i < names.size()) {
            record.step.name = names.at(i);
        } else {
            const CardResult card = source->readCard(uri);
            if (!card.isOk()) {
                return d->fail(PersonResult::RecordCards,
                               card.status() == CardResult::NotFound ? PersonResult::NotFound : PersonResult::Refused, contactUris,
                               card.errorString());
            }
            record.step.name = cardName(card.cardText());
            record.step.location = card.location();
        }
        records.append(record);
    }
    PersonTransaction transaction(d.get(), PersonResult::RecordCards, contactUris);
    if (!transaction.isActive()) {
        return transaction.failure();
    }
    const qint64 id = d->journal->append(kind, QString(), {}, 0);
    if (id == 0 || !d->journal->appendCards(id, records)) {
        return transaction.failSql();
    }
    if (!transaction.commit()) {
        return transaction.failure();
    }
    d->recorded(id);
    return PersonResultData::withOutcome(PersonResultData::make(PersonResult::RecordCards, PersonResult::Done, contactUris, QString()),
                                         QString(), contactUris, d->journal->entry(id));
}

// before and after must be the card's exact bytes. replaceBack() later hands after to the source
// as the expected text, so a difference would make the undo fail as changed since.
PersonResult PersonManager::recordCardEdit(const QString &contactUri, const QByteArray &before, const QByteArray &after)
{
    const QStringList arguments {contactUri};
    if (before == after) {
        return PersonResultData::make(PersonResult::RecordCards, PersonResult::Unchanged, arguments, QString());
    }
    BasePersonsDataSourceV3 *const source = cardSourceOf(contactUri);
    if (!source) {
        return d->fail(PersonResult::RecordCards, PersonResult::Refused, arguments,
                       i18n("No data source keeps %1 as a card; its edit cannot be recorded.", contactUri));
    }
    PersonTransaction transaction(d.get(), PersonResult::RecordCards, arguments);
    if (!transaction.isActive()) {
        return transaction.failure();
    }
    CardRecord record;
    record.step = CardStep {contactUri, CardStep::Replaced, cardName(after), source->readCard(contactUri).location()};
    record.before = before;
    record.after = after;
    const QString person = personUriForContact(contactUri);
    const qint64 id = d->journal->append(PersonChange::CardEdit, person, {}, 0);
    if (id == 0 || !d->journal->appendCards(id, {record})) {
        return transaction.failSql();
    }
    if (!transaction.commit()) {
        return transaction.failure();
    }
    d->recorded(id);
    return PersonResultData::withOutcome(PersonResultData::make(PersonResult::RecordCards, PersonResult::Done, arguments, QString()),
                                         person, arguments, d->journal->entry(id));
}

// Reverses a change card by card: Removed cards return from the trash, Created and Restored ones
// are deleted, Replaced ones get their earlier text. The caller has opened the transaction and
// checked that the change is not undone yet. The undo journals card records of its own, so a redo
// runs through here as well.
PersonResult PersonManagerPrivate::undoCards(const PersonChange &change, PersonTransaction &transaction, const QStringList &arguments)
{
    const qint64 id = change.id();
    if (!trash) {
        return transaction.fail(PersonResult::Failed, noTrash());
    }
    const QList<CardRecord> records = journal->cardRecords(id);
    if (records.isEmpty()) {
        return transaction.failSql();
    }
    CardWork work;
    const QString batch = newBatch();
    // A failure after a card step needs both halves: rollBack() for the files and the
    // transaction's failure for the database.
    const auto failed = [&] {
        work.rollBack(trash.get());
        return transaction.fail(work.code, i18n("Change %1 cannot be undone: %2", id, work.text), work.text);
    };
    // The cards this undo deletes are kept in the trash first, flushed all
    // at once, before any of them goes.
    QList<KeptCard> kept(records.size());
    // Tells cards that were kept from those already gone, whose slot in kept stays empty and must
    // not reach removeKept().
    QList<bool> keptHere(records.size(), false);
    for (int i = 0; i < records.size(); ++i) {
        const CardStep::Action action = records.at(i).step.action;
        if (action != CardStep::Created && action != CardStep::Restored) {
            continue;
        }
        if (keepInTrash(records.at(i).step.contactUri, batch, &work, &kept[i])) {
            keptHere[i] = true;
        } else if (work.code == PersonResult::NotFound) {
            work.code = PersonResult::Done; // gone already: nothing left to take back
        } else {
            return failed();
        }
    }
    if (!work.newTrash.isEmpty() && !syncTrash(&work)) {
        return failed();
    }
    for (int i = 0; i < records.size(); ++i) {
        const CardRecord &record = records.at(i);
        bool ok = true;
        switch (record.step.action) {
        case CardStep::Removed:
            ok = restoreFromTrash(record, &work);
            break;
        case CardStep::Created:
        case CardStep::Restored:
            ok = !keptHere.at(i) || removeKept(kept.at(i), &work);
            break;
        case CardStep::Replaced:
            ok = replaceBack(record, &work);
            break;
        }
        if (!ok) {
            return failed();
        }
    }
    if (work.records.isEmpty()) {
        work.rollBack(trash.get());
        return transaction.fail(PersonResult::NoLongerApplies, i18n("Change %1 cannot be undone: its cards are gone.", id),
                                QStringLiteral("change %1 no longer applies: its cards are gone").arg(id));
    }
    // The decisions the change withdrew come back, those it recorded go.
    QList<ContactPair> pairsAdded;
    QList<ContactPair> pairsRemoved;
    QStringList removedNow;
    // Taken from the records of this undo, not from the change, so only cards it really deleted
    // lose their decisions.
    for (const CardRecord &record : std::as_const(work.records)) {
        if (record.step.action == CardStep::Removed) {
            removedNow << record.step.contactUri;
        }
    }
    QList<ContactPair> dropped;
    if (!applyMoves(work.moves) || !applyPairs(change.pairsRemoved(), false, &pairsAdded)
        || !applyPairs(removedNow.isEmpty() ? QList<ContactPair>() : journal->separationsOf(removedNow), true, &pairsRemoved)) {
        work.rollBack(trash.get());
        return transaction.failSql();
    }
    const PersonChange::Kind kind = change.kind() == PersonChange::Undo ? PersonChange::Redo : PersonChange::Undo;
    const qint64 undoId = journal->append(kind, change.personUri(), work.moves, id, pairsAdded, pairsRemoved, false);
    if (undoId == 0 || !journal->appendCards(undoId, work.records) || !journal->markUndone(id, undoId)) {
        work.rollBack(trash.get());
        return transaction.failSql();
    }
    if (!transaction.commit()) {
        work.rollBack(trash.get());
        return transaction.failure();
    }
    trash->settle(work.newTrash);
    // The texts of restored cards may go only after the commit. A redo does not need them, because
    // it keeps the cards in the trash anew.
    trash->remove(work.usedTrash);
    PersonManagerPrivate::announce(q, kind, work.moves);
    recorded(undoId);
    const QString text = kind == PersonChange::Redo ? i18n("Did change %1 again.", change.undoes()) : i18n("Took back change %1.", id);
    return PersonResultData::withOutcome(PersonResultData::make(PersonResult::Undo, PersonResult::Done, arguments, text),
                                         change.personUri(), contactsOfRecords(work.records), journal->entry(undoId));
}

QList<TrashedCard> PersonManager::trashedCards() const
{
    QList<TrashedCard> cards;
    if (!d->trash) {
        return cards;
    }
    for (const TrashItem &item : d->trash->items()) {
        TrashedCard card;
        card.contactUri = item.contactUri;
        card.location = item.location;
        card.name = item.name;
        card.personUri = item.personUri;
        card.mergedWith = item.mergedWith;
        card.deleted = item.time;
        card.expires = item.time.addDays(CardTrash::KeepDays);
        cards.append(card);
    }
    return cards;
}

// Afterwards, undoing a deletion whose card was emptied ends in restoreFromTrash() with
// NoLongerApplies. A database that may not be written is refused before the trash is touched.
PersonResult PersonManager::emptyTrash()
{
    const PersonResult refusal = d->writeRefusal(PersonResult::EmptyTrash, {});
    if (!refusal.isOk()) {
        return refusal;
    }
    if (!d->trash) {
        return PersonResultData::make(PersonResult::EmptyTrash, PersonResult::Unchanged, {}, i18n("The trash is empty."));
    }
    // A pending entry may be the sole record of a deletion, so it is journalled before its text is
    // removed for good.
    d->recoverTrash();
    QString error;
    const int removed = d->trash->empty(&error);
    if (removed < 0) {
        return d->fail(PersonResult::EmptyTrash, PersonResult::Failed, {}, i18n("The trash could not be emptied: %1.", error), error);
    }
    if (removed == 0) {
        return PersonResultData::make(PersonResult::EmptyTrash, PersonResult::Unchanged, {}, i18n("The trash is empty."));
    }
    return PersonResultData::make(PersonResult::EmptyTrash, PersonResult::Done, {},
                                  i18np("Removed %1 card from the trash for good.", "Removed %1 cards from the trash for good.", removed));
}
