/*
 * Runs the account command, whose first positional argument picks an action: add, list, remove,
 * enable or disable. runAccount() dispatches on it, and the exact argument count is checked per
 * action because the general parser knows only the widest range. Adding is the long path: the
 * options are checked, a password is obtained, address books are discovered, and only then is the
 * account saved. A typed password is stored before discovery, so a failed discovery has to take it
 * back.
 */
#include "commands.h"

#include "../output.h"

#include <carddavaccount.h>
#include <carddavcredentials.h>
#include <carddavsyncer.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>
#include <vyi18n.h>

namespace
{
// A password from the terminal without echo, or the first line of standard input when it is no terminal.
bool readPassword(const QString &prompt, QString *password)
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved {};
    if (terminal) {
        // Flushed by hand because the prompt ends without a newline and could otherwise stay in
        // the buffer while the program waits for input.
        err() << prompt << Qt::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        // Only a copy is changed; the saved settings stay as they were, so that the terminal can
        // be put back exactly as it was found.
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    // Runs before the result is looked at, so echo comes back even when the input ended without a
    // line. The line break stands in for the user's Enter, which was not echoed.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err() << Qt::endl;
    }
    // Fails only when the input ended before any line. An empty line counts as read and gives
    // whatever firstLine() makes of it.
    if (!got) {
        return false;
    }
    *password = CardDavCredentials::firstLine(QByteArray::fromStdString(line));
    return true;
}

