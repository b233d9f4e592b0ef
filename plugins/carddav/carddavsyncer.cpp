/*
 * Brings the local mirror of each enabled address book in line with its CardDAV server and reports
 * which cards were stored or dropped. syncAccount() loads the account and password, runs one
 * CardDavSyncer, then saves the books it found and a status record. Within the syncer, sync() runs
 * discover() first, because that settles m_base, the server that the book paths are resolved
 * against. Each book then goes by sync token or by comparing ETags, and both ways download through
 * fetch(). The mirror's token and CTag are written after the cards they cover, so an interrupted
 * run repeats work instead of missing changes.
 */
#include "carddavsyncer.h"

#include "carddav_debug.h"
#include "carddavcredentials.h"
#include "davmultistatus.h"

#include <QSet>

using namespace DavXml;

namespace
{
// Bounds the requests for one book, so a server that cuts every answer short cannot hold the loop
// for ever. The retry after an invalid token uses up a round too.
constexpr int MaxTruncatedRounds = 10000;

// Gives a collection path one spelling, so that /dav/book and /dav/book/ compare equal and make
// the same set key.
QString withSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool samePath(const QString &a, const QString &b)
{
    return withSlash(a) == withSlash(b);
}

// The properties are pasted in as they are, so they must be well-formed XML and use only the
// prefixes declared here: d, card and cs.
QByteArray propfindBody(const QByteArray &props)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                             "<d:propfind xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\" "
                             "xmlns:cs=\"http://calendarserver.org/ns/\"><d:prop>")
        + props + QByteArrayLiteral("</d:prop></d:propfind>");
}

// No CTag or sync token here: a server may have to read every card of a
// book to answer them (Radicale does), and each sync asks for them anyway.
const QByteArray BookProps = QByteArrayLiteral("<d:resourcetype/><d:displayname/><d:supported-report-set/><d:current-user-privilege-set/>");
}

CardDavSyncer::CardDavSyncer(const CardDavAccount &account, const DavClientSettings &settings)
    : m_account(account)
    , m_client(settings)
    , m_base(account.baseUrl())
{
    // Both the configured URL and the service URL saved by an earlier sync are registered, since
    // discovery can place the books on another host than the one the user entered.
    m_client.allowCredentialsFor(account.url);
    m_client.allowCredentialsFor(account.serviceUrl);
}

