/*
 * Stores, fetches and deletes account passwords, with the account's credential kind deciding where
 * to look. Storing picks the keyring or the secret file and records the choice in the account,
 * which the caller must then save, or later reads will look in the wrong place. Keyring jobs and
 * password commands block the caller until they end.
 */
#include "carddavcredentials.h"

#include "carddav_debug.h"
#include "carddavfiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#ifdef SOREVAN_HAVE_QTKEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace
{
const QString &keyringService()
{
    static const QString service = QStringLiteral("sorevan-carddav");
    return service;
}

QString secretFilePath(const CardDavAccount &account)
{
    return account.directory() + QStringLiteral("/secret");
}

constexpr int PasswordCommandTimeoutMs = 60000;

#ifdef SOREVAN_HAVE_QTKEYCHAIN
// Runs a keychain job to its end in the calling thread.
bool runJob(QKeychain::Job *job, QString *error)
{
    // The callers keep their jobs on the stack, so the job must not delete itself when it
    // finishes.
    job->setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job->start();
    // The calling thread's events are still handled while this waits, so other slots can run
    // before the function returns.
    loop.exec();
    if (job->error() != QKeychain::NoError) {
        *error = QStringLiteral("the keyring refused: %1").arg(job->errorString());
        return false;
    }
    return true;
}
#endif
}

// Cuts at the first line feed and then drops one carriage return: "abc\r\ndef" gives "abc". Text
// without a line feed is taken whole, and spaces are kept, as they may belong to the password.
QString CardDavCredentials::firstLine(const QByteArray &text)
{
    QByteArray line = text;
    const qsizetype end = line.indexOf('\n');
    if (end >= 0) {
        line.truncate(end);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromUtf8(line);
}

bool CardDavCredentials::keyringAvailable()
{
#ifdef SOREVAN_HAVE_QTKEYCHAIN
    // Setting the variable to any value, even an empty one, turns the keyring off, and store()
    // then uses the secret file.
    if (qEnvironmentVariableIsSet("SOREVAN_CARDDAV_NO_KEYRING")) {
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
#else
    return false;
#endif
}

bool CardDavCredentials::store(CardDavAccount *account, const QString &password, QString *error)
{
#ifdef SOREVAN_HAVE_QTKEYCHAIN
    if (keyringAvailable()) {
        QKeychain::WritePasswordJob job(keyringService());
        job.setKey(account->name);
        job.setTextData(password);
        // A keyring that runs but refuses is reported as a failure; the password is not quietly
        // put into a file instead. The credential kind changes only after the write has succeeded,
        // here and for the file below.
        if (!runJob(&job, error)) {
            return false;
        }
        account->credential = CardDavAccount::Keyring;
        return true;
    }
#endif
    if (!CardDavFiles::makePrivateDirectory(CardDavAccount::accountsDirectory(), error)
        || !CardDavFiles::makePrivateDirectory(account->directory(), error)) {
        return false;
    }
    // The added line feed is taken off again by firstLine() when the password is read.
    if (!CardDavFiles::writePrivateFile(secretFilePath(*account), password.toUtf8() + '\n', error)) {
        return false;
    }
    account->credential = CardDavAccount::SecretFile;
    return true;
}

bool CardDavCredentials::password(const CardDavAccount &account, QString *password, QString *error)
{
    switch (account.credential) {
    case CardDavAccount::NoCredential:
        password->clear();
        return true;
    case CardDavAccount::Keyring: {
#ifdef SOREVAN_HAVE_QTKEYCHAIN
        QKeychain::ReadPasswordJob job(keyringService());
        job.setKey(account.name);
        // The job's own message is wrapped into a longer one that names the account.
        if (!runJob(&job, error)) {
            *error = QStringLiteral("could not read the password of %1 from the keyring (%2)").arg(account.name, *error);
            return false;
        }
        *password = job.textData();
        return true;
#else
        *error = QStringLiteral("the password of %1 is in the keyring, and this build has no keyring support").arg(account.name);
        return false;
#endif
    }
    case CardDavAccount::SecretFile:
    case CardDavAccount::PasswordFile: {
        // Both kinds are read alike and differ only in whose path is used: the account's fixed
        // "secret" file or the one the user named.
        const QString path = account.credential == CardDavAccount::SecretFile ? secretFilePath(account) : account.passwordFile;
        QByteArray data;
        if (!CardDavFiles::readFile(path, &data, error)) {
            return false;
        }
        *password = firstLine(data);
        return true;
    }
    case CardDavAccount::PasswordCommand: {
        if (account.passwordCommand.isEmpty()) {
            *error = QStringLiteral("the password command of %1 is empty").arg(account.name);
            return false;
        }
        // The program and its arguments as the user gave them, never through a shell.
        QProcess process;
        process.setProgram(account.passwordCommand.first());
        process.setArguments(account.passwordCommand.mid(1));
        // With empty input, a command that asks a question on standard input gets end of file
        // rather than waiting for an answer.
        process.setStandardInputFile(QProcess::nullDevice());
        // Warnings the command prints to standard error stay out of the password, which is taken
        // from standard output alone.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        if (!process.waitForStarted()) {
            *error = QStringLiteral("could not run the password command %1 of %2").arg(account.passwordCommand.first(), account.name);
            return false;
        }
        // The command has 60000 ms, one minute. After that it is killed, and the second wait lets
        // it end before the process object is destroyed.
        if (!process.waitForFinished(PasswordCommandTimeoutMs)) {
            process.kill();
            process.waitForFinished();
            *error = QStringLiteral("the password command %1 of %2 did not finish").arg(account.passwordCommand.first(), account.name);
            return false;
        }
        // A crash or a non-zero exit code rejects the output, even if something was printed.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            // Its output is not shown: it may hold the password.
            *error = QStringLiteral("the password command %1 of %2 failed (exit status %3)")
                         .arg(account.passwordCommand.first(), account.name)
                         .arg(process.exitCode());
            return false;
        }
        *password = firstLine(process.readAllStandardOutput());
        return true;
    }
    }
    return false;
}

bool CardDavCredentials::forget(const CardDavAccount &account, QString *error)
{
    if (account.credential == CardDavAccount::Keyring) {
#ifdef SOREVAN_HAVE_QTKEYCHAIN
        QKeychain::DeletePasswordJob job(keyringService());
        job.setKey(account.name);
        return runJob(&job, error);
#endif
    }
    // A secret file that is already gone counts as forgotten, so the call can be repeated. For the
    // kinds that store nothing here, it succeeds without doing anything.
    if (account.credential == CardDavAccount::SecretFile && QFile::exists(secretFilePath(account))) {
        if (!QFile::remove(secretFilePath(account))) {
            *error = QStringLiteral("could not remove %1").arg(secretFilePath(account));
            return false;
        }
    }
    return true;
}
