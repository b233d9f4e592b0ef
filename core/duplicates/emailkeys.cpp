/*
 * Turns a written e-mail address into a key for comparison and tells whether a key names a shared
 * mailbox. normalized() strips the wrapping around the address before folding its case, and
 * returns an empty string when no usable address remains. isRoleAddress() expects that result,
 * because its word lists are lower case and matched exactly.
 */
#include "emailkeys_p.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

using namespace Sorevan;

QString EmailKeys::normalized(const QString &address)
{
    QString text = address.trimmed();
    // "Hans Müller <hans@example.org>"
    const int open = text.lastIndexOf(u'<');
    if (open >= 0) {
        const int close = text.indexOf(u'>', open);
        text = text.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
    }
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        text = text.mid(7);
    }
    const int at = text.lastIndexOf(u'@');
    // Both sides of the last @ must be non-empty: text without @ (-1), "@example.org" (0) and
    // "hans@" all give an empty key.
    if (at <= 0 || at == text.size() - 1) {
        return {};
    }
    // Local parts are case-sensitive on paper and case-insensitive at every
    // provider people use; domains are case-insensitive.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x80;
    });
    // ASCII is in NFC already, and folding it is lowering.
    return ascii ? std::move(text).toLower() : text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool EmailKeys::isRoleAddress(const QString &normalizedAddress)
{
    static const QSet<QString> roles = {
        QStringLiteral("info"),        QStringLiteral("admin"),      QStringLiteral("administrator"), QStringLiteral("office"),
        QStringLiteral("contact"),     QStringLiteral("kontakt"),    QStringLiteral("sales"),         QStringLiteral("support"),
        QStringLiteral("help"),        QStringLiteral("team"),       QStringLiteral("hello"),         QStringLiteral("mail"),
        QStringLiteral("post"),        QStringLiteral("noreply"),    QStringLiteral("no-reply"),      QStringLiteral("webmaster"),
        QStringLiteral("postmaster"),  QStringLiteral("hostmaster"), QStringLiteral("abuse"),         QStringLiteral("service"),
        QStringLiteral("billing"),     QStringLiteral("invoice"),    QStringLiteral("accounts"),      QStringLiteral("hr"),
        QStringLiteral("jobs"),        QStringLiteral("careers"),    QStringLiteral("press"),         QStringLiteral("media"),
        QStringLiteral("marketing"),   QStringLiteral("family"),     QStringLiteral("familie"),       QStringLiteral("famille"),
        QStringLiteral("home"),        QStringLiteral("reception"),  QStringLiteral("empfang"),       QStringLiteral("buero"),
        QStringLiteral("büro"),        QStringLiteral("bureau"),     QStringLiteral("biuro"),         QStringLiteral("secretariat"),
        QStringLiteral("sekretariat"), QStringLiteral("orders"),     QStringLiteral("shop"),          QStringLiteral("kundenservice"),
    };
    const int at = normalizedAddress.lastIndexOf(u'@');
    QString local = normalizedAddress.left(at);
    // "info+newsletter@" is still info@.
    const int plus = local.indexOf(u'+');
    // A leading plus is kept, as cutting there would leave an empty local part.
    if (plus > 0) {
        local.truncate(plus);
    }
    // This list matches the whole local part only, so "info.berlin" is not a role address.
    if (roles.contains(local)) {
        return true;
    }
    // "mueller.family@", "familie-weber@": a household's address.
    static const QSet<QString> households = {
        QStringLiteral("family"),   QStringLiteral("familie"), QStringLiteral("famille"),   QStringLiteral("familia"),
        QStringLiteral("famiglia"), QStringLiteral("rodzina"), QStringLiteral("household"), QStringLiteral("haushalt"),
    };
    qsizetype start = 0;
    // Runs one step past the last character so that the end closes the final word. In
    // "mueller.family" the dot at 7 sets start to 8, and i = 14 then tests "family". Whole words
    // are compared, so "familyman" does not match.
    for (qsizetype i = 0; i <= local.size(); ++i) {
        if (i == local.size() || local.at(i) == u'.' || local.at(i) == u'_' || local.at(i) == u'-') {
            if (i > start && households.contains(local.mid(start, i - start))) {
                return true;
            }
            start = i + 1;
        }
    }
    return false;
}
