#ifndef SOREVAN_DAVCLIENT_H
#define SOREVAN_DAVCLIENT_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QNetworkAccessManager;

/// How a DavClient reaches its server.
struct DavClientSettings
{
    QString user;
    QString password;
    /// Plain HTTP to a host that is not this machine; off unless the account says so.
    bool allowInsecureHttp = false;
    /// SHA-256 (hex) of a certificate the account trusts despite TLS errors; empty: none.
    QByteArray trustedCertificateSha256;
    /// Without a byte moving for this long, a request fails.
    int transferTimeoutMs = 60000;
    /// The first wait after a 429/503 without Retry-After; doubled each time.
    int backoffMs = 1000;
    /// How often a 429/503 is retried before the request fails.
    int maxRetries = 4;
    /// The longest Retry-After honoured; asked for longer, the request fails at once.
    int maxRetryAfterSeconds = 300;
    /// Set from anywhere to abort the request under way and every later one.
    std::shared_ptr<std::atomic_bool> cancel;
};

/// The answer to one request, after redirects, authentication and retries.
struct DavReply
{
    /// The HTTP status; 0 when no answer came (see error).
    int status = 0;
    QByteArray body;
    /// Where the answer came from, after the redirects followed.
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    /// Why no usable answer came: no connection, TLS, refused URL, wrong credentials, cancelled.
    QString error;
    bool authenticationFailed = false;
    /// A server the credentials are not meant for asked for them (after a redirect); they were not given.
    bool credentialsWithheld = false;
    bool cancelled = false;

    bool ok() const { return error.isEmpty() && status >= 200 && status < 300; }
    QByteArray header(const QByteArray &name) const;
};

/**
 * A blocking WebDAV client on Qt Network: each request runs an event loop of
 * its own in the calling thread until the answer is complete, so sync code
 * reads as the sequence of requests it is, and runs as well in a worker
 * thread as in a command-line program.
 *
 * Redirects are followed by hand, repeating the same method and body (Qt's
 * own policy turns a PROPFIND into a GET), to at most five hops, never from
 * HTTPS to HTTP. Basic and Digest authentication answer with the settings'
 * credentials once per request; a second challenge means they are wrong.
 * The credentials go only to the origins (scheme, host, port) allowed with
 * allowCredentialsFor(), or, when none was, to the origin of the first
 * request: a redirect elsewhere is followed, but a challenge from there is
 * left unanswered. Only a redirect of discover() confirms a new origin.
 * TLS errors fail the request unless the certificate is the trusted one.
 * 429 and 503 are retried after Retry-After or an exponential back-off.
 * No error text ever holds the password.
 */
class DavClient
{
public:
    explicit DavClient(const DavClientSettings &settings);
    ~DavClient();
    DavClient(const DavClient &) = delete;
    DavClient &operator=(const DavClient &) = delete;

    /// @p depth < 0 sends no Depth header; @p contentType defaults to XML when there is a body.
    DavReply send(const QByteArray &method, const QUrl &url, const QByteArray &body = QByteArray(), int depth = -1,
                  const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &contentType = QByteArray());

    /**
     * Like send(), for a discovery request (the well-known URL): a redirect
     * it follows is the service telling where it lives, so the origins it
     * leads to get the credentials from then on.
     */
    DavReply discover(const QByteArray &method, const QUrl &url, const QByteArray &body = QByteArray(), int depth = -1);

    /// Lets the credentials go to @p url's origin (scheme, host and port) too.
    void allowCredentialsFor(const QUrl &url);
    /// Whether a challenge from @p url is answered with the credentials.
    bool mayAuthenticate(const QUrl &url) const;
    /// @p url reduced to its origin: scheme and host in lower case, the port explicit, nothing else.
    static QUrl origin(const QUrl &url);

    /// Why @p url may not be asked (plain HTTP to another machine), or empty when it may.
    QString refusal(const QUrl &url) const;
    /// The URL as messages show it: without any user information.
    static QString displayUrl(const QUrl &url);

    /// The number of requests sent (every hop and retry counted), for tests and the benchmark.
    int requestCount() const { return m_requests; }

private:
    DavReply sendOnce(const QByteArray &method, const QUrl &url, const QByteArray &body, int depth,
                      const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &contentType);
    bool waitCancellable(int ms);
    bool cancelled() const { return m_settings.cancel && m_settings.cancel->load(); }

    DavClientSettings m_settings;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    QList<QUrl> m_credentialOrigins;
    bool m_redirectsConfirmOrigins = false;
    int m_requests = 0;
};

#endif
