/*
 * Writes single cards to a CardDAV server with conditional requests and copies what the server
 * then holds into the local mirror. create, update and restore send a PUT and remove sends a
 * DELETE; each fills one CardDavWriteResult, which the helpers share and add to. After an accepted
 * PUT, store reads the card back through readBack and appends either the card or its removal to
 * the mirror. A 412 means the condition failed: create tries another name, while the others report
 * a conflict and store the server's state. loadAccountForWriting supplies the account and settings
 * that the constructor needs.
 */
#include "carddavwriter.h"

#include "carddav_debug.h"
#include "carddavcredentials.h"
#include "carddavfiles.h"
#include "davmultistatus.h"

#include <vcardconverter.h>
#include <vyfileutils.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

using namespace DavXml;

namespace
{
QByteArray quotedEtag(const QString &etag)
{
    // The ETag as the server sent it, quotes included; one without quotes is quoted.
    const QByteArray bytes = etag.toUtf8();
    // The value abc is sent as "abc" in quotes, while W/"abc" goes out unchanged.
    return bytes.startsWith('"') || bytes.startsWith("W/") ? bytes : '"' + bytes + '"';
}

// An answer that says no to the request itself, which asking again would not change.
bool isRefusal(int status)
{
    // 412 is missing because the writing methods handle it before they get here. Server errors
    // such as 500 or 503 are left out too, as they may pass, so refused stays false for them.
    return status == 400 || status == 403 || status == 405 || status == 409 || status == 413 || status == 415;
}

// Why an upload did not go through: the client's own error, or the server's status and the preconditions it named.
void setUploadFailure(const DavReply &reply, const QString &url, const QString &what, CardDavWriteResult *result)
{
    // With a client error the server gave no usable verdict on the card, so refused keeps its
    // false.
    if (!reply.error.isEmpty()) {
        result->error = reply.error;
        return;
    }
    const QStringList conditions = errorConditions(reply.body);
    result->error = QStringLiteral("%1 refused %2: HTTP %3%4")
                        .arg(url, what)
                        .arg(reply.status)
                        .arg(conditions.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(conditions.join(QStringLiteral(", "))));
    result->refused = isRefusal(reply.status);
}
}

bool loadAccountForWriting(const QString &name, CardDavAccount *account, DavClientSettings *settings, QString *error)
{
    // The account has to be loaded first, since the password lookup takes the loaded account. When
    // only the password is missing, account and most of settings are already filled, so a caller
    // must go by the return value.
    if (!CardDavAccount::load(name, account, error)) {
        return false;
    }
    settings->user = account->user;
    settings->allowInsecureHttp = account->allowInsecureHttp;
    settings->trustedCertificateSha256 = account->trustedCertificateSha256;
    return CardDavCredentials::password(*account, &settings->password, error);
}

CardDavWriter::CardDavWriter(const CardDavAccount &account, const DavClientSettings &settings)
    : m_account(account)
    , m_client(settings)
{
    // Both origins are registered before the first request, because DavClient::send adds the
    // origin of its URL only while the list is empty. An empty serviceUrl has no host and adds
    // nothing.
    m_client.allowCredentialsFor(account.url);
    m_client.allowCredentialsFor(account.serviceUrl);
}