int addAccount(const Invocation &invocation)
{
    const QStringList args = invocation.arguments();
    // The action word is still part of the arguments, so "add NAME" counts as two and the name is
    // at index 1.
    if (args.size() != 2) {
        return misuse(i18n("account add takes one account name"));
    }
    CardDavAccount account;
    account.name = args.at(1);
    if (!CardDavAccount::isValidName(account.name)) {
        return misuse(
            i18n("\"%1\" is no account name: letters, digits, \".\", \"_\" and \"-\", at most 64").arg(terminalText(account.name)));
    }
    // An account of the same name is refused instead of overwritten, and this happens before any
    // password is asked for.
    if (CardDavAccount::exists(account.name)) {
        return fail(i18n("there is an account %1 already (account remove takes it away)").arg(account.name));
    }
    if (!invocation.isSet(QStringLiteral("carddav"))) {
        return misuse(i18n("account add needs --carddav URL"));
    }
    QString url = invocation.value(QStringLiteral("carddav"));
    if (!url.contains(QLatin1String("://"))) {
        url.prepend(QStringLiteral("https://"));
    }
    // Strict mode makes a malformed URL invalid, where the tolerant mode would try to repair it.
    account.url = QUrl(url, QUrl::StrictMode);
    if (!account.url.isValid() || account.url.host().isEmpty()
        || (account.url.scheme() != QLatin1String("https") && account.url.scheme() != QLatin1String("http"))) {
        return misuse(i18n("--carddav %1 is no http or https URL").arg(terminalText(invocation.value(QStringLiteral("carddav")))));
    }
    // The account's URL is written out by "account list --json", so a password inside it would be
    // shown there.
    if (!account.url.userInfo().isEmpty()) {
        return misuse(i18n("--carddav: give the user with --user and the password apart, never in the URL"));
    }
    account.user = invocation.value(QStringLiteral("user"));
    account.allowInsecureHttp = invocation.isSet(QStringLiteral("allow-insecure-http"));
    // Fingerprints are often written as upper-case pairs with colons; "AB:CD:01" is kept as
    // "abcd01", so both spellings lead to the same stored value.
    account.trustedCertificateSha256 = invocation.value(QStringLiteral("trust-certificate")).remove(QLatin1Char(':')).toLower().toLatin1();
    const bool file = invocation.isSet(QStringLiteral("password-file"));
    const bool command = invocation.isSet(QStringLiteral("password-command"));
    if (file && command) {
        return misuse(i18n("give --password-file or --password-command, not both"));
    }
    // A typed password needs no such check, since the prompt appears only when a user was given.
    if ((file || command) && account.user.isEmpty()) {
        return misuse(i18n("a password needs a user: --user USER"));
    }

    QString password;
    QString error;
    // Tells whether the password variable already holds the typed password. With a file or a
    // command it stays false, and the password is fetched further down.
    bool stored = false;
    if (file) {
        account.credential = CardDavAccount::PasswordFile;
        // Made absolute because the file is read again at each sync, which may run from another
        // working directory.
        account.passwordFile = QFileInfo(invocation.value(QStringLiteral("password-file"))).absoluteFilePath();
    } else if (command) {
        account.credential = CardDavAccount::PasswordCommand;
        // Splits into program and arguments without a shell: the text pass "my dav" becomes two
        // words, pass and my dav. Variables and pipes have no special meaning.
        account.passwordCommand = QProcess::splitCommand(invocation.value(QStringLiteral("password-command")));
        // Tested after splitting, so a value of nothing but spaces is refused as well.
        if (account.passwordCommand.isEmpty()) {
            return misuse(i18n("--password-command is empty"));
        }
    } else if (!account.user.isEmpty()) {
        if (!readPassword(i18n("Password for %1 at %2: ").arg(account.user, account.url.host()), &password)) {
            return fail(i18n("no password given for %1").arg(account.name));
        }
        // The account goes in by pointer, so the kind of credential tested further down can be the
        // one this call settled on; this function itself sets only PasswordFile and
        // PasswordCommand.
        if (!CardDavCredentials::store(&account, password, &error)) {
            return fail(error);
        }
        stored = true;
    }
    // Fetches the password now the way the account describes it, so an unreadable file or a
    // failing command is reported before the account is saved. This is also the path taken when no
    // user was given.
    if (!stored && !CardDavCredentials::password(account, &password, &error)) {
        return fail(error);
    }

    // Discovery before anything is kept: an account that finds no address book is not added.
    DavClientSettings settings;
    settings.user = account.user;
    settings.password = password;
    settings.allowInsecureHttp = account.allowInsecureHttp;
    settings.trustedCertificateSha256 = account.trustedCertificateSha256;
    CardDavSyncer syncer(account, settings);
    // Fills account.books, which the save and the printed list below rely on.
    if (!syncer.discover(&account.books, &error)) {
        // Errors of the clean-up go to a string of their own, so that the reason why discovery
        // failed is still in error for the message.
        QString ignored;
        CardDavCredentials::forget(account, &ignored);
        // The secret file lies in the account's own directory, so storing it left something on
        // disk although the account was never saved; remove() clears that away.
        if (account.credential == CardDavAccount::SecretFile) {
            account.remove(&ignored);
        }
        return fail(i18n("account %1 not added: %2").arg(account.name, error));
    }
    // Known only after discovery, and set before save() so that it is stored with the account.
    account.serviceUrl = syncer.serviceUrl();
    if (!account.save(&error)) {
        return fail(error);
    }
    // The first argument chooses between singular and plural, which is why the count is %1
    // although the name comes first in the text.
    out() << i18np("account %2: %1 address book", "account %2: %1 address books", account.books.size(), account.name) << Qt::endl;
    for (const CardDavBook &book : std::as_const(account.books)) {
        out() << "  " << terminalText(book.path);
        if (!book.displayName.isEmpty()) {
            out() << " (" << terminalText(book.displayName) << ")";
        }
        out() << (book.writable ? QString() : i18nc("@info an address book", " read-only")) << Qt::endl;
    }
    // Says where a stored password went. With a password file or command nothing is printed, since
    // the user named the place.
    if (account.credential == CardDavAccount::Keyring) {
        out() << i18n("the password is in the desktop keyring") << Qt::endl;
    } else if (account.credential == CardDavAccount::SecretFile) {
        out() << i18n("the password is in %1, readable only by you", terminalText(account.directory() + QStringLiteral("/secret")))
              << Qt::endl;
    }
    out() << i18n("run \"sorevan-people sync %1\" to fetch its contacts", account.name) << Qt::endl;
    return ExitSuccess;
}

