#ifndef SOREVAN_CARDDAVACCOUNT_H
#define SOREVAN_CARDDAVACCOUNT_H

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

/// One address book of an account, as discovery found it.
struct CardDavBook
{
    /// The collection's path on the server, decoded, with a trailing slash.
    QString path;
    QString displayName;
    bool syncCollection = false;
    bool writable = true;
    /// Switched off by the user: neither synced nor shown.
    bool enabled = true;
};

/**
 * A CardDAV account: a name, a server URL, a user and where its credential
 * is. The configuration never holds the secret itself: a keyring entry, a
 * private file of the source's own, a password file the user keeps, or a
 * command that prints it.
 *
 * Everything of an account lives in one directory of the data location,
 * "sorevancarddav/NAME/": "account.json" (this configuration), "books.json"
 * (the address books found), "status.json" (the last sync), "secret" when
 * the credential is kept in a file, and one mirror directory per book.
 */
struct CardDavAccount
{
    enum CredentialKind {
        NoCredential, ///< the server asks for none
        Keyring, ///< the desktop keyring (Secret Service)
        SecretFile, ///< "secret" in the account's directory, readable only by the user
        PasswordFile, ///< a file of the user's, read at each sync
        PasswordCommand, ///< a program (argv, no shell) that prints the password
    };

    QString name;
    QUrl url;
    QString user;
    CredentialKind credential = NoCredential;
    QString passwordFile;
    QStringList passwordCommand;
    bool allowInsecureHttp = false;
    QByteArray trustedCertificateSha256;
    /// Seconds between background syncs; 0 for none.
    int syncIntervalSeconds = 15 * 60;
    QList<CardDavBook> books;
    /**
     * Where discovery found the service when the well-known URL led to
     * another origin (a provider's separate DAV host); empty when it is at
     * the account's URL. Book paths are on this server, and the credentials
     * go to it and to the account's URL, nowhere else.
     */
    QUrl serviceUrl;

    /// The server the book paths are on: serviceUrl, or the account's URL.
    QUrl baseUrl() const { return serviceUrl.isEmpty() ? url : serviceUrl; }

    /// Where every account's directory is.
    static QString accountsDirectory();
    QString directory() const;
    /// The mirror directory of one of the account's books.
    QString mirrorDirectory(const QString &bookPath) const;

    /// Whether @p name can name an account: letters, digits, ".", "_" and "-", first a letter or digit, at most 64.
    static bool isValidName(const QString &name);
    static QStringList names();
    static bool exists(const QString &name);
    /// Reads the account @p name; false, with a message naming the file, when it is missing or damaged.
    static bool load(const QString &name, CardDavAccount *account, QString *error);
    /// Writes the configuration and the books, each atomically; the directory is made private.
    bool save(QString *error) const;
    bool saveBooks(QString *error) const;
    /// Removes the account's directory: configuration, secret file, status and mirrors.
    bool remove(QString *error) const;

    static QString credentialKindName(CredentialKind kind);
};

/// What the last sync of an account did.
struct CardDavSyncStatus
{
    QDateTime time;
    bool ok = false;
    QString message;
    int downloaded = 0;
    int removed = 0;

    static CardDavSyncStatus load(const CardDavAccount &account);
    bool save(const CardDavAccount &account, QString *error) const;
};

#endif