bool CardDavWriter::prepareCard(const QByteArray &text, QByteArray *prepared, QString *uid, QString *error)
{
    VyContacts::VCardConverter converter;
    VyContacts::Addressee addressee = converter.parseVCard(text);
    if (!text.contains("BEGIN:VCARD") && !text.contains("begin:vcard")) {
        *error = QStringLiteral("the text holds no vCard");
        return false;
    }
    // In multiline mode $ matches just before the line feed, so the optional \r is needed to
    // recognise the line in text with CRLF endings.
    static const QRegularExpression version21(QStringLiteral("^VERSION:[ \\t]*2\\.1[ \\t]*\\r?$"),
                                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    static const QRegularExpression versionLine(QStringLiteral("^VERSION:[^\\r\\n]*\\r?\\n"),
                                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    *uid = addressee.uid();
    const bool needsUid = uid->isEmpty();
    if (needsUid) {
        *uid = QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    // The 2.1 card is built anew from what the converter parsed, not edited as text. The UID is
    // set on the addressee first, so the card written and the UID handed back agree.
    if (version21.match(QString::fromUtf8(text)).hasMatch()) {
        // Servers built on some DAV libraries refuse 2.1 and its quoted-printable: written anew as 3.0.
        addressee.setUid(*uid);
        *prepared = converter.createVCard(addressee, VyContacts::VCardConverter::v3_0);
        return true;
    }
    // A card of another version stays text and at most gains one line, so properties the converter
    // does not know survive the upload.
    QString card = QString::fromUtf8(text);
    if (needsUid) {
        const QRegularExpressionMatch match = versionLine.match(card);
        // The new line goes right after VERSION, or after the first line when there is no VERSION.
        // With BEGIN:VCARD and VERSION:3.0, each 11 characters plus CRLF, the match ends at 26 and
        // the UID line starts there.
        const qsizetype at = match.hasMatch() ? match.capturedEnd() : card.indexOf(QLatin1Char('\n')) + 1;
        card.insert(at, QStringLiteral("UID:%1\r\n").arg(*uid));
    }
    *prepared = card.toUtf8();
    return true;
}

// Replaces each UTF-16 unit outside ASCII letters, digits, hyphen, underscore and dot by a hyphen:
// urn:uuid:1f/é becomes urn-uuid-1f--.vcf. Different UIDs can therefore end up with the same name,
// which create meets as a 412.
QString CardDavWriter::resourceName(const QString &uid)
{
    QString name;
    for (const QChar c : uid) {
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
            ? c
            : QLatin1Char('-');
    }
    name = name.left(80);
    // A random hexadecimal number is put in front here, so that the name is neither empty nor
    // starts with a dot.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) {
        name = QString::number(QRandomGenerator::system()->generate64(), 16) + name;
    }
    return name + QStringLiteral(".vcf");
}

QUrl CardDavWriter::urlOf(const QString &path) const
{
    // Paths are kept decoded in this class. DecodedMode makes QUrl treat a percent sign in a
    // card's name as that character, not as the start of an escape. The query of the base URL is
    // dropped, as it does not belong to the card.
    QUrl url = m_account.baseUrl();
    url.setPath(path, QUrl::DecodedMode);
    url.setQuery(QString());
    return url;
}

// Takes the first book in list order whose path begins the card's path. The pointer leads into
// m_account.books, so it must not outlive the writer. Callers have to expect null: restore refuses
// the write then, and readBack asks at the card's own URL.
const CardDavBook *CardDavWriter::bookOf(const QString &cardPath) const
{
    for (const CardDavBook &book : m_account.books) {
        if (cardPath.startsWith(book.path)) {
            return &book;
        }
    }
    return nullptr;
}

CardDavMirror CardDavWriter::mirrorOf(const QString &cardPath) const
{
    const CardDavBook *book = bookOf(cardPath);
    return CardDavMirror(m_account.mirrorDirectory(book ? book->path : QString()));
}

// Asks for one card by a multiget. False means that no usable answer came; a card the server does
// not have is a success with *gone set, and card is then left untouched.
bool CardDavWriter::readBack(const QString &cardPath, CardDavCard *card, bool *gone, QString *error)
{
    const CardDavBook *book = bookOf(cardPath);
    *gone = false;
    // The path is percent-encoded first, as an href must be, and then escaped for XML, so that an
    // ampersand in a name cannot break the request body.
    const QByteArray body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                              "<card:addressbook-multiget xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
                                              "<d:prop><d:getetag/><card:address-data/></d:prop><d:href>")
        + escaped(encodedPath(cardPath)).toUtf8() + QByteArrayLiteral("</d:href></card:addressbook-multiget>");
    const DavReply reply = m_client.send("REPORT", urlOf(book ? book->path : cardPath), body, 1);
    if (reply.status != 207 || !reply.error.isEmpty()) {
        *error = reply.error.isEmpty()
            ? QStringLiteral("reading %1 back: HTTP %2").arg(DavClient::displayUrl(urlOf(cardPath))).arg(reply.status)
            : reply.error;
        return false;
    }
    DavMultiStatus answer;
    if (!parseMultiStatus(reply.body, reply.url, &answer, error)) {
        return false;
    }
    for (const DavResource &resource : std::as_const(answer.resources)) {
        // An entry with status 404 or without card data does not count as the card. If no entry
        // passes, the loop runs out and the card is reported as gone.
        if (resource.path == cardPath && resource.hasAddressData && resource.status != 404) {
            card->path = cardPath;
            card->etag = resource.etag;
            card->data = VCardContactData::fromText(resource.addressData, DavClient::displayUrl(urlOf(cardPath)));
            return true;
        }
    }
    *gone = true;
    return true;
}

// Returns whether the mirror was brought up to date, not whether the card exists: a card found
// gone still gives true, with removed set and haveCard left false.
bool CardDavWriter::store(const QString &cardPath, CardDavWriteResult *result)
{
    // The server's version goes into the mirror at once, so the contact shows it
    // before the next sync, and the next sync does not fetch it again.
    bool gone = false;
    QString error;
    if (!readBack(cardPath, &result->card, &gone, &error)) {
        result->error = error;
        return false;
    }
    CardDavMirror mirror = mirrorOf(cardPath);
    if (gone) {
        result->removed = true;
        // The first argument of append lists the cards to put, the second the paths to drop.
        return mirror.append({}, {cardPath}, &result->error);
    }
    result->haveCard = true;
    return mirror.append({result->card}, {}, &result->error);
}

// Saves the local text before store goes to the network, so that a failing server cannot cost the
// user the edit. The outcome is a conflict with ok false, whatever store returns.
void CardDavWriter::keepConflict(const QString &cardPath, const QByteArray &text, CardDavWriteResult *result)
{
    result->conflict = true;
    QString error;
    const QString dir = m_account.directory() + QStringLiteral("/conflicts");
    // The last path segment names the file, so /dav/a/x.vcf gives x.vcf; the UTC time put in front
    // keeps files of the same card apart by the second.
    QString name = cardPath.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) {
        name = QStringLiteral("card.vcf");
    }
    name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-")) + name;
    // If the directory or the file cannot be made, conflictFile stays empty and error holds the
    // reason. The message below is chosen by that.
    if (CardDavFiles::makePrivateDirectory(dir, &error)) {
        result->conflictFile = VyFileUtils::writeNewFile(dir, name, text, &error);
    }
    // store may write its own text into result->error. The conflict message is set afterwards and
    // replaces it.
    bool stored = store(cardPath, result);
    const QString server = DavClient::displayUrl(urlOf(cardPath));
    if (result->conflictFile.isEmpty()) {
        result->error = QStringLiteral("%1 changed on the server meanwhile, and your version could not be kept (%2); nothing was written")
                            .arg(server, error);
    } else {
        result->error = QStringLiteral("%1 changed on the server meanwhile: nothing was written; the server's version is at %1%2, "
                                       "yours is kept in %3")
                            .arg(server, stored ? QStringLiteral(" (and now in the address book)") : QString(), result->conflictFile);
    }
    result->ok = false;
}

