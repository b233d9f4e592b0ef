/*
 * Finds a name that is free in a local directory, without creating or reserving it. The directory
 * is listed once into a case-folded set, and a candidate missing from that set is also looked up
 * on disk. If the wanted name is taken, the helpers cut it into base, number and extension, and a
 * loop rejoins them with a rising number.
 */
#include "vyfileutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(LX_COREADDONS_FILEUTILS, "lx.coreaddons.fileutils", QtInfoMsg)

namespace
{
// Splits "name.ext" into stem and extension (with its dot); see suggestName().
void splitExtension(const QString &name, QString *stem, QString *extension)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // lastIndexOf() gives -1 when there is no dot, so the first test covers both "README" and
    // ".bashrc".
    if (dot <= 0 || dot == name.size() - 1 || name.indexOf(QLatin1Char(' '), dot) >= 0) {
        *stem = name;
        extension->clear();
        return;
    }
    int start = dot;
    static const QLatin1String tar(".tar");
    // Strictly greater, so the stem is never empty: "a.tar.gz" (dot at 5) splits at 1, but
    // ".tar.gz" (dot at 4) gives ".tar" and ".gz".
    if (dot > tar.size() && name.mid(dot - tar.size(), tar.size()).compare(tar, Qt::CaseInsensitive) == 0) {
        start = dot - tar.size();
    }
    *stem = name.left(start);
    *extension = name.mid(start);
}

// "contact 4" -> ("contact", 4); "contact" -> ("contact", 0).
void splitNumber(const QString &stem, QString *base, qulonglong *number)
{
    const int space = stem.lastIndexOf(QLatin1Char(' '));
    if (space > 0 && space < stem.size() - 1) {
        bool ok = false;
        const QStringView digits = QStringView(stem).mid(space + 1);
        // toULongLong() alone would also accept a sign, as in "contact +4".
        const bool allDigits = std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c.isDigit();
        });
        const qulonglong n = allDigits ? digits.toULongLong(&ok) : 0;
        // The bound keeps number + 1 from wrapping; a larger number stays part of the base.
        // Leading zeros are lost: "contact 007" continues as "contact 8".
        if (ok && n < (qulonglong(1) << 62)) {
            *base = stem.left(space);
            *number = n;
            return;
        }
    }
    *base = stem;
    *number = 0;
}
} // namespace

QString VyFileUtils::suggestName(const QUrl &baseURL, const QString &oldName)
{
    if (!baseURL.isLocalFile()) {
        qCWarning(LX_COREADDONS_FILEUTILS) << "suggestName: not a local directory:" << baseURL;
        return QString();
    }
    if (oldName.isEmpty() || oldName.contains(QLatin1Char('/')) || oldName == QLatin1String(".") || oldName == QLatin1String("..")) {
        qCWarning(LX_COREADDONS_FILEUTILS) << "suggestName: not a file name:" << oldName;
        return QString();
    }
    const QDir dir(baseURL.toLocalFile());

    // One listing instead of one lookup per candidate keeps a directory full
    // of "contact N.vcard" files linear.
    QSet<QString> taken;
    // System makes the listing include dangling links.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        taken.insert(QFileInfo(it.next()).fileName().toCaseFolded());
    }
    // The listing can miss entries (an unreadable directory); the final check
    // asks the file system itself.
    auto isFree = [&](const QString &name) {
        if (taken.contains(name.toCaseFolded())) {
            return false;
        }
        const QFileInfo info(dir.filePath(name));
        // exists() follows links, so a dangling one needs the second test.
        return !info.exists() && !info.isSymLink();
    };

    if (isFree(oldName)) {
        return oldName;
    }
    QString stem;
    QString extension;
    splitExtension(oldName, &stem, &extension);
    QString base;
    qulonglong number = 0;
    splitNumber(stem, &base, &number);
    // Lower gaps are not filled: a taken "contact 4.vcard" tries 5 even if 1 is free.
    for (qulonglong n = number + 1;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n) + extension;
        if (isFree(candidate)) {
            return candidate;
        }
    }
}
