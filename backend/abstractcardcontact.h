#ifndef SOREVAN_ABSTRACTCARDCONTACT_H
#define SOREVAN_ABSTRACTCARDCONTACT_H

#include "abstracteditablecontact.h"

#include <QByteArray>
#include <QString>

namespace Sorevan
{
/**
 * A contact that its source keeps as a vCard, and that can be changed one
 * field at a time (the framework's card editing, cardedit.h of the core,
 * works on it).
 *
 * Where setCustomProperty() with "vcard" replaces the whole card with a
 * text the framework wrote, this interface hands out the card's text as the
 * source holds it, byte for byte (so an edit can keep every line it does
 * not change), and replaces it only when nobody else changed it meanwhile.
 */
class LX6PEOPLEBACKEND_EXPORT AbstractCardContact : public AbstractEditableContact
{
public:
    AbstractCardContact();
    ~AbstractCardContact() override;

    /// The card's text as the source holds it: the bytes of its file, not written anew.
    virtual QByteArray cardText() const = 0;
    /// Where the card is kept, for messages: a file's path, a server's URL.
    virtual QString cardLocation() const = 0;
    /**
     * Replaces the card by @p text, provided that what the source holds now
     * is still @p expected (the cardText() the edit started from). When the
     * card was changed meanwhile (by another program, say), nothing is
     * written and false returned, as for any other failure; @p errorString
     * (when given) then says why and names the card's location.
     * On success cardText() gives @p text at once.
     */
    virtual bool replaceCardText(const QByteArray &expected, const QByteArray &text, QString *errorString) = 0;
    /**
     * The contact URI of the card, by which the framework journals its edits
     * (so that undo can take them back through the source's
     * BasePersonsDataSourceV3::replaceCard()). Empty by default: edits of
     * such a contact are not journalled.
     */
    virtual QString cardUri() const;
};
}

#endif