CardDavWriteResult CardDavWriter::create(const CardDavBook &book, const QByteArray &text)
{
    CardDavWriteResult result;
    QByteArray prepared;
    QString uid;
    if (!prepareCard(text, &prepared, &uid, &result.error)) {
        return result;
    }
    // Checked locally, so a read-only book costs no request and still counts as a refusal.
    if (!book.writable) {
        result.error = QStringLiteral("the address book %1 is read-only").arg(DavClient::displayUrl(urlOf(book.path)));
        result.refused = true;
        return result;
    }
    QString name = resourceName(uid);
    // Each pass sends one PUT, and any answer but 412 ends the loop. Three taken names in a row
    // lead to the error below it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString path = book.path + name;
        const DavReply reply = m_client.send("PUT", urlOf(path), prepared, -1, {{"If-None-Match", "*"}}, "text/vcard; charset=utf-8");
        if (reply.status == 412) {
            // The name is taken (another card of the same UID file name): another one.
            name = resourceName(uid + QLatin1Char('-') + QString::number(QRandomGenerator::system()->generate(), 16));
            continue;
        }
        if (!reply.ok()) {
            setUploadFailure(reply, DavClient::displayUrl(urlOf(path)), QStringLiteral("the new card"), &result);
            return result;
        }
        result.ok = store(path, &result);
        if (!result.ok && result.error.isEmpty()) {
            result.error = QStringLiteral("the card was uploaded to %1 but could not be read back").arg(DavClient::displayUrl(urlOf(path)));
        }
        if (result.ok) {
            // readBack fills in the path only when it finds the card. Setting it here tells the
            // caller where the upload went even if the card was gone again by then.
            result.card.path = path;
        }
        return result;
    }
    result.error = QStringLiteral("no free name for the card in %1").arg(DavClient::displayUrl(urlOf(book.path)));
    return result;
}

