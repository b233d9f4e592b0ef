#ifndef SOREVAN_TRASHEDCARD_H
#define SOREVAN_TRASHEDCARD_H

#include "lx6people_export.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace Sorevan
{
/// A deleted card that the trash keeps, for undo to put back.
struct LX6PEOPLE_EXPORT TrashedCard
{
    /// The contact URI it had, and has again when it is put back.
    QString contactUri;
    /// Where it was kept: a file's path.
    QString location;
    /// Its name (FN) when it was deleted.
    QString name;
    /// The person it belonged to then, and that person's other contacts.
    QString personUri;
    QStringList mergedWith;
    /// When it was deleted, and when the trash lets go of it.
    QDateTime deleted;
    QDateTime expires;
};
}

Q_DECLARE_METATYPE(Sorevan::TrashedCard)

#endif
