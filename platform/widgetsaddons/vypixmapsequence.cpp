/*
 * Builds the frame list behind an animation value. A strip is cut into cells, while a name is
 * tried as a theme strip, then as a theme icon turned in steps, and finally becomes painted dots.
 * All of this happens in the constructors; the remaining methods only read the result. Copies can
 * therefore share one private object without ever detaching, and a new method that modifies frames
 * would change every copy.
 */
#include "vypixmapsequence.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QList>
#include <QPainter>
#include <QPalette>
#include <QSharedData>
#include <QStringList>
#include <QtMath>

class VyPixmapSequencePrivate : public QSharedData
{
public:
    QList<QPixmap> frames;
    // In logical pixels, and left invalid when the constructor produced no frames.
    QSize frameSize;
};

namespace
{
// Steps of a turned icon or drawn spinner: one full turn.
constexpr int SpinnerSteps = 8;

// Cuts the strip row by row. The emptiness check also keeps zero or negative sizes out of the
// divisions below.
QList<QPixmap> framesOfStrip(const QPixmap &strip, const QSize &frameSize)
{
    QList<QPixmap> frames;
    if (strip.isNull() || frameSize.isEmpty()) {
        return frames;
    }
    const qreal ratio = strip.devicePixelRatio();
    // Cell arithmetic is in device pixels: at ratio 2, a 16x16 frame covers 32x32, so a strip 64
    // wide and 32 high yields two columns and one row. Integer division drops an incomplete cell
    // at the right or bottom edge.
    const QSize physical = (QSizeF(frameSize) * ratio).toSize();
    const int columns = strip.width() / physical.width();
    const int rows = strip.height() / physical.height();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QPixmap frame = strip.copy(c * physical.width(), r * physical.height(), physical.width(), physical.height());
            frame.setDevicePixelRatio(ratio);
            frames << frame;
        }
    }
    return frames;
}

/// An animation strip the icon theme ships under "animations", or a null pixmap.
QPixmap themeAnimationStrip(const QString &name, int size)
{
    QStringList themes {QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor")};
    // An unset theme name would otherwise produce a path with an empty directory component.
    themes.removeAll(QString());
    themes.removeDuplicates();
    const QString sizeDir = QStringLiteral("%1x%1").arg(size);
    const QStringList searchPaths = QIcon::themeSearchPaths();
    // The base path is the outer loop, so a strip in an earlier path wins even if a later path has
    // one for a preferred theme.
    for (const QString &base : searchPaths) {
        for (const QString &theme : std::as_const(themes)) {
            const QString dir = base + QLatin1Char('/') + theme + QLatin1Char('/');
            for (const QString &candidate :
                 {dir + sizeDir + QStringLiteral("/animations/") + name + QStringLiteral(".png"),
                  dir + QStringLiteral("animations/") + sizeDir + QLatin1Char('/') + name + QStringLiteral(".png")}) {
                if (!QFileInfo(candidate).isFile()) {
                    continue;
                }
                const QPixmap strip(candidate);
                // A strip holds more than one whole frame of the size asked for.
                if (!strip.isNull() && strip.width() % size == 0 && strip.height() % size == 0
                    && strip.width() * strip.height() > size * size) {
                    return strip;
                }
            }
        }
    }
    return QPixmap();
}

// Each frame has the image's pixel ratio, so painting is in logical coordinates while the pixmap
// keeps full resolution.
QList<QPixmap> turnedFrames(const QPixmap &image, int size)
{
    QList<QPixmap> frames;
    const qreal ratio = image.devicePixelRatio();
    for (int i = 0; i < SpinnerSteps; ++i) {
        QPixmap frame(QSize(size, size) * ratio);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        // Moving the origin to the centre and back makes the turn pivot there; step 1 of 8 turns
        // by 45 degrees.
        p.translate(size / 2.0, size / 2.0);
        p.rotate(360.0 * i / SpinnerSteps);
        p.translate(-size / 2.0, -size / 2.0);
        const QSizeF logical = image.deviceIndependentSize();
        p.drawPixmap(QPointF((size - logical.width()) / 2, (size - logical.height()) / 2), image);
        // Painting has to finish before the pixmap is shared with the list.
        p.end();
        frames << frame;
    }
    return frames;
}

/// A plain spinner: dots around a circle, the brightest one moving on each frame.
QList<QPixmap> drawnSpinner(int size)
{
    QList<QPixmap> frames;
    // The colour is fixed when the frames are made, so a later palette change does not reach an
    // existing sequence.
    const QColor colour = QGuiApplication::palette().color(QPalette::WindowText);
    const qreal radius = size * 0.36;
    const qreal dot = qMax<qreal>(1.5, size * 0.09);
    for (int i = 0; i < SpinnerSteps; ++i) {
        QPixmap frame(size, size);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int k = 0; k < SpinnerSteps; ++k) {
            // The dot at step i is the head; those behind it fade out.
            const int age = (i - k + SpinnerSteps) % SpinnerSteps;
            QColor c = colour;
            c.setAlphaF(1.0 - 0.8 * age / (SpinnerSteps - 1));
            p.setBrush(c);
            // The quarter turn subtracted puts dot 0 at the top; as y grows downwards, higher
            // numbers run clockwise.
            const qreal angle = 2 * M_PI * k / SpinnerSteps - M_PI / 2;
            p.drawEllipse(QPointF(size / 2.0 + radius * qCos(angle), size / 2.0 + radius * qSin(angle)), dot, dot);
        }
        p.end();
        frames << frame;
    }
    return frames;
}
}

