/*
 * Stands between the client under test and a real server, reads whole HTTP requests by hand and
 * passes back the server's reply, a changed one, one of its own or none. Bytes gather per socket
 * until a request is complete; then it is recorded, checked for Digest if demanded, and shown to
 * the test's rule, whose Fault decides between an answer on the spot, a broken connection and
 * forwarding. Forwarded replies come back later through a signal, so the thread's event loop must
 * run while a client waits.
 */
#ifndef SOREVAN_FAULTPROXY_H
#define SOREVAN_FAULTPROXY_H

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>

/**
 * An HTTP proxy between the client and a real CardDAV server that does on
 * demand what servers will not: cuts an answer, answers 500 or 503, waits,
 * refuses a sync token, redirects, drops the connection. Every request is
 * recorded. It runs in the test's thread and is served while the client's
 * request waits in its own event loop.
 */
class FaultProxy : public QObject
{
public:
    struct Request
    {
        int index = 0;
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        /// With Digest demanded: whether the request carried a valid answer to a challenge.
        bool digestValid = false;
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &h : headers) {
                if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                    return h.second;
                }
            }
            return QByteArray();
        }
        bool isMultiget() const { return method == "REPORT" && body.contains("addressbook-multiget"); }
        // sendsToken() below compares exact text: it counts on the client writing the d: prefix
        // and an empty token as an open and a close tag. A self-closed empty element would pass
        // for a token.
        bool isSyncReport() const { return method == "REPORT" && body.contains("sync-collection"); }
        /// A sync-collection report that sends a token (not the first listing).
        bool sendsToken() const { return isSyncReport() && !body.contains("<d:sync-token></d:sync-token>"); }
    };

    struct Fault
    {
        // Pass, CutBody and Delay all ask the real server first; Respond and Drop never reach it.
        enum Kind { Pass, Respond, CutBody, Delay, Drop };
        Kind kind = Pass;
        int status = 0;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;
        /// Run before the request is forwarded (to stop the server, say).
        std::function<void()> before;

        static Fault pass() { return Fault(); }
        static Fault respond(int status, const QByteArray &body = QByteArray(), const QList<QPair<QByteArray, QByteArray>> &headers = {})
        {
            Fault f;
            f.kind = Respond;
            f.status = status;
            f.body = body;
            f.headers = headers;
            return f;
        }
        static Fault cutBody()
        {
            Fault f;
            f.kind = CutBody;
            return f;
        }
        static Fault delay(int ms)
        {
            Fault f;
            f.kind = Delay;
            f.delayMs = ms;
            return f;
        }
        static Fault drop()
        {
            Fault f;
            f.kind = Drop;
            return f;
        }
        // A 403 with the valid-sync-token precondition is how WebDAV sync reports a token the
        // server no longer accepts; the client is expected to list the collection afresh.
        static Fault invalidToken()
        {
            return respond(403, "<?xml version=\"1.0\"?><d:error xmlns:d=\"DAV:\"><d:valid-sync-token/></d:error>",
                           {{"Content-Type", "application/xml"}});
        }
    };

    explicit FaultProxy(const QUrl &upstream)
        : m_upstream(upstream)
    {
        // A redirect from the server has to reach the client as a redirect, because following it
        // is the client's job.
        m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    onData(socket);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }

    /**
     * Demands HTTP Digest (MD5, qop=auth) of every request: one without a
     * valid answer for @p user and @p password gets a 401 challenge; one with
     * goes on to the server with @p upstreamAuthorization (the server's own
     * credentials, or none) in place of the Digest answer.
     */
    void requireDigest(const QByteArray &user, const QByteArray &password, const QByteArray &upstreamAuthorization = QByteArray(),
                       const QByteArray &algorithm = "MD5")
    {
        // An empty user switches the demand off again, as onData() tests only the user. With an
        // algorithm other than MD5 no answer is ever valid, so every request is challenged.
        m_digestAlgorithm = algorithm;
        m_digestUser = user;
        m_digestPassword = password;
        m_upstreamAuthorization = upstreamAuthorization;
    }
    // An empty function, as from setRule(nullptr), lets everything through.
    void setRule(std::function<Fault(const Request &)> rule) { m_rule = std::move(rule); }
    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    void onData(QTcpSocket *socket)
    {
        // readyRead may deliver a request in pieces, so each socket has its own buffer and every
        // call starts the parse over from its beginning.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        if (first.size() < 2) {
            socket->close();
            return;
        }
        request.method = first.at(0);
        request.path = first.at(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                if (line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) {
                    length = line.mid(colon + 1).trimmed().toLongLong();
                }
            }
        }
        // The 4 bytes are the separator after the headers: with headers ending at 120 and a length
        // of 30, 154 bytes must be there before the request is handled.
        if (buffer.size() < headerEnd + 4 + length) {
            return;
        }
        request.body = buffer.mid(headerEnd + 4, length);
        // Ends the life of what buffer refers to, so the body is copied out before. The socket
        // needs no buffer afterwards, since write() closes it after one answer.
        m_buffers.remove(socket);
        request.index = int(m_requests.size());
        if (!m_digestUser.isEmpty()) {
            request.digestValid = digestValid(request);
            // Recorded before the Authorization header is replaced below, so tests see what the
            // client really sent. A challenged request is recorded too, with digestValid false,
            // but never reaches the rule.
            m_requests.append(request);
            if (!request.digestValid) {
                const QByteArray nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
                m_nonces.insert(nonce);
                write(socket, 401,
                      {{"WWW-Authenticate",
                        "Digest realm=\"" + digestRealm() + "\", qop=\"auth\", algorithm=" + m_digestAlgorithm + ", nonce=\"" + nonce
                            + "\", opaque=\"f0e1\""}},
                      "unauthorized", 12);
                return;
            }
            // The Digest answer was meant for the proxy alone; the server gets its own credentials
            // instead. An empty value makes forward() leave the header out.
            for (auto &h : request.headers) {
                if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0) {
                    h.second = m_upstreamAuthorization;
                }
            }
        } else {
            m_requests.append(request);
        }
        const Fault fault = m_rule ? m_rule(request) : Fault::pass();
        // Runs whatever the kind is, and before anything is answered or forwarded, so a server
        // stopped here never sees the request.
        if (fault.before) {
            fault.before();
        }
        switch (fault.kind) {
        case Fault::Respond:
            write(socket, fault.status, fault.headers, fault.body, fault.body.size());
            return;
        case Fault::Drop:
            socket->abort();
            return;
        default:
            forward(socket, request, fault);
        }
    }

    static QByteArray md5Hex(const QByteArray &text) { return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex(); }

    // The parameters of a Digest answer: name=value or name="value", comma-separated.
    static QHash<QByteArray, QByteArray> digestParameters(const QByteArray &value)
    {
        // Commas inside quotes belong to the value, so a plain split would not do. From
        // username="a,b", nc=00000001 come username with a,b and nc with 00000001.
        QHash<QByteArray, QByteArray> result;
        qsizetype i = 0;
        while (i < value.size()) {
            while (i < value.size() && (value.at(i) == ' ' || value.at(i) == ',')) {
                ++i;
            }
            const qsizetype equals = value.indexOf('=', i);
            if (equals < 0) {
                break;
            }
            const QByteArray name = value.mid(i, equals - i).trimmed().toLower();
            i = equals + 1;
            QByteArray v;
            if (i < value.size() && value.at(i) == '"') {
                ++i;
                while (i < value.size() && value.at(i) != '"') {
                    if (value.at(i) == '\\' && i + 1 < value.size()) {
                        ++i;
                    }
                    v += value.at(i++);
                }
                ++i;
            } else {
                const qsizetype comma = value.indexOf(',', i);
                v = value.mid(i, comma < 0 ? value.size() - i : comma - i).trimmed();
                i = comma < 0 ? value.size() : comma;
            }
            result.insert(name, v);
        }
        return result;
    }

    bool digestValid(const Request &request) const
    {
        const QByteArray authorization = request.header("Authorization");
        if (!authorization.startsWith("Digest ") || m_digestAlgorithm != "MD5") {
            return false;
        }
        const QHash<QByteArray, QByteArray> p = digestParameters(authorization.mid(7));
        // The uri must be the very path of this request and the nonce one that this proxy issued.
        // nc and cnonce may have any value but must not be empty, as both go into the hash below.
        if (p.value("username") != m_digestUser || p.value("realm") != digestRealm() || !m_nonces.contains(p.value("nonce"))
            || p.value("uri") != request.path || p.value("qop") != "auth" || p.value("nc").isEmpty() || p.value("cnonce").isEmpty()) {
            return false;
        }
        // One hash covers user, realm and password, one covers method and uri, and the last joins
        // both with the nonce values. The realm must be the one sent in the challenge, hence
        // digestRealm() in both places.
        const QByteArray ha1 = md5Hex(m_digestUser + ':' + digestRealm() + ':' + m_digestPassword);
        const QByteArray ha2 = md5Hex(request.method + ':' + p.value("uri"));
        const QByteArray expected = md5Hex(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
        return p.value("response") == expected;
    }

    void forward(QTcpSocket *socket, const Request &request, const Fault &fault)
    {
        QUrl target = m_upstream;
        // Only scheme, host and port are taken from the upstream URL; the path comes whole from
        // the request.
        target.setPath(QString());
        QNetworkRequest upstream(QUrl(target.toString(QUrl::StripTrailingSlash) + QString::fromLatin1(request.path)));
        for (const auto &h : request.headers) {
            const QByteArray name = h.first.toLower();
            // The network manager sets the first three itself for the new connection. Without
            // Accept-Encoding it negotiates compression on its own and unpacks the reply, so the
            // body handed on is plain.
            if (name != "host" && name != "content-length" && name != "connection" && name != "accept-encoding"
                && !(name == "authorization" && h.second.isEmpty())) {
                upstream.setRawHeader(h.first, h.second);
            }
        }
        // The client may hang up while the server works; the guard then turns null and the reply
        // is dropped.
        QPointer<QTcpSocket> guard(socket);
        QNetworkReply *reply = m_nam.sendCustomRequest(upstream, request.method, request.body);
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, guard, fault] {
            reply->deleteLater();
            if (!guard) {
                return;
            }
            // A missing attribute converts to 0, so 0 means that no HTTP answer came at all.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 0) {
                // The server is gone: the connection just ends.
                guard->abort();
                return;
            }
            QList<QPair<QByteArray, QByteArray>> headers;
            for (const auto &h : reply->rawHeaderPairs()) {
                const QByteArray name = h.first.toLower();
                if (name == "location") {
                    // A redirect stays with the proxy.
                    QUrl location = QUrl(QString::fromLatin1(h.second));
                    if (location.isRelative()) {
                        headers.append(h);
                    } else {
                        // Only the path is kept, so the client resolves it against the proxy's own
                        // address and its next request is seen here too.
                        headers.append({h.first, location.path(QUrl::FullyEncoded).toLatin1()});
                    }
                } else if (name != "content-length" && name != "transfer-encoding" && name != "connection" && name != "content-encoding") {
                    // The four names left out describe the transfer from the server; the body is
                    // already unpacked and joined here, and write() gives its own length.
                    headers.append(h);
                }
            }
            const QByteArray body = reply->readAll();
            if (fault.kind == Fault::CutBody) {
                // The length sent is that of the cut body, 50 for a body of 101, so the answer is
                // complete as HTTP and only its content shows the loss.
                const QByteArray cut = body.left(body.size() / 2);
                write(guard, status, headers, cut, cut.size());
            } else if (fault.kind == Fault::Delay) {
                // The server has done its work by now; only the answer is held back. The client
                // may have given up meanwhile, hence the second look at the guard.
                QTimer::singleShot(fault.delayMs, this, [this, guard, status, headers, body] {
                    if (guard) {
                        write(guard, status, headers, body, body.size());
                    }
                });
            } else {
                write(guard, status, headers, body, body.size());
            }
        });
    }

    void write(QTcpSocket *socket, int status, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
               qsizetype length)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Fault Proxy\r\n";
        for (const auto &h : headers) {
            out += h.first + ": " + h.second + "\r\n";
        }
        // Closing after each answer keeps it to one request per connection, which onData() relies
        // on.
        out += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QUrl m_upstream;
    QTcpServer m_server;
    QNetworkAccessManager m_nam;
    std::function<Fault(const Request &)> m_rule;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    static QByteArray digestRealm() { return QByteArrayLiteral("sorevan test"); }
    QByteArray m_digestAlgorithm = "MD5";
    QByteArray m_digestUser;
    QByteArray m_digestPassword;
    QByteArray m_upstreamAuthorization;
    QSet<QByteArray> m_nonces;
};

#endif
