/*
 * Sends blocking HTTP and WebDAV requests through Qt's event-driven network manager, waiting in
 * local event loops that also watch for a cancel. send drives the work: it checks each target with
 * refusal, lets sendOnce do one exchange, and itself follows redirects and waits out busy answers.
 * sendOnce turns cancel, TLS, login and connection failures into DavReply::error and leaves other
 * HTTP statuses to the caller. The password goes only to origins in m_credentialOrigins, which the
 * login handler set in the constructor consults. That list grows through allowCredentialsFor,
 * which send calls for the first URL when the list is empty and for redirects during discover.
 */
#include "davclient.h"

#include "carddav_debug.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslError>
#include <QTimeZone>
#include <QTimer>

namespace
{
constexpr int MaxRedirects = 5;
// The cancel flag is polled while an event loop runs, so this is about how long a cancel can go
// unnoticed.
constexpr int CancelPollMs = 50;

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The Digest algorithms a challenge offers when it offers no way Qt answers
// (Basic, Digest with MD5): empty when one of those is there.
QString unsupportedDigest(const QByteArray &challenges)
{
    // A scheme name counts only at the start of the text or after a line break or comma, so the
    // word Basic in a realm like "My Basic site" is not taken for an offer.
    static const QRegularExpression scheme(QStringLiteral("(?:^|[\\n,]\\s*)(Basic|Digest)\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression algorithm(QStringLiteral("\\balgorithm\\s*=\\s*\"?([A-Za-z0-9-]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromLatin1(challenges);
    QStringList offered;
    // One challenge per scheme name: everything from it to the next.
    QList<QRegularExpressionMatch> starts;
    for (auto it = scheme.globalMatch(text); it.hasNext();) {
        starts.append(it.next());
    }
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const QRegularExpressionMatch &start = starts.at(i);
        if (start.captured(1).compare(QLatin1String("Basic"), Qt::CaseInsensitive) == 0) {
            return QString();
        }
        // The search for algorithm stops where the next scheme starts, so one challenge cannot
        // borrow the algorithm of another. A Digest challenge that names none means MD5, as the
        // standard has it. For Digest realm="x", algorithm=SHA-256 alone, the function returns
        // SHA-256.
        const qsizetype end = i + 1 < starts.size() ? starts.at(i + 1).capturedStart() : text.size();
        const QRegularExpressionMatch found = algorithm.match(text.mid(start.capturedEnd(), end - start.capturedEnd()));
        const QString name = found.hasMatch() ? found.captured(1) : QStringLiteral("MD5");
        if (name.compare(QLatin1String("MD5"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("MD5-sess"), Qt::CaseInsensitive) == 0) {
            return QString();
        }
        offered << name;
    }
    // Also empty when the text names neither Basic nor Digest; sendOnce then falls through to its
    // general login error.
    return offered.join(QStringLiteral(", "));
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Seconds to wait for a Retry-After value (seconds or an HTTP date); -1 when there is none.
int retryAfterSeconds(const QByteArray &value)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        return -1;
    }
    bool isNumber = false;
    const int seconds = trimmed.toInt(&isNumber);
    if (isNumber) {
        // A negative number becomes 0, which means trying again at once; -1 is kept for "no usable
        // value".
        return qMax(0, seconds);
    }
    // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT", always in English and GMT.
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(trimmed), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // The literal GMT in the format is only matched as text, and the parsed time counts as local.
    // Setting the zone keeps the clock reading and declares it UTC; without this the wait would be
    // off by the local offset.
    when.setTimeZone(QTimeZone::utc());
    if (!when.isValid()) {
        return -1;
    }
    // A date already past gives 0, not a negative wait.
    return int(qMax<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(when)));
}
}

QByteArray DavReply::header(const QByteArray &name) const
{
    // The first header of that name wins, in any letter case. A missing header and an empty one
    // look alike to callers that test isEmpty().
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            return pair.second;
        }
    }
    return QByteArray();
}

