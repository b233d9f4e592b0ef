#ifndef SOREVAN_CARDEDITOR_H
#define SOREVAN_CARDEDITOR_H

#include "cardchange.h"
#include "lx6people_export.h"

#include <abstractcontact.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace Sorevan
{
/**
 * Changes contacts one field at a time, and makes new contacts from fields.
 *
 * This is the editing beside setCustomProperty("vcard"), which replaces a
 * whole card with a text the framework wrote. Here only the lines of the
 * changed properties are written anew; every other line of the card stays
 * as it was, byte for byte and in its place, with its folding, its encoding
 * and its letter case; REV is set to the time of the edit. The card keeps
 * its version: a 3.0 card stays 3.0 and a 4.0 card 4.0; a 2.1 card becomes
 * 3.0 only when an edit gives it a field that 2.1 cannot hold (NICKNAME,
 * CATEGORIES, IMPP, ...), and then the whole card is converted.
 *
 * A contact can be edited so when its source keeps it as a card
 * (Sorevan::AbstractCardContact, as the vCard directory's contacts are).
 * The write goes through the source, which replaces the card only when it
 * is still the text the edit started from: a card that another program
 * changed since it was read is never overwritten; the edit is refused with a
 * message naming the card's file, and nothing is written.
 *
 * Every edit written so is journalled in the process's persons database
 * (PersonManager::recordCardEdit()) when the contact names its URI
 * (AbstractCardContact::cardUri()), so that undo takes it back.
 *
 * Every function reports failure by its result and a message in
 * @p errorString (when given); none of them throws or logs.
 */
class LX6PEOPLE_EXPORT CardEditor
{
public:
    /// True when @p contact can be edited field by field.
    static bool canEdit(const AbstractContact::Ptr &contact);

    /**
     * The card @p cardText with @p changes applied in order and REV set to
     * @p now. An empty result, with the reason in @p errorString, when the
     * text holds no card or a Remove finds nothing to remove.
     */
    static QByteArray applyChanges(const QByteArray &cardText, const QList<CardChange> &changes, QString *errorString = nullptr,
                                   const QDateTime &now = QDateTime::currentDateTimeUtc());

    /**
     * Applies @p changes to the card of @p contact and writes it through its
     * source. False (nothing written) when the contact cannot be edited,
     * a change does not apply, the card changed since it was read, or the
     * write fails.
     */
    static bool editContact(const AbstractContact::Ptr &contact, const QList<CardChange> &changes, QString *errorString = nullptr);

    /**
     * Replaces the card of @p contact by @p text (written by a person, in an
     * editor), provided that its source still holds @p expected. The text must
     * be one card the vCard reader reads; REV is set. False, nothing written,
     * otherwise.
     */
    static bool replaceCard(const AbstractContact::Ptr &contact, const QByteArray &expected, const QByteArray &text,
                            QString *errorString = nullptr);

    /// The card text of @p contact as its source keeps it; empty when it keeps none.
    static QByteArray cardText(const AbstractContact::Ptr &contact);
    /// Where @p contact's card is kept (a file's path), for messages; empty when unknown.
    static QString cardLocation(const AbstractContact::Ptr &contact);

    /**
     * A new vCard 3.0 card of @p fields (Set and Add changes), with a new
     * "urn:uuid:" UID unless a field gives one, FN made from N when only N
     * is given, and REV @p now. Empty, with the reason, when a change is a
     * Remove or no field gives a name or any other value.
     */
    static QByteArray newCard(const QList<CardChange> &fields, QString *errorString = nullptr,
                              const QDateTime &now = QDateTime::currentDateTimeUtc());

    /**
     * Adds a contact of @p fields through the data sources
     * (PersonPluginManager::addContact). On success @p card (when given)
     * holds the text written, by which a caller finds the new contact.
     */
    static bool createContact(const QList<CardChange> &fields, QByteArray *card = nullptr, QString *errorString = nullptr);
};
}

#endif
