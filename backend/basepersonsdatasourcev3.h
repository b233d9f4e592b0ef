#ifndef SOREVAN_BASEPERSONSDATASOURCEV3_H
#define SOREVAN_BASEPERSONSDATASOURCEV3_H

#include "basepersonsdatasourcev2.h"
#include "cardresult.h"

#include <QByteArray>

namespace Sorevan
{
/**
 * A data source whose contacts are cards that can be deleted with a reason,
 * put back and replaced: what the framework's trash and undo build on.
 *
 * The framework deletes a contact of such a source in three steps: it asks
 * checkRemoval() for the card's bytes (and whether it may go), keeps those
 * bytes in its trash, then calls removeCard() with the same bytes. An undo
 * puts the card back with restoreCard(), and an undone edit is written with
 * replaceCard(). Each call is synchronous and answers a CardResult whose
 * errorString() names the card and the cause ("/home/me/x.vcf is read-only",
 * "a link to a file outside the contacts directory", "the server refused
 * the deletion (403)"), which programs show as they are.
 *
 * Every operation returns NotThisSource, doing nothing, for a URI of
 * another source: the registry offers URIs to every source. The URI alone
 * names the card's place (a file path, a server resource), so a card put
 * back comes back under the URI it had.
 *
 * The rules an implementation keeps:
 *  - removeCard() and replaceCard() act only while the card is still
 *    @p expectedText byte for byte (else Conflict): nothing another program
 *    wrote since is ever lost;
 *  - restoreCard() creates the card exclusively: never over another card or
 *    file at that place (else Conflict, naming what is there);
 *  - a write is checked through to the storage (or the server's answer)
 *    before Done is returned; a failure leaves the old state.
 *
 * V2's addContact() and deleteContact() stay as they are for callers that
 * need no reason; a V3 source implements deleteContact() as a removal of
 * whatever the card holds. Results reach consumers, as with V2, through the
 * all-contacts monitor's signals.
 */
class LX6PEOPLEBACKEND_EXPORT BasePersonsDataSourceV3 : public BasePersonsDataSourceV2
{
    Q_OBJECT
public:
    BasePersonsDataSourceV3(QObject *parent = nullptr, const QVariantList &args = QVariantList());
    ~BasePersonsDataSourceV3() override;

    /// The card @p uri as the source holds it: Done with its text and location, or why it cannot be read.
    virtual CardResult readCard(const QString &uri) = 0;
    /**
     * Whether removeCard(@p uri) would succeed now: Done with the card's text
     * and location, or Refused/NotFound/NotThisSource with the reason.
     * Changes nothing.
     */
    virtual CardResult checkRemoval(const QString &uri) = 0;
    /// Deletes the card @p uri provided it still holds @p expectedText; the result says why not (Conflict when it changed).
    virtual CardResult removeCard(const QString &uri, const QByteArray &expectedText) = 0;
    /// Creates the card @p uri with @p cardText, exactly at its place and never over anything there (Conflict).
    virtual CardResult restoreCard(const QString &uri, const QByteArray &cardText) = 0;
    /// Replaces the card @p uri by @p cardText provided it still holds @p expectedText (Conflict when it changed).
    virtual CardResult replaceCard(const QString &uri, const QByteArray &expectedText, const QByteArray &cardText) = 0;
};
}

#endif