DavClient::DavClient(const DavClientSettings &settings)
    : m_settings(settings)
    , m_nam(new QNetworkAccessManager)
{
    // Redirects are ours to follow (see send()); a cookie jar or a cache has no business here.
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_nam->setCache(nullptr);
    // The handler captures this, so the client has to stay where it is while m_nam lives.
    QObject::connect(m_nam.get(), &QNetworkAccessManager::authenticationRequired, m_nam.get(),
                     [this](QNetworkReply *reply, QAuthenticator *authenticator) {
                         // Answered once per request: a second challenge means the
                         // credentials are wrong, and leaving it unanswered ends the
                         // request with its 401.
                         // Never to a host the account does not know: a redirect may lead
                         // anywhere, and whoever is there would read the password (and
                         // Digest's answer can be attacked offline).
                         if (!mayAuthenticate(reply->url())) {
                             // These properties carry the handler's verdict to sendOnce, which
                             // reads them from the same reply once it has finished.
                             reply->setProperty("sorevanAuthWithheld", true);
                             return;
                         }
                         const int tries = reply->property("sorevanAuthTries").toInt();
                         reply->setProperty("sorevanAuthTries", tries + 1);
                         if (tries > 0 || m_settings.user.isEmpty()) {
                             reply->setProperty("sorevanAuthFailed", true);
                             return;
                         }
                         authenticator->setUser(m_settings.user);
                         authenticator->setPassword(m_settings.password);
                     });
}

DavClient::~DavClient() = default;

// Reduces a URL to scheme, host and port, with the default port written out. Under https, a host
// in capitals without a port and the same host in small letters with port 443 thus compare equal.
QUrl DavClient::origin(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QUrl result;
    result.setScheme(scheme);
    result.setHost(url.host().toLower());
    result.setPort(url.port(scheme == QLatin1String("https") ? 443 : 80));
    return result;
}

void DavClient::allowCredentialsFor(const QUrl &url)
{
    // Callers may pass an empty URL, such as an unset service address; it must not become an
    // allowed origin.
    if (!url.isValid() || url.host().isEmpty()) {
        return;
    }
    const QUrl allowed = origin(url);
    if (!m_credentialOrigins.contains(allowed)) {
        m_credentialOrigins.append(allowed);
    }
}

bool DavClient::mayAuthenticate(const QUrl &url) const
{
    return m_credentialOrigins.contains(origin(url));
}

DavReply DavClient::discover(const QByteArray &method, const QUrl &url, const QByteArray &body, int depth)
{
    // The flag covers this one call only. In a plain send, a redirect to an unknown origin is
    // still followed, but the password is withheld there.
    m_redirectsConfirmOrigins = true;
    DavReply reply = send(method, url, body, depth);
    m_redirectsConfirmOrigins = false;
    return reply;
}

QString DavClient::displayUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

// Returns why a URL may not be contacted, or an empty string when it may. Plain HTTP passes only
// for loopback hosts or when the account allows it.
QString DavClient::refusal(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return QString();
    }
    if (scheme != QLatin1String("http")) {
        return QStringLiteral("%1 is no http or https URL").arg(displayUrl(url));
    }
    if (isLoopback(url.host()) || m_settings.allowInsecureHttp) {
        return QString();
    }
    return QStringLiteral("refusing plain HTTP to %1: the password would cross the network unencrypted (use https, or allow "
                          "insecure HTTP for this account)")
        .arg(url.host());
}

// Waits up to ms milliseconds while events keep running; false means cancelled. The flag is read
// once more at the end, so a cancel that falls together with the timeout is still reported.
bool DavClient::waitCancellable(int ms)
{
    QEventLoop loop;
    QTimer done;
    done.setSingleShot(true);
    QObject::connect(&done, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled()) {
            loop.quit();
        }
    });
    done.start(ms);
    poll.start(CancelPollMs);
    loop.exec();
    return !cancelled();
}