CardDavWriteResult CardDavWriter::update(const QString &cardPath, const QString &etag, const QByteArray &text)
{
    CardDavWriteResult result;
    QByteArray prepared;
    QString uid;
    if (!prepareCard(text, &prepared, &uid, &result.error)) {
        return result;
    }
    const DavReply reply =
        m_client.send("PUT", urlOf(cardPath), prepared, -1, {{"If-Match", quotedEtag(etag)}}, "text/vcard; charset=utf-8");
    if (reply.status == 412) {
        // The prepared text is kept, not the raw input, so the conflict file holds just what would
        // have been uploaded, UID included.
        keepConflict(cardPath, prepared, &result);
        return result;
    }
    if (!reply.ok()) {
        result.error = reply.error.isEmpty()
            ? QStringLiteral("%1 refused the change: HTTP %2").arg(DavClient::displayUrl(urlOf(cardPath))).arg(reply.status)
            : reply.error;
        result.refused = reply.error.isEmpty() && isRefusal(reply.status);
        return result;
    }
    // The server has taken the change by now. A false from store means only that reading back or
    // writing the mirror failed, and sending the same ETag again would probably meet a 412.
    result.ok = store(cardPath, &result);
    return result;
}

CardDavWriteResult CardDavWriter::remove(const QString &cardPath, const QString &etag)
{
    CardDavWriteResult result;
    const DavReply reply = m_client.send("DELETE", urlOf(cardPath), QByteArray(), -1, {{"If-Match", quotedEtag(etag)}});
    // store sets haveCard or removed, depending on whether the card still exists. Its error text
    // is replaced, and ok stays false because nothing was deleted.
    if (reply.status == 412) {
        // Changed on the server since: not deleted, and the new version is shown.
        store(cardPath, &result);
        result.conflict = true;
        result.error = QStringLiteral("%1 changed on the server meanwhile; it was not deleted").arg(DavClient::displayUrl(urlOf(cardPath)));
        return result;
    }
    // A 404 means the card is gone already, which is the state asked for, so the mirror entry is
    // dropped as after a deletion.
    if (!reply.ok() && reply.status != 404) {
        result.error = reply.error.isEmpty()
            ? QStringLiteral("%1 refused the deletion: HTTP %2").arg(DavClient::displayUrl(urlOf(cardPath))).arg(reply.status)
            : reply.error;
        result.refused = reply.error.isEmpty() && isRefusal(reply.status);
        return result;
    }
    result.removed = true;
    result.ok = mirrorOf(cardPath).append({}, {cardPath}, &result.error);
    return result;
}

CardDavWriteResult CardDavWriter::restore(const QString &cardPath, const QByteArray &text)
{
    CardDavWriteResult result;
    const CardDavBook *book = bookOf(cardPath);
    // The path comes from the caller, so the book is looked up first: without one there is no
    // telling whether writing is allowed.
    if (!book) {
        result.error = QStringLiteral("%1 is in no address book of account %2").arg(DavClient::displayUrl(urlOf(cardPath)), m_account.name);
        result.refused = true;
        return result;
    }
    if (!book->writable) {
        result.error = QStringLiteral("the address book %1 is read-only").arg(DavClient::displayUrl(urlOf(book->path)));
        result.refused = true;
        return result;
    }
    const DavReply reply = m_client.send("PUT", urlOf(cardPath), text, -1, {{"If-None-Match", "*"}}, "text/vcard; charset=utf-8");
    if (reply.status == 412) {
        // Someone made a card there since: it stays, and shows.
        store(cardPath, &result);
        // A successful store only says that the mirror now shows the other card; the restore
        // itself did not happen.
        result.ok = false;
        result.conflict = true;
        result.error = QStringLiteral("there is a card at %1 on the server now; the deleted one was not put back over it")
                           .arg(DavClient::displayUrl(urlOf(cardPath)));
        return result;
    }
    if (!reply.ok()) {
        setUploadFailure(reply, DavClient::displayUrl(urlOf(cardPath)), QStringLiteral("the card"), &result);
        return result;
    }
    result.ok = store(cardPath, &result);
    // Keeps a failure from going out without a message when neither the read-back nor the mirror
    // left one.
    if (!result.ok && result.error.isEmpty()) {
        result.error = QStringLiteral("the card was put back at %1 but could not be read back").arg(DavClient::displayUrl(urlOf(cardPath)));
    }
    return result;
}