// Paths are kept decoded throughout, hence DecodedMode: a percent sign in a card's name is taken
// literally and encoded, not read as the start of an escape. The query and fragment of the base
// must not leak into card URLs.
QUrl CardDavSyncer::urlOf(const QString &path) const
{
    QUrl url = m_base;
    url.setPath(path, QUrl::DecodedMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// The client's own error text wins over the HTTP status. Callers look for words such as "refused",
// "could not reach" and "cancelled" in it, so it has to be passed on unchanged.
QString CardDavSyncer::failure(const DavReply &reply, const QString &what) const
{
    if (!reply.error.isEmpty()) {
        return reply.error;
    }
    return QStringLiteral("%1: %2 answered HTTP %3").arg(what, DavClient::displayUrl(reply.url)).arg(reply.status);
}

// Only a 207 that parses counts as success. The answer is parsed against reply.url, the address
// that answered, which after a redirect is not the one asked.
bool CardDavSyncer::propfind(const QUrl &url, int depth, const QByteArray &props, DavMultiStatus *result, QString *error,
                             QUrl *answeredFrom)
{
    const DavReply reply = m_client.send("PROPFIND", url, propfindBody(props), depth);
    if (reply.status != 207 || !reply.error.isEmpty()) {
        *error = failure(reply, QStringLiteral("PROPFIND"));
        return false;
    }
    if (answeredFrom) {
        *answeredFrom = reply.url;
    }
    if (!parseMultiStatus(reply.body, reply.url, result, error)) {
        *error = QStringLiteral("%1: %2").arg(DavClient::displayUrl(reply.url), *error);
        return false;
    }
    return true;
}

// Goes from the principal to its address book homes and from there to the books. On success there
// is at least one book and each path appears once; on false the list may be partly filled and must
// not be used.
bool CardDavSyncer::discover(QList<CardDavBook> *books, QString *error)
{
    books->clear();
    const QByteArray principalProp = QByteArrayLiteral("<d:current-user-principal/>");
    QString principal;
    DavMultiStatus answer;
    QString ignored;

    // The well-known URL first: it leads from a bare host name to the service.
    QUrl wellKnown = m_account.url;
    wellKnown.setPath(QStringLiteral("/.well-known/carddav"));
    wellKnown.setQuery(QString());
    QUrl answeredFrom;
    const DavReply probe = m_client.discover("PROPFIND", wellKnown, propfindBody(principalProp), 0);
    // These failures are final. Anything else, such as a 404 or an answer that does not parse,
    // falls through to the configured URL further down. Two of the cases are told by how the error
    // text begins, so they depend on the client's wording.
    if (probe.authenticationFailed || probe.credentialsWithheld || probe.cancelled || probe.error.startsWith(QLatin1String("TLS"))
        || probe.error.startsWith(QLatin1String("refusing"))) {
        *error = probe.error;
        return false;
    }
    if (probe.status == 207 && parseMultiStatus(probe.body, probe.url, &answer, &ignored)) {
        for (const DavResource &resource : std::as_const(answer.resources)) {
            if (!resource.principalPaths.isEmpty()) {
                principal = resource.principalPaths.first();
            }
        }
        // Redirected to another (secure) host, the service lives there, and
        // that is the server the books' paths are on from now on.
        if (!principal.isEmpty()) {
            m_base = probe.url;
            // An empty service URL means the books live on the account's own origin; otherwise the
            // origin that answered is kept, for syncAccount() to save.
            m_serviceUrl = DavClient::origin(probe.url) == DavClient::origin(m_account.url) ? QUrl() : DavClient::origin(probe.url);
        }
    }
    if (principal.isEmpty()) {
        // Drops any base and service host set before, so that paths found from here on are
        // resolved against the account's own URL.
        m_base = m_account.url;
        m_serviceUrl = QUrl();
        if (!propfind(m_account.url, 0, principalProp, &answer, error, &answeredFrom)) {
            return false;
        }
        for (const DavResource &resource : std::as_const(answer.resources)) {
            if (!resource.principalPaths.isEmpty()) {
                principal = resource.principalPaths.first();
            }
        }
    }

    QStringList homes;
    if (!principal.isEmpty()) {
        // Failing to get the home set is not fatal unless the error speaks of a refusal: the
        // account URL's path then serves as the home.
        if (propfind(urlOf(principal), 0, QByteArrayLiteral("<card:addressbook-home-set/>"), &answer, error)) {
            for (const DavResource &resource : std::as_const(answer.resources)) {
                homes << resource.homeSetPaths;
            }
        } else if (error->contains(QLatin1String("refused"))) {
            return false;
        }
    }
    // With no home known, the account URL is tried as one. The listing below has a depth of 1,
    // which covers the collection itself and its direct members, so a URL pointing straight at a
    // book works as well as one pointing at its parent.
    if (homes.isEmpty()) {
        homes << m_account.url.path(QUrl::FullyDecoded);
    }
    homes.removeDuplicates();

    // Homes can overlap, for instance when one is itself a book inside another, so books are told
    // apart by their slash-ended path.
    QSet<QString> seen;
    for (const QString &home : std::as_const(homes)) {
        if (!propfind(urlOf(home), 1, BookProps, &answer, error)) {
            return false;
        }
        for (const DavResource &resource : std::as_const(answer.resources)) {
            if (!resource.isAddressBook || seen.contains(withSlash(resource.path))) {
                continue;
            }
            seen.insert(withSlash(resource.path));
            CardDavBook book;
            book.path = withSlash(resource.path);
            book.displayName = resource.displayName;
            book.syncCollection = resource.supportsSyncCollection;
            // A server that reports no privileges at all is taken to allow writing; only a
            // reported set without write access makes the book read-only.
            book.writable = !resource.hasPrivileges || resource.writable;
            books->append(book);
        }
    }
    if (books->isEmpty()) {
        *error = QStringLiteral("no address book found at %1").arg(DavClient::displayUrl(m_account.url));
        return false;
    }
    return true;
}

// When discovery fails, result.books stays empty, which tells syncAccount() to leave the saved
// books alone. Once it succeeds the books are set, even if syncing some of them fails.
CardDavSyncResult CardDavSyncer::sync()
{
    CardDavSyncResult result;
    QList<CardDavBook> found;
    if (!discover(&found, &result.error)) {
        result.requests = m_client.requestCount();
        return result;
    }
    // The user's switches stay; a book that is new is synced.
    for (CardDavBook &book : found) {
        for (const CardDavBook &known : std::as_const(m_account.books)) {
            if (known.path == book.path) {
                book.enabled = known.enabled;
            }
        }
    }
    // Replaces the whole result, which also clears error text left by a discovery step that failed
    // but was worked around.
    result = syncBooks(found);
    result.books = found;
    result.serviceUrl = m_serviceUrl;
    return result;
}

// One failing book does not stop the others: if the second of three fails, the first and third are
// still synced, ok is false and the error names the second.
CardDavSyncResult CardDavSyncer::syncBooks(const QList<CardDavBook> &found)
{
    CardDavSyncResult result;
    result.ok = true;
    QStringList failures;
    for (const CardDavBook &book : std::as_const(found)) {
        if (!book.enabled) {
            continue;
        }
        CardDavBookChanges changes;
        changes.bookPath = book.path;
        QString error;
        const bool ok = syncBook(book, &changes, &error);
        // Changes count even when the book failed. If the third batch fails, the first two are
        // already in the mirror with their ETags and will not be fetched again, so leaving them
        // out here would mean they are never reported.
        result.downloaded += changes.puts.size();
        result.removed += changes.removed.size();
        if (!changes.puts.isEmpty() || !changes.removed.isEmpty()) {
            result.changes.append(changes);
        }
        if (!ok) {
            result.ok = false;
            failures << QStringLiteral("%1: %2").arg(book.path, error);
            // A cancel holds for the whole account, so the remaining books are not tried.
            if (m_client.requestCount() > 0 && error == QLatin1String("cancelled")) {
                break;
            }
        }
    }
    result.error = failures.join(QStringLiteral("; "));
    result.requests = m_client.requestCount();
    return result;
}

bool CardDavSyncer::syncBook(const CardDavBook &book, CardDavBookChanges *changes, QString *error)
{
    CardDavMirror mirror(m_account.mirrorDirectory(book.path));
    const bool ok = book.syncCollection ? syncWithToken(book, mirror, changes, error) : syncWithEtags(book, mirror, changes, error);
    // Many small segments are folded into one, so a start reads few files.
    if (mirror.segmentCount() > 8) {
        QString compactError;
        if (!mirror.compact(&compactError)) {
            qCWarning(LX_PEOPLE_CARDDAV) << "could not compact the mirror:" << compactError;
        }
    }
    return ok;
}

// With no stored token the server lists the whole book, which is compared with the mirror; with
// one it names only what changed since. Each stored round goes cards first, then removals, then
// the token, so a failure leaves the old token in place and the next sync asks for the same
// changes again.
bool CardDavSyncer::syncWithToken(const CardDavBook &book, CardDavMirror &mirror, CardDavBookChanges *changes, QString *error)
{
    CardDavMirror::State state = mirror.state();
    // The CTag first, where the server has one: on a large book it costs the
    // server less than a sync report, and when it is unchanged so is the book.
    // It is asked before the report, so a change in between is seen next time.
    QString ctag;
    {
        DavMultiStatus answer;
        QString ctagError;
        // Having no CTag is no obstacle, so most errors here just lead on to the report. A
        // refusal, an unreachable server or a cancel ends the sync, as the report would fare no
        // better.
        if (propfind(urlOf(book.path), 0, QByteArrayLiteral("<cs:getctag/>"), &answer, &ctagError)) {
            for (const DavResource &resource : std::as_const(answer.resources)) {
                if (samePath(resource.path, book.path)) {
                    ctag = resource.ctag;
                }
            }
        } else if (ctagError.contains(QLatin1String("refused")) || ctagError.startsWith(QLatin1String("could not reach"))
                   || ctagError.startsWith(QLatin1String("cancelled"))) {
            *error = ctagError;
            return false;
        }
    }
    // A matching CTag is not enough without a token: the ETag way stores a CTag too, and the
    // report below has to run once to obtain the first token.
    if (!ctag.isEmpty() && ctag == state.ctag && !state.syncToken.isEmpty()) {
        return true;
    }
    QString token = state.syncToken;
    bool full = token.isEmpty();
    bool retriedInvalid = false;
    QHash<QString, QString> listed;
    QHash<QString, CardDavCard> known;
    bool knownLoaded = false;
    // Reads the mirror at most once per sync, and only when there is something to compare it with.
    auto loadKnown = [&]() -> bool {
        if (knownLoaded) {
            return true;
        }
        // Set before loading, so a damaged mirror is not read again in a later round.
        knownLoaded = true;
        QString loadError;
        if (!mirror.load(&known, &loadError)) {
            // A damaged mirror is rebuilt: every card is fetched again.
            qCWarning(LX_PEOPLE_CARDDAV) << loadError << "- fetching every card again";
            known.clear();
        }
        return true;
    };

    for (int round = 0; round < MaxTruncatedRounds; ++round) {
        // An empty token element asks for everything; a sync level of 1 limits the report to the
        // book's direct members.
        const QByteArray body =
            QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>")
            + escaped(token).toUtf8()
            + QByteArrayLiteral("</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>");
        const DavReply reply = m_client.send("REPORT", urlOf(book.path), body, 0);
        // Other reasons for a 403 or 409 must not trigger a full listing, so the reply has to name
        // the token condition. This is done once; a second refusal is reported as a failure.
        if ((reply.status == 403 || reply.status == 409) && !token.isEmpty() && !retriedInvalid
            && errorConditions(reply.body).contains(davNs() + QStringLiteral("|valid-sync-token"))) {
            // The server forgot the token: one full listing, then tokens again.
            qCInfo(LX_PEOPLE_CARDDAV) << "sync token of" << book.path << "no longer valid; listing every card";
            token.clear();
            full = true;
            retriedInvalid = true;
            listed.clear();
            continue;
        }
        if (reply.status != 207 || !reply.error.isEmpty()) {
            *error = failure(reply, QStringLiteral("sync-collection"));
            return false;
        }
        DavMultiStatus answer;
        if (!parseMultiStatus(reply.body, reply.url, &answer, error)) {
            *error = QStringLiteral("%1: %2").arg(DavClient::displayUrl(reply.url), *error);
            return false;
        }
        bool truncated = false;
        QHash<QString, QString> changed;
        QStringList removed;
        for (const DavResource &resource : std::as_const(answer.resources)) {
            if (samePath(resource.path, book.path)) {
                // A 507 on the book's own entry is how the server says that the answer was cut and
                // more is to come.
                truncated |= resource.status == 507;
                continue;
            }
            if (resource.status == 404) {
                removed << resource.path;
            } else if (!resource.etag.isEmpty() && !resource.path.endsWith(QLatin1Char('/'))) {
                // Entries without an ETag, and paths ending in a slash, which are collections, are
                // not taken as cards.
                changed.insert(resource.path, resource.etag);
            }
        }
        QStringList toFetch;
        QStringList gone;
        if (full) {
            // Pages add up in listed. Removals are applied after the additions, so a card listed
            // on page one and deleted before page two does not stay in the list.
            listed.insert(changed);
            for (const QString &path : std::as_const(removed)) {
                listed.remove(path);
            }
            // Nothing may be compared until the listing is complete. If the mirror holds three
            // cards and the first page names two, the third would otherwise be dropped as gone.
            // The token of a partial listing is not saved, so an interrupted one starts over.
            if (truncated) {
                token = answer.syncToken;
                continue;
            }
            loadKnown();
            for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
                const auto k = known.constFind(it.key());
                if (k == known.cend() || k->etag != it.value()) {
                    toFetch << it.key();
                }
            }
            for (auto it = known.cbegin(); it != known.cend(); ++it) {
                if (!listed.contains(it.key())) {
                    gone << it.key();
                }
            }
        } else {
            if (!changed.isEmpty()) {
                loadKnown();
            }
            for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
                // A reported card can already be here with the same ETag, for example when the
                // last run stored it but failed before saving the token. It is not fetched again.
                const auto k = known.constFind(it.key());
                if (k == known.cend() || k->etag != it.value()) {
                    toFetch << it.key();
                }
            }
            gone = removed;
        }
        if (!fetch(book, mirror, toFetch, changes, error)) {
            return false;
        }
        if (!gone.isEmpty()) {
            if (!mirror.append({}, gone, error)) {
                return false;
            }
            changes->removed << gone;
        }
        // The token only now: the changes it covers are stored.
        state.syncToken = answer.syncToken;
        // The CTag stands for the whole book. Saved after a cut round, it would match at the next
        // sync and end it early, with the remaining changes never asked for.
        state.ctag = truncated ? QString() : ctag;
        if (!mirror.writeState(state, error)) {
            return false;
        }
        if (!truncated || answer.syncToken.isEmpty()) {
            return true;
        }
        token = answer.syncToken;
        full = false;
    }
    *error = QStringLiteral("%1 kept cutting its answer").arg(DavClient::displayUrl(urlOf(book.path)));
    return false;
}