DavReply DavClient::send(const QByteArray &method, const QUrl &url, const QByteArray &body, int depth,
                         const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &contentType)
{
    // A client with no origins registered trusts the first URL it is given. Later URLs are not
    // added here, since the list is no longer empty.
    if (m_credentialOrigins.isEmpty()) {
        allowCredentialsFor(url);
    }
    QUrl target = url;
    int backoff = m_settings.backoffMs;
    int retries = 0;
    int hops = 0;
    for (;;) {
        // Checked on every pass, so a redirect target is held to the same rules as the first URL
        // before anything is sent to it.
        const QString refused = refusal(target);
        if (!refused.isEmpty()) {
            DavReply reply;
            reply.url = target;
            reply.error = refused;
            return reply;
        }
        DavReply reply = sendOnce(method, target, body, depth, headers, contentType);
        // Failures that sendOnce has put into words, such as a wrong password or a broken
        // connection, are final; only the busy statuses below are tried again.
        if (!reply.error.isEmpty()) {
            return reply;
        }
        if (isRedirect(reply.status)) {
            const QByteArray location = reply.header("Location");
            // hops counts over the whole call: five redirects are followed, and the sixth makes it
            // 6 and ends in an error.
            if (location.isEmpty() || ++hops > MaxRedirects) {
                reply.error = location.isEmpty() ? QStringLiteral("%1 redirected without a Location").arg(displayUrl(target))
                                                 : QStringLiteral("too many redirects from %1").arg(displayUrl(url));
                return reply;
            }
            // A relative Location is resolved against the URL that sent it, which after an earlier
            // redirect is not the URL the caller gave.
            const QUrl next = target.resolved(QUrl::fromEncoded(location));
            // This holds even when the account allows insecure HTTP: that switch permits plain
            // HTTP from the start, not a step down from HTTPS.
            if (target.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https")) {
                reply.error = QStringLiteral("%1 redirected from HTTPS to %2; not followed").arg(displayUrl(target), displayUrl(next));
                return reply;
            }
            qCDebug(LX_PEOPLE_CARDDAV) << "redirect" << method << displayUrl(target) << "->" << displayUrl(next);
            // The origin has to be known before the next pass, where the login handler looks it
            // up. A target that refusal would reject is not added.
            if (m_redirectsConfirmOrigins && refusal(next).isEmpty()) {
                allowCredentialsFor(next);
            }
            // Method, body and headers are sent on unchanged for all redirect codes, also for 303,
            // since a PROPFIND or REPORT turned into a GET would not answer the question.
            target = next;
            continue;
        }
        // With a backoffMs of 500 and no Retry-After the waits are 500, 1000 and 2000 ms. Once the
        // retries are used up, the busy answer goes back as it is, with its status and no error
        // text.
        if ((reply.status == 429 || reply.status == 503) && retries < m_settings.maxRetries) {
            int waitMs = backoff;
            const int after = retryAfterSeconds(reply.header("Retry-After"));
            // A longer wait than the settings allow ends the call with a message, as the caller is
            // blocked all the while.
            if (after > m_settings.maxRetryAfterSeconds) {
                reply.error = QStringLiteral("%1 asks to wait %2 seconds before trying again").arg(target.host()).arg(after);
                return reply;
            }
            // A Retry-After of 3 gives 3000 ms and replaces the backoff for this round; -1 keeps
            // the backoff. The doubling below happens either way.
            if (after >= 0) {
                waitMs = after * 1000;
            }
            backoff *= 2;
            ++retries;
            qCInfo(LX_PEOPLE_CARDDAV) << "server busy:" << reply.status << displayUrl(target) << "- trying again in" << waitMs << "ms";
            if (!waitCancellable(waitMs)) {
                reply.error = QStringLiteral("cancelled");
                reply.cancelled = true;
                return reply;
            }
            continue;
        }
        return reply;
    }
}

