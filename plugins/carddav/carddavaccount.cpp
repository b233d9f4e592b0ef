/*
 * Keeps CardDAV accounts on disk as small JSON files and reads them back. An account's name picks
 * its directory, so the name is checked before a path is built from it. Loading reads account.json
 * and then the optional books.json into one value; saving writes them in the same order, and the
 * book list can also be written alone. The last sync's result has its own file, and losing that
 * file does not stop the account from loading.
 */
#include "carddavaccount.h"

#include "carddavfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

namespace
{
// The one table between credential kinds and their names in account.json, read in both directions:
// by kind when saving, by name when loading. Changing a text here makes accounts already saved
// with it load as damaged.
const QList<QPair<CardDavAccount::CredentialKind, QString>> &kindNames()
{
    static const QList<QPair<CardDavAccount::CredentialKind, QString>> names = {
        {CardDavAccount::NoCredential, QStringLiteral("none")},
        {CardDavAccount::Keyring, QStringLiteral("keyring")},
        {CardDavAccount::SecretFile, QStringLiteral("secret-file")},
        {CardDavAccount::PasswordFile, QStringLiteral("password-file")},
        {CardDavAccount::PasswordCommand, QStringLiteral("password-command")},
    };
    return names;
}

// Only a JSON object is accepted; a file holding an array fails too. The object is assigned last,
// so it stays as it was on failure.
bool readJson(const QString &path, QJsonObject *object, QString *error)
{
    QByteArray data;
    if (!CardDavFiles::readFile(path, &data, error)) {
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is damaged: %2").arg(path, parseError.errorString());
        return false;
    }
    *object = document.object();
    return true;
}
}

// Gives an empty string for a value missing from the table, and load() rejects an empty name. A
// new enum value therefore needs its entry in kindNames().
QString CardDavAccount::credentialKindName(CredentialKind kind)
{
    for (const auto &pair : kindNames()) {
        if (pair.first == kind) {
            return pair.second;
        }
    }
    return QString();
}

QString CardDavAccount::accountsDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevancarddav");
}

// The name goes into the path unchanged, and the assertion checks it in debug builds only. Callers
// holding a name from outside must pass it through isValidName() first, as load() and save() do.
QString CardDavAccount::directory() const
{
    Q_ASSERT(isValidName(name));
    return accountsDirectory() + QLatin1Char('/') + name;
}

// The name is "book-" and the first 24 hex digits (96 bits) of the path's SHA-256, so the same
// book finds its mirror again in every run. The path counts byte for byte: "/a" and "/a/" give two
// directories.
QString CardDavAccount::mirrorDirectory(const QString &bookPath) const
{
    // A hash keeps any server path, however long or odd, a safe name.
    const QByteArray hash = QCryptographicHash::hash(bookPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return directory() + QStringLiteral("/book-") + QString::fromLatin1(hash);
}

// One first character and up to 63 more make the limit of 64. "work-2" passes, while "..",
// ".hidden" and "a/b" fail, which keeps an account's directory directly below accountsDirectory().
bool CardDavAccount::isValidName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    return pattern.match(name).hasMatch();
}

QStringList CardDavAccount::names()
{
    QStringList result;
    const QDir dir(accountsDirectory());
    // A directory counts as an account only once it has account.json. One holding just a secret
    // file, as CardDavCredentials::store() can leave before the account is saved, is not listed.
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (isValidName(entry) && QFile::exists(dir.filePath(entry + QStringLiteral("/account.json")))) {
            result << entry;
        }
    }
    return result;
}

bool CardDavAccount::exists(const QString &name)
{
    return isValidName(name) && QFile::exists(accountsDirectory() + QLatin1Char('/') + name + QStringLiteral("/account.json"));
}

