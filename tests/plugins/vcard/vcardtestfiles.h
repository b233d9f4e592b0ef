#ifndef SOREVAN_TEST_VCARDTESTFILES_H
#define SOREVAN_TEST_VCARDTESTFILES_H

// Writing cards into a test's contacts directory.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace VCardTestFiles
{
/// A version 3.0 card of the given properties (each line ending in CRLF).
inline QByteArray card(const QByteArray &body)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

/// Writes @p data to @p path, making its directories; false when any step fails.
inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(data) == data.size();
}
}

#endif