DavReply DavClient::sendOnce(const QByteArray &method, const QUrl &url, const QByteArray &body, int depth,
                             const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &contentType)
{
    DavReply result;
    result.url = url;
    // Cancelled before the start: nothing is sent, and m_requests does not count it.
    if (cancelled()) {
        result.error = QStringLiteral("cancelled");
        result.cancelled = true;
        return result;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(m_settings.transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A body without a stated type is taken as XML, which the WebDAV queries are; card uploads
    // name their own type. With neither body nor type, no Content-Type is set here.
    if (!body.isEmpty() || !contentType.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          contentType.isEmpty() ? QByteArrayLiteral("application/xml; charset=utf-8") : contentType);
    }
    // A negative depth leaves the header out, as for PUT and DELETE.
    if (depth >= 0) {
        request.setRawHeader("Depth", QByteArray::number(depth));
    }
    for (const auto &header : headers) {
        request.setRawHeader(header.first, header.second);
    }
    ++m_requests;
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = m_nam->sendCustomRequest(request, method, body);
    QString tlsError;
    QByteArray certificate;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError> &errors) {
        // Trust needs a configured fingerprint, and every reported error has to concern the
        // certificate that has it. A single error about another certificate, or about none, clears
        // the flag.
        bool trusted = !m_settings.trustedCertificateSha256.isEmpty();
        QStringList texts;
        for (const QSslError &error : errors) {
            texts << error.errorString();
            const QByteArray digest = error.certificate().digest(QCryptographicHash::Sha256).toHex();
            if (!digest.isEmpty() && !certificate.contains(digest)) {
                certificate = digest;
            }
            if (digest.isEmpty() || digest.compare(m_settings.trustedCertificateSha256.toLower(), Qt::CaseInsensitive) != 0) {
                trusted = false;
            }
        }
        if (trusted) {
            // The errors can be waived only while this signal is being handled; otherwise Qt ends
            // the request.
            reply->ignoreSslErrors(errors);
        } else {
            tlsError = texts.join(QStringLiteral("; "));
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled()) {
            reply->abort();
        }
    });
    poll.start(CancelPollMs);
    // If the reply has finished already, its signal has passed and nothing would end the loop.
    if (!reply->isFinished()) {
        loop.exec();
    }
    poll.stop();

    // Without an HTTP answer the attribute is unset and toInt gives 0, which the chain below takes
    // as "not reached".
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs()) {
        result.headers.append(pair);
    }
    result.authenticationFailed = reply->property("sorevanAuthFailed").toBool();
    result.credentialsWithheld = reply->property("sorevanAuthWithheld").toBool();
    const QNetworkReply::NetworkError error = reply->error();
    // The order of these branches matters, as one failure can fit several. An abort through cancel
    // also shows up as a network error, a TLS failure has status 0 too, and a withheld password
    // usually ends in a 401, so the more exact cause is tested first. A complete answer such as
    // 404 or 412 matches none and leaves error empty for the caller to judge by status.
    if (cancelled()) {
        result.error = QStringLiteral("cancelled");
        result.cancelled = true;
    } else if (!tlsError.isEmpty()) {
        result.error = QStringLiteral("TLS error talking to %1: %2; the connection was refused").arg(url.host(), tlsError);
        if (!certificate.isEmpty()) {
            result.error +=
                QStringLiteral(" (the server's certificate has the SHA-256 fingerprint %1)").arg(QString::fromLatin1(certificate));
        }
    } else if (result.credentialsWithheld) {
        QStringList known;
        for (const QUrl &allowed : std::as_const(m_credentialOrigins)) {
            known << allowed.toString();
        }
        result.error = QStringLiteral("%1 asked for the account's password after a redirect; refused: it is given only to %2")
                           .arg(origin(url).toString(), known.join(QStringLiteral(", ")));
    } else if ((result.authenticationFailed || result.status == 401) && !unsupportedDigest(result.header("WWW-Authenticate")).isEmpty()) {
        result.authenticationFailed = true;
        result.error =
            QStringLiteral("%1 asks for Digest authentication with %2, which this client cannot answer (it answers MD5 and Basic)")
                .arg(url.host(), unsupportedDigest(result.header("WWW-Authenticate")));
    } else if (result.authenticationFailed || result.status == 401) {
        result.authenticationFailed = true;
        result.error = m_settings.user.isEmpty()
            ? QStringLiteral("%1 asks for a user name and password").arg(url.host())
            : QStringLiteral("%1 refused the user name or password of %2").arg(url.host(), m_settings.user);
    } else if (result.status == 0) {
        // No HTTP answer at all: the connection failed or broke off.
        result.error = QStringLiteral("could not reach %1: %2").arg(displayUrl(url), reply->errorString());
    } else if (error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::TimeoutError
               || error == QNetworkReply::OperationCanceledError) {
        // An answer that began and broke off is not an answer.
        result.error = QStringLiteral("the answer from %1 broke off: %2").arg(displayUrl(url), reply->errorString());
    }
    qCDebug(LX_PEOPLE_CARDDAV) << method << displayUrl(url) << "->" << result.status << result.body.size() << "bytes in" << timer.elapsed()
                               << "ms";
    // The handlers above hold references to local variables, so the reply must be gone before this
    // function returns. Status, headers and body were copied out by then.
    delete reply;
    return result;
}