// Prints text account by account, but collects JSON in an array and prints it after the loop, so
// the output is one document.
int listAccounts(const Invocation &invocation)
{
    const bool json = invocation.isSet(QStringLiteral("json"));
    QJsonArray array;
    int status = ExitSuccess;
    const QStringList names = CardDavAccount::names();
    // With --json an empty list still goes through to the end and prints an empty "accounts"
    // array, so a script gets the same shape in both cases.
    if (names.isEmpty() && !json) {
        out() << i18n("no accounts (account add NAME --carddav URL --user USER adds one)") << Qt::endl;
        return ExitSuccess;
    }
    for (const QString &name : names) {
        CardDavAccount account;
        QString error;
        if (!CardDavAccount::load(name, &account, &error)) {
            // One account that cannot be loaded does not hide the others: it is warned about and
            // left out, and the exit status reports the failure at the end.
            warn(error);
            status = ExitFailure;
            continue;
        }
        const CardDavSyncStatus sync = CardDavSyncStatus::load(account);
        if (json) {
            QJsonObject object;
            object.insert(QLatin1String("name"), account.name);
            object.insert(QLatin1String("url"), account.url.toString());
            object.insert(QLatin1String("user"), account.user);
            object.insert(QLatin1String("credential"), CardDavAccount::credentialKindName(account.credential));
            QJsonArray books;
            for (const CardDavBook &book : std::as_const(account.books)) {
                books.append(QJsonObject {{QLatin1String("path"), book.path},
                                          {QLatin1String("displayName"), book.displayName},
                                          {QLatin1String("enabled"), book.enabled},
                                          {QLatin1String("writable"), book.writable}});
            }
            object.insert(QLatin1String("books"), books);
            // An invalid time means that no sync is recorded. JSON then carries an explicit null,
            // so the key "lastSync" is there for each account listed.
            if (sync.time.isValid()) {
                object.insert(QLatin1String("lastSync"),
                              QJsonObject {{QLatin1String("time"), sync.time.toUTC().toString(Qt::ISODate)},
                                           {QLatin1String("ok"), sync.ok},
                                           {QLatin1String("message"), sync.message},
                                           {QLatin1String("downloaded"), sync.downloaded},
                                           {QLatin1String("removed"), sync.removed}});
            } else {
                object.insert(QLatin1String("lastSync"), QJsonValue::Null);
            }
            array.append(object);
            continue;
        }
        // toDisplayString() leaves out any password in the URL, unlike the toString() used for
        // JSON.
        out() << account.name << "  " << terminalText(account.url.toDisplayString()) << "  " << terminalText(account.user) << Qt::endl;
        for (const CardDavBook &book : std::as_const(account.books)) {
            out() << "  " << terminalText(book.path) << (book.enabled ? QString() : i18nc("@info an address book switched off", " (off)"))
                  << Qt::endl;
        }
        if (!sync.time.isValid()) {
            out() << "  " << i18n("never synced") << Qt::endl;
        } else if (sync.ok) {
            out() << "  "
                  << i18n("last sync %1: ok, %2 downloaded, %3 removed", sync.time.toLocalTime().toString(Qt::ISODate), sync.downloaded,
                          sync.removed)
                  << Qt::endl;
        } else {
            out() << "  " << i18n("last sync %1: failed: %2", sync.time.toLocalTime().toString(Qt::ISODate), terminalText(sync.message))
                  << Qt::endl;
        }
    }
    if (json) {
        printJson(QJsonObject {{QLatin1String("accounts"), array}});
    }
    return status;
}

int removeAccount(const Invocation &invocation)
{
    const QStringList args = invocation.arguments();
    if (args.size() != 2) {
        return misuse(i18n("account remove takes one account name"));
    }
    CardDavAccount account;
    QString error;
    if (!CardDavAccount::load(args.at(1), &account, &error)) {
        return fail(error);
    }
    // The keyring entry first: a removed account must not leave its secret behind.
    if (!CardDavCredentials::forget(account, &error) || !account.remove(&error)) {
        // When forget() fails, remove() is not run, so the account stays in place and the command
        // can be repeated. The message is from whichever of the two failed.
        return fail(error);
    }
    out() << i18n("account %1 removed, with its local copy of the cards", account.name) << Qt::endl;
    return ExitSuccess;
}

