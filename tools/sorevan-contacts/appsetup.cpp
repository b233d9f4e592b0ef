/*
 * Prepares the process before its first window: where contact data lives, which icon theme is used
 * and which icon the application shows. The data directory is handed on through the environment,
 * so that step has to come before the first question for a data location. The theme step widens
 * Qt's icon search paths and then names a theme if needed; the icon lookup asks that theme first
 * and paints its own picture when it finds nothing, so it belongs after the theme step.
 */
#include "appsetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

bool useDataDirectory(const QString &dataDir, QString *error)
{
    const QFileInfo info(dataDir);
    // A path that does not exist yet passes here and is created below; an existing plain file is
    // turned down.
    if (info.exists() && !info.isDir()) {
        *error = QStringLiteral("--data-dir %1 is not a directory").arg(dataDir);
        return false;
    }
    // mkpath also succeeds when the directory is there already, so a second start with the same
    // directory works.
    if (!QDir().mkpath(info.absoluteFilePath())) {
        *error = QStringLiteral("cannot create %1").arg(dataDir);
        return false;
    }
    // The variable gets the absolute path, because the XDG rules ignore relative ones and a later
    // change of the working directory must not move the data.
    qputenv("XDG_DATA_HOME", QFile::encodeName(info.absoluteFilePath()));
    return true;
}

void ensureIconTheme()
{
    // Platforms without a desktop theme (offscreen, bare X11) look only in
    // Qt's resources; the system's themes live in the XDG data directories.
    QStringList searchPaths = QIcon::themeSearchPaths();
    QStringList dataDirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // An unset or empty XDG_DATA_DIRS means these two directories by the XDG rules.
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
    // hicolor is the bare fallback theme, so having just that counts as having no theme.
    if (!theme.isEmpty() && theme != QLatin1String("hicolor")) {
        return;
    }
    const QStringList candidates {QStringLiteral("breeze"), QStringLiteral("Adwaita")};
    // The outer loop runs over the themes, so breeze in the last search path still wins over
    // Adwaita in the first. With neither installed the theme name stays as it was.
    for (const QString &candidate : candidates) {
        for (const QString &base : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(base + QLatin1Char('/') + candidate + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(candidate);
                return;
            }
        }
    }
}

QIcon applicationIcon()
{
    for (const char *name : {"sorevan-contacts", "x-office-address-book", "contact-new"}) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull()) {
            return icon;
        }
    }
    // Without an icon theme (a bare session): a card with a person on it,
    // drawn for the sizes window decorations and task bars ask for.
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes are fractions of the size: at 16 pixels the card starts at 0.96 and is 14.08
        // wide, at 128 it starts at 7.68 and is 112.64 wide.
        const qreal s = size;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x35, 0x84, 0xe4));
        p.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.16, s * 0.16);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(s * 0.36, s * 0.2, s * 0.28, s * 0.28));
        QPainterPath body;
        body.addRoundedRect(QRectF(s * 0.22, s * 0.54, s * 0.56, s * 0.3), s * 0.14, s * 0.14);
        p.drawPath(body);
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
