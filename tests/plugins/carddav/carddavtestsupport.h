/*
 * Joins the servers of DavTestServer to the plugin's accounts and mirror. A data function calls
 * addServerRows(), and the test itself opens with START_SERVER, which reads the row and leaves a
 * running server in scope. addTestAccount() then saves an account for that server, and
 * mirroredCards() reads back, by account name, what the mirror directory holds.
 */
#ifndef SOREVAN_CARDDAVTESTSUPPORT_H
#define SOREVAN_CARDDAVTESTSUPPORT_H

#include "davtestserver.h"

#include <carddavaccount.h>
#include <carddavcredentials.h>
#include <carddavmirror.h>
#include <carddavsyncer.h>
#include <carddavuri.h>
#include <carddavwriter.h>

#include <QTest>

/// An account on @p server named @p name, its password (if any) in the private secret file.
inline bool addTestAccount(const DavTestServer &server, const QString &name, QString *error, const QUrl &url = QUrl())
{
    CardDavAccount account;
    account.name = name;
    account.url = url.isEmpty() ? server.rootUrl() : url;
    account.user = server.user();
    // A server without a password, such as Xandikos, skips the secret store. If storing fails, the
    // account is not saved.
    if (!server.password().isEmpty() && !CardDavCredentials::store(&account, server.password(), error)) {
        return false;
    }
    return account.save(error);
}

/// The cards of the account's one book, as the mirror holds them.
inline QHash<QString, CardDavCard> mirroredCards(const QString &name)
{
    CardDavAccount account;
    QString error;
    QHash<QString, CardDavCard> cards;
    // An account that fails to load or has no book yet gives an empty hash, just as an empty book
    // does; the error text stays here.
    if (!CardDavAccount::load(name, &account, &error) || account.books.isEmpty()) {
        return cards;
    }
    CardDavMirror(account.mirrorDirectory(account.books.first().path)).load(&cards, &error);
    return cards;
}

/// Tests run against every server installed; a missing one skips its rows.
inline void addServerRows()
{
    // The column name must match the variable that QFETCH reads in START_SERVER.
    QTest::addColumn<int>("kind");
    QTest::newRow("radicale") << int(DavTestServer::Radicale);
    QTest::newRow("xandikos") << int(DavTestServer::Xandikos);
}

// Must stand directly in the test function, because QSKIP and QVERIFY2 return from it. It declares
// kind and server there, so the server stops when the test function ends; the inner braces keep
// startError out of that scope.
#define START_SERVER(server)                                                                                                               \
    QFETCH(int, kind);                                                                                                                     \
    if (!DavTestServer::available(DavTestServer::Kind(kind))) {                                                                            \
        QSKIP("server not installed");                                                                                                     \
    }                                                                                                                                      \
    DavTestServer server {DavTestServer::Kind(kind)};                                                                                      \
    {                                                                                                                                      \
        QString startError;                                                                                                                \
        QVERIFY2(server.start(&startError), qPrintable(startError));                                                                       \
    }

#endif
