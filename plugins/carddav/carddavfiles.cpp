/*
 * Creates directories and reads and writes files for the CardDAV source, restricting what it makes
 * to the owner and reporting failures through a bool and an error text.
 */
#include "carddavfiles.h"

#include <vyfileutils.h>

#include <QDir>
#include <QFile>

bool CardDavFiles::makePrivateDirectory(const QString &path, QString *error)
{
    if (!QDir().mkpath(path)) {
        *error = QStringLiteral("could not create the directory %1").arg(path);
        return false;
    }
    // Also done for a directory that existed before, since mkpath() succeeds on it without
    // changing its mode.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        *error = QStringLiteral("could not make the directory %1 private").arg(path);
        return false;
    }
    return true;
}

bool CardDavFiles::writePrivateFile(const QString &path, const QByteArray &data, QString *error, bool sync)
{
    if (!VyFileUtils::replaceFile(path, data, error, sync ? VyFileUtils::SyncToDisk : VyFileUtils::NoSync)) {
        return false;
    }
    // The directory is private already; the file is made so too, should it ever be copied out.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("could not make %1 private").arg(path);
        return false;
    }
    return true;
}

bool CardDavFiles::readFile(const QString &path, QByteArray *data, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("could not read %1: %2").arg(path, file.errorString());
        return false;
    }
    *data = file.readAll();
    // readAll() returns what it got when a read fails midway, so only the file's error state tells
    // a whole file from a cut one.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("could not read %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
