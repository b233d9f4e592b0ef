/*
 * Edits the vCard text behind a contact and makes the cards of new contacts. An edit takes the
 * card's text, applies the changes to a VCardDocument in memory, passes the old and new text to
 * the contact's replaceCardText(), and then records the pair with PersonManager for undo. Nothing
 * is handed over before all changes have succeeded, and nothing is recorded before the replacement
 * has. Functions that return text signal failure by an empty result, those that return bool by
 * false, with the reason in the caller's error string.
 */
#include "cardeditor.h"

#include "../core_debug.h"
#include "../store/personmanager.h"
#include "../store/personpluginmanager.h"

#include <abstractcardcontact.h>
#include <vcardconverter.h>
#include <vcarddocument.h>

using namespace Sorevan;
using VyContacts::VCardDocument;

namespace
{
bool failed(QString *errorString, const QString &message)
{
    // Callers may pass no error string. The constant false lets a bool function report and return
    // in one statement; functions returning text call this and then return an empty array.
    if (errorString)
        *errorString = message;
    return false;
}

// Null both for a null handle and for a contact that is not kept as a card. The pointer owns
// nothing, so it may be used only while the caller's handle keeps the contact alive.
AbstractCardContact *cardContact(const AbstractContact::Ptr &contact)
{
    return contact ? dynamic_cast<AbstractCardContact *>(contact.data()) : nullptr;
}

// Every edit that was written is journalled, so that undo can take it back;
// a journal that refuses leaves the edit written (it is the user's), and says so.
void journalEdit(const AbstractCardContact *card, const QByteArray &before, const QByteArray &after)
{
    const QString uri = card->cardUri();
    if (uri.isEmpty()) {
        return;
    }
    const PersonResult recorded = PersonManager::instance()->recordCardEdit(uri, before, after);
    if (!recorded.isOk()) {
        qCWarning(LX_PEOPLE_CORE) << "The edit of" << uri << "was written but cannot be undone:" << recorded.text();
    }
}

// Names a change in the form that CardChange::parse() reads, "TEL;TYPE=CELL,WORK" for example, so
// that messages match what was typed.
QString describe(const CardChange &change)
{
    QString field = change.field();
    if (!change.types().isEmpty())
        field += QLatin1String(";TYPE=") + change.types().join(QLatin1Char(','));
    return field;
}

bool apply(VCardDocument &doc, const CardChange &change, QString *errorString)
{
    const QByteArray name = change.field().toLatin1();
    // Checked here as well because set(), add() and remove() build a change from any name; only
    // parse() refuses one. The check also keeps toLatin1() lossless, since an editable name is
    // plain ASCII.
    if (!CardChange::isEditableField(change.field()))
        return failed(errorString, QStringLiteral("\"%1\" is no field that can be edited").arg(change.field()));
    switch (change.kind()) {
    case CardChange::Set:
        doc.setField(name, change.types(), change.values());
        return true;
    case CardChange::Add:
        doc.addValue(name, change.types(), change.value());
        return true;
    case CardChange::Remove:
        // A removal that matches nothing is an error, which makes applyChanges() drop the whole
        // edit. The message quotes the value only when the change has one.
        if (doc.removeValues(name, change.types(), change.value()) == 0) {
            if (change.value().isNull())
                return failed(errorString, QStringLiteral("the card has no %1 to remove").arg(describe(change)));
            return failed(errorString, QStringLiteral("the card has no %1 \"%2\" to remove").arg(describe(change), change.value()));
        }
        return true;
    }
    return false;
}
}

bool CardEditor::canEdit(const AbstractContact::Ptr &contact)
{
    return cardContact(contact) != nullptr;
}

QByteArray CardEditor::cardText(const AbstractContact::Ptr &contact)
{
    const AbstractCardContact *card = cardContact(contact);
    return card ? card->cardText() : QByteArray();
}

QString CardEditor::cardLocation(const AbstractContact::Ptr &contact)
{
    const AbstractCardContact *card = cardContact(contact);
    return card ? card->cardLocation() : QString();
}

QByteArray CardEditor::applyChanges(const QByteArray &cardText, const QList<CardChange> &changes, QString *errorString,
                                    const QDateTime &now)
{
    VCardDocument doc = VCardDocument::fromText(cardText);
    if (doc.isNull()) {
        failed(errorString, QStringLiteral("the text holds no vCard"));
        return QByteArray();
    }
    // Changes act on one document in list order, so a later one sees the result of those before
    // it. The first failure discards the document, and with it the changes already made.
    for (const CardChange &change : changes) {
        if (!apply(doc, change, errorString))
            return QByteArray();
    }
    doc.touchRevision(now);
    doc.convertWhereNeeded();
    return doc.toText();
}