VyPixmapSequence::VyPixmapSequence()
    : d(new VyPixmapSequencePrivate)
{
}

VyPixmapSequence::VyPixmapSequence(const QPixmap &strip, const QSize &frameSize)
    : d(new VyPixmapSequencePrivate)
{
    d->frames = framesOfStrip(strip, frameSize);
    if (!d->frames.isEmpty()) {
        d->frameSize = frameSize;
    }
}

VyPixmapSequence::VyPixmapSequence(const QString &animationName, int size)
    : d(new VyPixmapSequencePrivate)
{
    // A size of zero or less leaves the sequence empty, whatever the name, and protects the modulo
    // checks in the strip search.
    if (size <= 0) {
        return;
    }
    d->frameSize = QSize(size, size);
    if (!animationName.isEmpty()) {
        const QPixmap strip = themeAnimationStrip(animationName, size);
        if (!strip.isNull()) {
            d->frames = framesOfStrip(strip, d->frameSize);
            return;
        }
        for (const QString &name : {animationName, animationName + QStringLiteral("-symbolic")}) {
            if (QIcon::hasThemeIcon(name)) {
                const QPixmap image = QIcon::fromTheme(name).pixmap(d->frameSize);
                // A null image falls through to the next name, and after both names to the drawn
                // spinner.
                if (!image.isNull()) {
                    d->frames = turnedFrames(image, size);
                    return;
                }
            }
        }
    }
    d->frames = drawnSpinner(size);
}

VyPixmapSequence::VyPixmapSequence(const VyPixmapSequence &other) = default;
VyPixmapSequence &VyPixmapSequence::operator=(const VyPixmapSequence &other) = default;
VyPixmapSequence::~VyPixmapSequence() = default;

bool VyPixmapSequence::isValid() const
{
    return !d->frames.isEmpty();
}

bool VyPixmapSequence::isEmpty() const
{
    return d->frames.isEmpty();
}

int VyPixmapSequence::frameCount() const
{
    return d->frames.size();
}

QSize VyPixmapSequence::frameSize() const
{
    return d->frameSize;
}

QPixmap VyPixmapSequence::frameAt(int index) const
{
    return index >= 0 && index < d->frames.size() ? d->frames.at(index) : QPixmap();
}
