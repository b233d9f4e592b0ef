/*
 * Runs a CardDAV server as a child process and talks to it over HTTP. The first start() picks a
 * port, writes the configuration, launches the program, waits until it accepts connections and
 * makes sure the address book exists. The port, the temporary directory and the flag for the
 * created book outlive stop() and kill(), so a later start() serves the same data at the same
 * URLs. Tests change cards behind the client's back with put() and remove(), which go through
 * request(), and testCard() builds the card text for them.
 */
#ifndef SOREVAN_DAVTESTSERVER_H
#define SOREVAN_DAVTESTSERVER_H

#include <davclient.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

/**
 * A real CardDAV server for a test, from Debian's packages: Radicale (with
 * a user and password) or Xandikos (no authentication), on 127.0.0.1 with a
 * free port and a throwaway configuration and store in a directory of its
 * own. stop() and a later start() keep the store and the port, so a test can
 * take the server away mid-sync and bring it back.
 */
class DavTestServer
{
public:
    enum Kind { Radicale, Xandikos };

    explicit DavTestServer(Kind kind, bool tls = false)
        : m_kind(kind)
        , m_tls(tls)
    {
    }
    // Stopping here ends the process before the members are destroyed and the temporary directory
    // is removed.
    ~DavTestServer() { stop(); }

    static bool available(Kind kind)
    {
        return !QStandardPaths::findExecutable(kind == Radicale ? QStringLiteral("radicale") : QStringLiteral("xandikos")).isEmpty();
    }
    static QString name(Kind kind) { return kind == Radicale ? QStringLiteral("radicale") : QStringLiteral("xandikos"); }

    Kind kind() const { return m_kind; }
    QString user() const { return m_kind == Radicale ? QStringLiteral("alice") : QString(); }
    QString password() const { return m_kind == Radicale ? QStringLiteral("s3cret-Pa55") : QString(); }
    quint16 port() const { return m_port; }
    QUrl rootUrl() const
    {
        // The port is 0 until the first start(), so URLs taken before that do not point to the
        // server.
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_port));
    }
    /// For a server with TLS: the SHA-256 of its self-signed certificate, hex.
    QByteArray certificateSha256() const { return m_certificateSha256; }
    QString bookPath() const
    {
        // Radicale's path begins with the user's name because the owner_only rights give users
        // access only below their own collection. The Xandikos path is the book its --defaults
        // option creates.
        return m_kind == Radicale ? QStringLiteral("/alice/contacts/") : QStringLiteral("/user/contacts/addressbook/");
    }
    QUrl bookUrl() const
    {
        QUrl url = rootUrl();
        url.setPath(bookPath());
        return url;
    }
    QString storeDirectory() const { return m_dir.path(); }

    bool start(QString *error)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary directory");
            return false;
        }
        // The port is chosen once and kept for later starts. Listening on port 0 lets the system
        // pick a free one, and the probe closes at the end of this block so that the server can
        // bind it.
        if (m_port == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) {
                *error = QStringLiteral("no free port");
                return false;
            }
            m_port = probe.serverPort();
        }
        QStringList args;
        QString program;
        if (m_kind == Radicale) {
            program = QStringLiteral("radicale");
            QFile users(m_dir.filePath(QStringLiteral("users")));
            users.open(QIODevice::WriteOnly);
            users.write((user() + QLatin1Char(':') + password() + QLatin1Char('\n')).toUtf8());
            users.close();
            QFile config(m_dir.filePath(QStringLiteral("config")));
            config.open(QIODevice::WriteOnly);
            QString tls;
            if (m_tls) {
                const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
                const QString key = m_dir.filePath(QStringLiteral("key.pem"));
                // The certificate is made only on the first start; a restart reuses it, so its
                // fingerprint stays the same for clients that pinned it.
                if (!QFile::exists(cert)) {
                    QProcess openssl;
                    openssl.start(QStringLiteral("openssl"),
                                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
                    // Key generation gets up to 60 seconds; a timeout or a nonzero exit code fails
                    // the start.
                    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
                        *error = QStringLiteral("openssl could not make a certificate");
                        return false;
                    }
                }
                const auto certificates = QSslCertificate::fromPath(cert);
                // request() hands this fingerprint to its client as the trusted certificate, since
                // no authority vouches for a self-signed one.
                m_certificateSha256 =
                    certificates.isEmpty() ? QByteArray() : certificates.first().digest(QCryptographicHash::Sha256).toHex();
                tls = QStringLiteral("ssl = True\ncertificate = %1\nkey = %2\n").arg(cert, key);
            }
            // The first arg() fills %1 with the port. The second fills %2, %3 and %4 in one pass
            // with the users file, the collections folder and the TLS lines. %4 sits inside the
            // [server] section, and without TLS it is empty, leaving only the hosts line there.
            config.write(QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n%4"
                                        "[auth]\ntype = htpasswd\nhtpasswd_filename = %2\nhtpasswd_encryption = plain\n"
                                        "[storage]\nfilesystem_folder = %3\n"
                                        "[rights]\ntype = owner_only\n"
                                        "[logging]\nlevel = warning\n")
                             .arg(m_port)
                             .arg(users.fileName(), m_dir.filePath(QStringLiteral("collections")), tls)
                             .toUtf8());
            config.close();
            args << QStringLiteral("--config") << config.fileName();
        } else {
            program = QStringLiteral("xandikos");
            args << QStringLiteral("-d") << m_dir.filePath(QStringLiteral("store")) << QStringLiteral("--defaults") << QStringLiteral("-l")
                 << QStringLiteral("127.0.0.1") << QStringLiteral("-p") << QString::number(m_port);
        }
        // The server's own log stays beside its store, for a failing test to look at.
        m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
        // Both streams share one file, and append mode keeps the output of earlier runs across a
        // restart.
        m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
        m_process.start(program, args);
        if (!m_process.waitForStarted()) {
            *error = QStringLiteral("could not start %1").arg(program);
            return false;
        }
        // A started process may not be listening yet, so poll the port. Each of the 200 rounds
        // waits up to 100 ms for a connection and then sleeps 50 ms; when connections are refused
        // at once, that makes about 10 seconds in all.
        for (int i = 0; i < 200; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(100)) {
                // After a restart the book is already in the store, so it is not created again.
                return m_created || createBook(error);
            }
            // A server that has exited, for instance over a bad configuration, will not start
            // listening, so the wait ends early.
            if (m_process.state() != QProcess::Running) {
                break;
            }
            QThread::msleep(50);
        }
        *error = QStringLiteral("%1 did not start listening on port %2").arg(program).arg(m_port);
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        // Ask politely first so the server can finish its work; after 5 seconds without an exit it
        // is killed.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    /// Kills the server at once, as a crash or a pulled cable would.
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            // Waiting reaps the process, so that start() can use m_process again.
            m_process.waitForFinished();
        }
    }

    // Sends one request with a fresh client, using the server's own user, password and certificate
    // fingerprint. The path replaces that of the root URL, so it must be absolute, as bookPath()
    // is.
    DavReply request(const QByteArray &method, const QString &path, const QByteArray &body = QByteArray(),
                     const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &contentType = QByteArray(), int depth = -1)
    {
        DavClientSettings settings;
        settings.user = user();
        settings.password = password();
        settings.trustedCertificateSha256 = m_certificateSha256;
        DavClient client(settings);
        QUrl url = rootUrl();
        url.setPath(path);
        return client.send(method, url, body, depth, headers, contentType);
    }

    /// Puts a card named @p name into the address book; returns the HTTP status.
    int put(const QString &name, const QByteArray &card)
    {
        return request("PUT", bookPath() + name, card, {}, "text/vcard; charset=utf-8").status;
    }
    // Returns the HTTP status, as put() does.
    int remove(const QString &name) { return request("DELETE", bookPath() + name).status; }

