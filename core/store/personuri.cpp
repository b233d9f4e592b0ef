#include "personuri.h"

namespace
{
const QLatin1String prefix("sorevan://");
}

bool Sorevan::isPersonUri(const QString &uri)
{
    return uri.startsWith(prefix);
}

qint64 Sorevan::personIdOf(const QString &uri)
{
    if (!isPersonUri(uri)) {
        return 0;
    }
    const QStringView id = QStringView(uri).mid(prefix.size());
    // Nineteen digits hold every positive 64-bit value; the conversion below
    // rejects the nineteen-digit ones above the largest.
    if (id.isEmpty() || id.size() > 19 || id.front() == QLatin1Char('0')) {
        return 0;
    }
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return 0;
        }
    }
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

QString Sorevan::personUriOf(qint64 personId)
{
    return personId > 0 ? prefix + QString::number(personId) : QString();
}