// Everything is collected in a local account and copied out at the end, so a failed load leaves
// the caller's account untouched.
bool CardDavAccount::load(const QString &name, CardDavAccount *account, QString *error)
{
    // This must come before directory(), which asserts a valid name.
    if (!isValidName(name)) {
        *error = QStringLiteral("\"%1\" is no account name").arg(name);
        return false;
    }
    CardDavAccount loaded;
    loaded.name = name;
    QJsonObject object;
    const QString path = loaded.directory() + QStringLiteral("/account.json");
    if (!QFile::exists(path)) {
        *error = QStringLiteral("there is no account %1").arg(name);
        return false;
    }
    if (!readJson(path, &object, error)) {
        return false;
    }
    loaded.url = QUrl(object.value(QLatin1String("url")).toString());
    loaded.user = object.value(QLatin1String("user")).toString();
    const QString kind = object.value(QLatin1String("credential")).toString();
    bool known = false;
    for (const auto &pair : kindNames()) {
        if (pair.second == kind) {
            loaded.credential = pair.first;
            known = true;
        }
    }
    // An unknown credential name is an error rather than NoCredential, since falling back would
    // silently try the server without a password.
    if (!known || !loaded.url.isValid()) {
        *error = QStringLiteral("%1 is damaged: no valid url or credential").arg(path);
        return false;
    }
    loaded.passwordFile = object.value(QLatin1String("passwordFile")).toString();
    for (const QJsonValue &arg : object.value(QLatin1String("passwordCommand")).toArray()) {
        loaded.passwordCommand << arg.toString();
    }
    loaded.allowInsecureHttp = object.value(QLatin1String("allowInsecureHttp")).toBool();
    loaded.trustedCertificateSha256 = object.value(QLatin1String("trustedCertificateSha256")).toString().toLatin1();
    // A missing interval, or one that is no integer, becomes 900 seconds; a stored 0 stays 0 and
    // means no background sync.
    loaded.syncIntervalSeconds = object.value(QLatin1String("syncIntervalSeconds")).toInt(15 * 60);

    QJsonObject books;
    QString booksError;
    // An account without books.json is valid and simply has no books yet. A file that is there but
    // can't be read fails the whole load.
    if (QFile::exists(loaded.directory() + QStringLiteral("/books.json"))) {
        if (!readJson(loaded.directory() + QStringLiteral("/books.json"), &books, error)) {
            return false;
        }
        loaded.serviceUrl = QUrl(books.value(QLatin1String("serviceUrl")).toString());
        // A service URL without a host, such as "/dav/", can't name a server. Clearing it makes
        // baseUrl() fall back to the account's URL.
        if (!loaded.serviceUrl.isValid() || loaded.serviceUrl.host().isEmpty()) {
            loaded.serviceUrl = QUrl();
        }
        for (const QJsonValue &value : books.value(QLatin1String("books")).toArray()) {
            const QJsonObject o = value.toObject();
            CardDavBook book;
            book.path = o.value(QLatin1String("path")).toString();
            book.displayName = o.value(QLatin1String("displayName")).toString();
            book.syncCollection = o.value(QLatin1String("syncCollection")).toBool();
            // Keys that are absent default to a writable, enabled book, so an entry with only a
            // path loads as usable and without sync-collection. Entries without a path are
            // dropped, as the path is what identifies a book.
            book.writable = o.value(QLatin1String("writable")).toBool(true);
            book.enabled = o.value(QLatin1String("enabled")).toBool(true);
            if (!book.path.isEmpty()) {
                loaded.books << book;
            }
        }
    }
    *account = loaded;
    return true;
}