private:
    bool createBook(QString *error)
    {
        // Only Radicale needs the book made by request; Xandikos gets its own from --defaults. The
        // addressbook resource type in the body is what makes the new collection a contacts book
        // rather than a plain folder.
        if (m_kind == Radicale) {
            const QByteArray body = "<?xml version=\"1.0\"?><d:mkcol xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
                                    "<d:set><d:prop><d:resourcetype><d:collection/><card:addressbook/></d:resourcetype>"
                                    "<d:displayname>Contacts</d:displayname></d:prop></d:set></d:mkcol>";
            const DavReply reply = request("MKCOL", bookPath(), body);
            // 201 is HTTP's "Created". On another status m_created stays false, so the next
            // start() tries again.
            if (reply.status != 201) {
                *error = QStringLiteral("MKCOL %1 answered %2 %3").arg(bookPath()).arg(reply.status).arg(reply.error);
                return false;
            }
        }
        m_created = true;
        return true;
    }

    Kind m_kind;
    bool m_tls = false;
    QByteArray m_certificateSha256;
    // Holds the configuration, store, log and certificate; removed together with this object.
    QTemporaryDir m_dir;
    QProcess m_process;
    // 0 means that no port has been chosen yet.
    quint16 m_port = 0;
    bool m_created = false;
};

/// A small card; @p extra lines go before END.
inline QByteArray testCard(const QString &uid, const QString &name, const QString &extra = QString())
{
    QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    // An empty uid leaves the UID line out, which gives a card without an identifier.
    if (!uid.isEmpty()) {
        card += QStringLiteral("UID:%1\r\n").arg(uid);
    }
    // The name fills both FN and the family part of N: "Ada" gives FN:Ada and N:Ada;;;;. Lines in
    // extra must each end with their own CRLF, or END:VCARD would run into the last of them.
    card += QStringLiteral("FN:%1\r\nN:%1;;;;\r\n").arg(name) + extra + QStringLiteral("END:VCARD\r\n");
    return card.toUtf8();
}

#endif