// For servers without sync-collection: unless the CTag shows the book unchanged, every card's ETag
// is listed and compared with the mirror. Unlike in syncWithToken(), any failure to ask for the
// CTag ends the sync.
bool CardDavSyncer::syncWithEtags(const CardDavBook &book, CardDavMirror &mirror, CardDavBookChanges *changes, QString *error)
{
    CardDavMirror::State state = mirror.state();
    DavMultiStatus answer;
    if (!propfind(urlOf(book.path), 0, QByteArrayLiteral("<cs:getctag/>"), &answer, error)) {
        return false;
    }
    QString ctag;
    for (const DavResource &resource : std::as_const(answer.resources)) {
        if (samePath(resource.path, book.path)) {
            ctag = resource.ctag;
        }
    }
    // An empty CTag proves nothing, so a server without one gets its cards listed at every sync.
    if (!ctag.isEmpty() && ctag == state.ctag) {
        return true;
    }
    if (!propfind(urlOf(book.path), 1, QByteArrayLiteral("<d:getetag/><d:resourcetype/>"), &answer, error)) {
        return false;
    }
    QHash<QString, CardDavCard> known;
    QString loadError;
    if (!mirror.load(&known, &loadError)) {
        qCWarning(LX_PEOPLE_CARDDAV) << loadError << "- fetching every card again";
        known.clear();
    }
    QSet<QString> listed;
    QStringList toFetch;
    for (const DavResource &resource : std::as_const(answer.resources)) {
        // The listing covers the book itself along with its members, so the book and any
        // collections inside it have to be left out.
        if (samePath(resource.path, book.path) || resource.isCollection || resource.etag.isEmpty()) {
            continue;
        }
        listed.insert(resource.path);
        const auto k = known.constFind(resource.path);
        if (k == known.cend() || k->etag != resource.etag) {
            toFetch << resource.path;
        }
    }
    QStringList gone;
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        if (!listed.contains(it.key())) {
            gone << it.key();
        }
    }
    if (!fetch(book, mirror, toFetch, changes, error)) {
        return false;
    }
    if (!gone.isEmpty()) {
        if (!mirror.append({}, gone, error)) {
            return false;
        }
        changes->removed << gone;
    }
    // This CTag was asked for before the listing. A card changed in between alters the server's
    // CTag, so the next sync does not stop early and picks the change up.
    state.ctag = ctag;
    return mirror.writeState(state, error);
}

