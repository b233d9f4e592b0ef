/*
 * Turns a contact's URI into the words a person would use for where it is kept. The server
 * accounts are asked first when that support is built in, then the card's place on disk, and a URI
 * that fits neither is named by its scheme. Nothing is kept between calls.
 */
#include "contactsource.h"

#include "cardaccess.h"

#ifdef SOREVAN_HAVE_CARDDAV
#include <carddavaccount.h>
#include <carddavuri.h>
#endif

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace
{
/// @p path with the home directory as "~", as people read paths.
QString homeShortened(const QString &path)
{
    // The slash after the home directory keeps a sibling out: with the home "/home/me",
    // "/home/me/cards" becomes "~/cards" and "/home/mexico" stays whole.
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QLatin1String("/") && (path == home || path.startsWith(home + QLatin1Char('/')))) {
        return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}
}

QString ContactSource::describe(const QString &contactUri)
{
    const QString scheme = QUrl(contactUri).scheme();
#ifdef SOREVAN_HAVE_CARDDAV
    QString accountName;
    QString cardPath;
    if (CardDavUri::split(contactUri, &accountName, &cardPath)) {
        CardDavAccount account;
        QString error;
        if (!CardDavAccount::load(accountName, &account, &error)) {
            return tr("The server account “%1”").arg(accountName);
        }
        const CardDavBook *book = nullptr;
        for (const CardDavBook &candidate : std::as_const(account.books)) {
            // The longest matching path wins, so for "/dav/work/a.vcf" the book "/dav/work/" is
            // taken before "/dav/".
            if (cardPath.startsWith(candidate.path) && (!book || candidate.path.size() > book->path.size())) {
                book = &candidate;
            }
        }
        const QString host = account.baseUrl().host();
        if (!book) {
            return tr("The account “%1” (%2)").arg(accountName, host);
        }
        const QString bookName = book->displayName.isEmpty() ? book->path : book->displayName;
        return tr("Address book “%1” of the account “%2” (%3)").arg(bookName, accountName, host);
    }
#endif
    const QString location = CardAccess::location(contactUri);
    if (!location.isEmpty() && QFileInfo(location).isAbsolute()) {
        return tr("vCard files on this computer, in %1").arg(homeShortened(QFileInfo(location).absolutePath()));
    }
    return scheme.isEmpty() ? tr("An unknown source") : tr("The source “%1”").arg(scheme);
}
