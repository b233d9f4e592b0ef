#ifndef SOREVAN_AVATARIMAGEURI_H
#define SOREVAN_AVATARIMAGEURI_H

#include <QRandomGenerator>
#include <QString>

namespace AvatarImageUri
{
/**
 * The image source under which the avatar provider serves @p personUri's
 * photo, in the persons model's form. The random suffix differs on every
 * call, so QML's image cache never answers for a changed person.
 */
inline QString forPerson(const QString &personUri)
{
    return QLatin1String("image://sorevan-avatar/") + QString::fromLatin1(personUri.toUtf8().toBase64()) + QLatin1Char('#')
        + QString::number(QRandomGenerator::system()->generate());
}
}

#endif
