/*
 * Prepares the process environment before the window is built: one function redirects the data
 * location, the other makes sure themed icons can be found. The first reports trouble through its
 * return value and message; the second fails silently and leaves the theme as it was.
 */
#include "appsetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

bool useDataDirectory(const QString &dataDir, QString *error)
{
    const QFileInfo info(dataDir);
    if (info.exists() && !info.isDir()) {
        *error = QStringLiteral("--data-dir %1 is not a directory").arg(dataDir);
        return false;
    }
    if (!QDir().mkpath(info.absoluteFilePath())) {
        *error = QStringLiteral("cannot create %1").arg(dataDir);
        return false;
    }
    // Absolute because the XDG specification has relative paths ignored.
    qputenv("XDG_DATA_HOME", QFile::encodeName(info.absoluteFilePath()));
    return true;
}

void ensureIconTheme()
{
    // Platforms without a desktop theme (offscreen, bare X11) look only in
    // Qt's resources; the system's themes live in the XDG data directories.
    QStringList searchPaths = QIcon::themeSearchPaths();
    QStringList dataDirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dataDirs.isEmpty()) {
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    }
    for (const QString &dir : std::as_const(dataDirs)) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!searchPaths.contains(icons) && QFileInfo(icons).isDir()) {
            searchPaths << icons;
        }
    }
    QIcon::setThemeSearchPaths(searchPaths);

    const QString theme = QIcon::themeName();
    // hicolor is only the fallback theme, so it counts as no theme.
    if (!theme.isEmpty() && theme != QLatin1String("hicolor")) {
        return;
    }
    const QStringList candidates {QStringLiteral("breeze"), QStringLiteral("Adwaita")};
    // The order is a preference: breeze in the last search path still wins over Adwaita in the
    // first. The index.theme file is what marks a directory as a theme.
    for (const QString &candidate : candidates) {
        for (const QString &base : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(base + QLatin1Char('/') + candidate + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(candidate);
                return;
            }
        }
    }
}