bool CardDavAccount::save(QString *error) const
{
    if (!isValidName(name)) {
        *error = QStringLiteral("\"%1\" is no account name").arg(name);
        return false;
    }
    // The parent directory comes first, and both must exist before the files are written.
    if (!CardDavFiles::makePrivateDirectory(accountsDirectory(), error) || !CardDavFiles::makePrivateDirectory(directory(), error)) {
        return false;
    }
    QJsonObject object;
    object.insert(QLatin1String("url"), url.toString());
    object.insert(QLatin1String("user"), user);
    object.insert(QLatin1String("credential"), credentialKindName(credential));
    // Optional values are left out when empty; load() reads a missing key back as empty, so the
    // round trip gives the same account.
    if (!passwordFile.isEmpty()) {
        object.insert(QLatin1String("passwordFile"), passwordFile);
    }
    if (!passwordCommand.isEmpty()) {
        object.insert(QLatin1String("passwordCommand"), QJsonArray::fromStringList(passwordCommand));
    }
    object.insert(QLatin1String("allowInsecureHttp"), allowInsecureHttp);
    if (!trustedCertificateSha256.isEmpty()) {
        object.insert(QLatin1String("trustedCertificateSha256"), QString::fromLatin1(trustedCertificateSha256));
    }
    object.insert(QLatin1String("syncIntervalSeconds"), syncIntervalSeconds);
    // The two files are not written as one unit: when account.json fails, books.json is not tried,
    // and when books.json fails, the new account.json is already in place.
    return CardDavFiles::writePrivateFile(directory() + QStringLiteral("/account.json"), QJsonDocument(object).toJson(), error)
        && saveBooks(error);
}

// Writes the books and the service URL without touching account.json. It creates no directory
// itself; save() does that before calling it. The list replaces the stored one entirely, so a book
// missing from it is forgotten.
bool CardDavAccount::saveBooks(QString *error) const
{
    QJsonArray array;
    for (const CardDavBook &book : books) {
        QJsonObject o;
        o.insert(QLatin1String("path"), book.path);
        o.insert(QLatin1String("displayName"), book.displayName);
        o.insert(QLatin1String("syncCollection"), book.syncCollection);
        o.insert(QLatin1String("writable"), book.writable);
        o.insert(QLatin1String("enabled"), book.enabled);
        array.append(o);
    }
    QJsonObject object;
    object.insert(QLatin1String("books"), array);
    if (!serviceUrl.isEmpty()) {
        object.insert(QLatin1String("serviceUrl"), serviceUrl.toString());
    }
    return CardDavFiles::writePrivateFile(directory() + QStringLiteral("/books.json"), QJsonDocument(object).toJson(), error);
}

// A directory that is already gone counts as success, so the call can be repeated. After a failure
// part of the contents may be deleted already. A keyring entry lies outside the directory and
// needs CardDavCredentials::forget().
bool CardDavAccount::remove(QString *error) const
{
    QDir dir(directory());
    if (!dir.exists()) {
        return true;
    }
    if (!dir.removeRecursively()) {
        *error = QStringLiteral("could not remove everything of %1").arg(dir.path());
        return false;
    }
    return true;
}

// A missing or damaged file gives the default status, with ok false and an invalid time, and the
// error text is dropped. A caller can tell "no known sync" from a failed one by the invalid time.
CardDavSyncStatus CardDavSyncStatus::load(const CardDavAccount &account)
{
    CardDavSyncStatus status;
    QJsonObject object;
    QString error;
    const QString path = account.directory() + QStringLiteral("/status.json");
    if (!QFile::exists(path) || !readJson(path, &object, &error)) {
        return status;
    }
    status.time = QDateTime::fromString(object.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
    status.ok = object.value(QLatin1String("ok")).toBool();
    status.message = object.value(QLatin1String("message")).toString();
    status.downloaded = object.value(QLatin1String("downloaded")).toInt();
    status.removed = object.value(QLatin1String("removed")).toInt();
    return status;
}

bool CardDavSyncStatus::save(const CardDavAccount &account, QString *error) const
{
    QJsonObject object;
    // Stored in UTC with milliseconds, so the moment doesn't depend on the local time zone; load()
    // parses the same format.
    object.insert(QLatin1String("time"), time.toUTC().toString(Qt::ISODateWithMs));
    object.insert(QLatin1String("ok"), ok);
    object.insert(QLatin1String("message"), message);
    object.insert(QLatin1String("downloaded"), downloaded);
    object.insert(QLatin1String("removed"), removed);
    return CardDavFiles::writePrivateFile(account.directory() + QStringLiteral("/status.json"), QJsonDocument(object).toJson(), error,
                                          false);
}
