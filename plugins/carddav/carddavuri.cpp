/*
 * Joins an account name and a card's server path into one contact URI and takes such a URI apart
 * again.
 */
#include "carddavuri.h"

#include "carddavaccount.h"

QString CardDavUri::prefix()
{
    return QStringLiteral("carddav:/");
}

QString CardDavUri::make(const QString &account, const QString &cardPath)
{
    return prefix() + account + cardPath;
}

bool CardDavUri::split(const QString &uri, QString *account, QString *cardPath)
{
    if (!uri.startsWith(prefix())) {
        return false;
    }
    // For carddav:/work/dav/a.vcf the search starts at 9 and finds 13, giving work and /dav/a.vcf.
    const qsizetype slash = uri.indexOf(QLatin1Char('/'), prefix().size());
    if (slash < 0) {
        return false;
    }
    *account = uri.mid(prefix().size(), slash - prefix().size());
    *cardPath = uri.mid(slash);
    return CardDavAccount::isValidName(*account) && cardPath->size() > 1;
}