// Each batch is stored before the next is requested, so a failure keeps what came before it. Two
// full batches and one card more make three requests; an empty list makes none and succeeds.
bool CardDavSyncer::fetch(const CardDavBook &book, CardDavMirror &mirror, const QStringList &paths, CardDavBookChanges *changes,
                          QString *error)
{
    for (qsizetype start = 0; start < paths.size(); start += BatchSize) {
        const QStringList batch = paths.mid(start, BatchSize);
        QByteArray body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                            "<card:addressbook-multiget xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
                                            "<d:prop><d:getetag/><card:address-data/></d:prop>");
        for (const QString &path : batch) {
            // The path is percent-encoded for the URL first and escaped for XML second, because
            // the server undoes the XML layer first.
            body += QByteArrayLiteral("<d:href>") + escaped(encodedPath(path)).toUtf8() + QByteArrayLiteral("</d:href>");
        }
        body += QByteArrayLiteral("</card:addressbook-multiget>");
        const DavReply reply = m_client.send("REPORT", urlOf(book.path), body, 1);
        if (reply.status != 207 || !reply.error.isEmpty()) {
            *error = failure(reply, QStringLiteral("addressbook-multiget"));
            return false;
        }
        DavMultiStatus answer;
        if (!parseMultiStatus(reply.body, reply.url, &answer, error)) {
            *error = QStringLiteral("%1: %2").arg(DavClient::displayUrl(reply.url), *error);
            return false;
        }
        QList<CardDavCard> puts;
        QSet<QString> asked(batch.cbegin(), batch.cend());
        QSet<QString> got;
        for (const DavResource &resource : std::as_const(answer.resources)) {
            if (!asked.contains(resource.path) || resource.status == 404 || !resource.hasAddressData) {
                continue;
            }
            CardDavCard card;
            card.path = resource.path;
            // The ETag comes from this reply, not from the earlier listing, so it belongs to the
            // data stored with it even if the card changed in between.
            card.etag = resource.etag;
            card.data = VCardContactData::fromText(resource.addressData, DavClient::displayUrl(urlOf(resource.path)));
            puts << card;
            got.insert(resource.path);
        }
        // A card listed a moment ago and gone now was removed meanwhile.
        QStringList gone;
        for (const QString &path : batch) {
            if (!got.contains(path)) {
                gone << path;
            }
        }
        if (!mirror.append(puts, gone, error)) {
            return false;
        }
        // Reported only after the append succeeded, so consumers never hear of a card the mirror
        // does not have.
        changes->puts << puts;
        changes->removed << gone;
    }
    return true;
}