bool CardEditor::editContact(const AbstractContact::Ptr &contact, const QList<CardChange> &changes, QString *errorString)
{
    AbstractCardContact *card = cardContact(contact);
    if (!card)
        return failed(errorString, QStringLiteral("this contact's source does not keep it as a card that can be edited"));
    // Read once: these bytes are the base of the changes, the text given to replaceCardText() and
    // the old half of the undo record. Reading the card again later could pair the edit with a
    // different text.
    const QByteArray before = card->cardText();
    QString error;
    // The message goes to a local string first so that the card's location can be put in front of
    // it. replaceCardText() below fills the caller's string itself.
    const QByteArray after = applyChanges(before, changes, &error);
    if (after.isEmpty())
        return failed(errorString, QStringLiteral("%1: %2; nothing was written").arg(card->cardLocation(), error));
    if (!card->replaceCardText(before, after, errorString))
        return false;
    journalEdit(card, before, after);
    return true;
}

bool CardEditor::replaceCard(const AbstractContact::Ptr &contact, const QByteArray &expected, const QByteArray &text, QString *errorString)
{
    AbstractCardContact *card = cardContact(contact);
    if (!card)
        return failed(errorString, QStringLiteral("this contact's source does not keep it as a card that can be edited"));
    const VyContacts::Addressee::List cards = VyContacts::VCardConverter().parseVCards(text);
    VCardDocument doc = VCardDocument::fromText(text);
    // The count is tested first because first() must not be called on an empty list. Text with two
    // cards fails here just as text with none does.
    if (cards.size() != 1 || doc.isNull() || cards.first().isEmpty())
        return failed(errorString,
                      QStringLiteral("the edited text is not one vCard (the reader finds %1 cards in it); %2 was left as it was")
                          .arg(cards.size())
                          .arg(card->cardLocation()));
    // Unchanged text succeeds without a new revision, a write or an undo record. The test follows
    // the validation, so unchanged text that is not one card is still refused.
    if (text == expected)
        return true;
    doc.touchRevision();
    doc.convertWhereNeeded();
    const QByteArray written = doc.toText();
    if (!card->replaceCardText(expected, written, errorString))
        return false;
    // Records the text as written, after the revision and conversion steps, not the text the
    // caller passed in; the two can differ.
    journalEdit(card, expected, written);
    return true;
}

QByteArray CardEditor::newCard(const QList<CardChange> &fields, QString *errorString, const QDateTime &now)
{
    VyContacts::VCardProperty::List properties;
    for (const CardChange &change : fields) {
        if (change.kind() == CardChange::Remove) {
            failed(errorString, QStringLiteral("a new card has nothing to remove (%1)").arg(describe(change)));
            return QByteArray();
        }
        if (!CardChange::isEditableField(change.field())) {
            failed(errorString, QStringLiteral("\"%1\" is no field that can be written").arg(change.field()));
            return QByteArray();
        }
        // Set and Add act alike here: each non-empty value becomes a property of its own. Empty
        // ones are skipped, so "NOTE=" alone leaves the list empty and ends in the error below.
        for (const QString &value : change.values()) {
            if (!value.isEmpty())
                properties << VCardDocument::makeProperty(change.field().toLatin1(), change.types(), value);
        }
    }
    if (properties.isEmpty()) {
        failed(errorString, QStringLiteral("a new card needs at least one field with a value (FN=NAME, say)"));
        return QByteArray();
    }
    return VCardDocument::create(properties, VyContacts::VCardConverter::v3_0, now).toText();
}

bool CardEditor::createContact(const QList<CardChange> &fields, QByteArray *card, QString *errorString)
{
    const QByteArray text = newCard(fields, errorString);
    // newCard() has already filled the error string.
    if (text.isEmpty())
        return false;
    if (!PersonPluginManager::addContact({{AbstractContact::VCardProperty, text}}))
        return failed(errorString, QStringLiteral("no data source accepted the new contact"));
    // Filled only after a data source has accepted the contact; on failure the caller's array
    // stays as it was.
    if (card)
        *card = text;
    return true;
}