// Switches one address book of an account on or off; an address book switched off is neither synced nor shown.
int switchBook(const Invocation &invocation, bool enabled)
{
    const QStringList args = invocation.arguments();
    // Three arguments: the action, the account name and the path. The action, enable or disable,
    // is quoted back in the message.
    if (args.size() != 3) {
        return misuse(i18n("account %1 takes an account name and an address book's path").arg(args.first()));
    }
    CardDavAccount account;
    QString error;
    if (!CardDavAccount::load(args.at(1), &account, &error)) {
        return fail(error);
    }
    // Collected for the error message only; it is complete when the loop ends without a match.
    QStringList paths;
    // Taken by reference, because the change must land in account.books for saveBooks() to write
    // it.
    for (CardDavBook &book : account.books) {
        paths << book.path;
        // The final slash may be left out: "/dav/ada" finds the book "/dav/ada/". The reverse does
        // not hold, so "/dav/ada/" does not find a book stored as "/dav/ada".
        if (book.path == args.at(2) || book.path == args.at(2) + QLatin1Char('/')) {
            book.enabled = enabled;
            // Saved and reported even if the book was already in the wanted state, so repeating
            // the command succeeds.
            if (!account.saveBooks(&error)) {
                return fail(error);
            }
            out() << (enabled ? i18n("%1: %2 on", account.name, terminalText(book.path))
                              : i18n("%1: %2 off", account.name, terminalText(book.path)))
                  << Qt::endl;
            return ExitSuccess;
        }
    }
    return fail(i18n("account %1 has no address book %2 (it has: %3)")
                    .arg(account.name, terminalText(args.at(2)), terminalText(paths.join(QStringLiteral(", ")))));
}

int runAccount(const Invocation &invocation)
{
    // Taking the first argument is valid because the definition below sets minArguments to 1, and
    // parseCommandLine() refuses a shorter command line.
    const QString action = invocation.arguments().first();
    if (action == QLatin1String("add")) {
        return addAccount(invocation);
    }
    if (action == QLatin1String("list")) {
        if (invocation.arguments().size() != 1) {
            return misuse(i18n("account list takes no name"));
        }
        return listAccounts(invocation);
    }
    if (action == QLatin1String("remove")) {
        return removeAccount(invocation);
    }
    if (action == QLatin1String("enable") || action == QLatin1String("disable")) {
        // Both words share one handler; the comparison turns the action into the wanted state,
        // true for enable and false for disable.
        return switchBook(invocation, action == QLatin1String("enable"));
    }
    return misuse(i18n("account takes add, list, remove, enable or disable, not \"%1\"").arg(terminalText(action)));
}
}

CommandDefinition accountCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("account");
    definition.synopsis = QStringLiteral("add NAME --carddav URL [--user USER] | list | remove NAME | enable|disable NAME BOOK");
    definition.summary = i18n("CardDAV accounts: add finds every address book from any URL of the\n"
                              "server (the password typed goes to the desktop keyring, else to a file\n"
                              "only you can read); list shows each with its last sync; remove deletes\n"
                              "its local copy (merges stay stored until the cards are gone); enable and\n"
                              "disable switch one address book (its path, as list shows it) on or off");
    // The parser accepts these for every action, as it does not know about actions. Each handler
    // reads just the options it needs: --json has an effect only on list, and the others only on
    // add.
    definition.options = {
        {{QStringLiteral("carddav")}, i18n("the server: any URL of it, e.g. https://dav.example.org/"), QStringLiteral("URL")},
        {{QStringLiteral("user")}, i18n("the user name on the server"), QStringLiteral("USER")},
        {{QStringLiteral("password-file")}, i18n("read the password from the first line of FILE at each sync"), QStringLiteral("FILE")},
        {{QStringLiteral("password-command")},
         i18n("run CMD (no shell; double quotes group words) at each sync; its first output line is the password"),
         QStringLiteral("CMD")},
        {{QStringLiteral("allow-insecure-http")}, i18n("allow plain HTTP to a host other than this machine"), QString()},
        {{QStringLiteral("trust-certificate")},
         i18n("accept the server's certificate of this SHA-256 fingerprint despite TLS errors (a self-signed one you checked)"),
         QStringLiteral("SHA256")},
        {{QStringLiteral("json")}, i18n("account list: one JSON document"), QString()},
    };
    // The range covers all actions together, from "list" with one argument to "enable NAME BOOK"
    // with three. "remove" without a name passes this check and is caught in removeAccount().
    definition.minArguments = 1;
    definition.maxArguments = 3;
    definition.argumentsHint = i18n("account takes add NAME, list, remove NAME, enable NAME BOOK or disable NAME BOOK");
    definition.run = runAccount;
    return definition;
}
