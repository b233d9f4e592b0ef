#ifndef SOREVAN_AVATARIMAGEPROVIDER_H
#define SOREVAN_AVATARIMAGEPROVIDER_H

#include <QQuickImageProvider>

/**
 * Serves person photos under "image://sorevan-avatar/": the id is the Base64
 * text of a person URI, "#" and a number that only defeats QML's image cache.
 *
 * Every request looks the person up afresh and answers its picture scaled to
 * exactly the requested size, or a null pixmap when there is no picture:
 * unlike the persons model there is no placeholder, so QML can show its own.
 */
class AvatarImageProvider : public QQuickImageProvider
{
public:
    AvatarImageProvider();

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};

#endif