// Takes a name, loads everything else from disk and returns the result by value, so the cancel
// flag is the only thing shared with the caller's thread. The flag may be null.
CardDavSyncResult syncAccount(const QString &name, const std::shared_ptr<std::atomic_bool> &cancel)
{
    CardDavSyncResult result;
    CardDavAccount account;
    // Without an account there is nothing to save a status for, so this failure is only returned.
    if (!CardDavAccount::load(name, &account, &result.error)) {
        return result;
    }
    DavClientSettings settings;
    settings.user = account.user;
    settings.allowInsecureHttp = account.allowInsecureHttp;
    settings.trustedCertificateSha256 = account.trustedCertificateSha256;
    settings.cancel = cancel;
    // A password that cannot be had skips the sync but not the status below, which then records
    // the reason.
    if (CardDavCredentials::password(account, &settings.password, &result.error)) {
        CardDavSyncer syncer(account, settings);
        result = syncer.sync();
    }
    // No books means discovery failed; saving then would wipe the known books and the user's
    // switches.
    if (!result.books.isEmpty()) {
        account.books = result.books;
        account.serviceUrl = result.serviceUrl;
        QString saveError;
        if (!account.saveBooks(&saveError)) {
            qCWarning(LX_PEOPLE_CARDDAV) << saveError;
        }
    }
    // A cancelled run leaves the last recorded status standing. The result still carries the
    // changes already stored.
    if (cancel && cancel->load()) {
        return result;
    }
    CardDavSyncStatus status;
    status.time = QDateTime::currentDateTimeUtc();
    status.ok = result.ok;
    status.message = result.error;
    status.downloaded = result.downloaded;
    status.removed = result.removed;
    QString statusError;
    if (!status.save(account, &statusError)) {
        qCWarning(LX_PEOPLE_CARDDAV) << statusError;
    }
    return result;
}
