#ifndef SOREVAN_VYPIXMAPSEQUENCE_H
#define SOREVAN_VYPIXMAPSEQUENCE_H

#include "lx6widgetsaddons_export.h"

#include <QExplicitlySharedDataPointer>
#include <QPixmap>
#include <QSize>
#include <QString>

class VyPixmapSequencePrivate;

/**
 * The frames of an animation, all of one size; an implicitly shared value.
 *
 * Built from a pixmap strip (frames side by side or one below the other, read
 * row by row) or from a named animation of the icon theme. For a name the
 * theme's animation strip is used when it ships one ("animations/<name>.png"
 * in the theme's directory of that size); otherwise the theme's icon of that
 * name (or its "-symbolic" variant) turned step by step; and when the theme
 * has neither, a plain drawn spinner, so the sequence is never empty.
 */
class LX6WIDGETSADDONS_EXPORT VyPixmapSequence
{
public:
    /// An empty sequence.
    VyPixmapSequence();
    /// The frames of @p strip, each @p frameSize; empty when the strip holds no whole frame.
    VyPixmapSequence(const QPixmap &strip, const QSize &frameSize);
    /// The named animation of the icon theme with square frames of @p size pixels.
    VyPixmapSequence(const QString &animationName, int size);
    VyPixmapSequence(const VyPixmapSequence &other);
    VyPixmapSequence &operator=(const VyPixmapSequence &other);
    ~VyPixmapSequence();

    /// True when the sequence has at least one frame.
    bool isValid() const;
    bool isEmpty() const;
    int frameCount() const;
    QSize frameSize() const;
    /// Frame @p index, or a null pixmap outside 0 .. frameCount() - 1.
    QPixmap frameAt(int index) const;

private:
    QExplicitlySharedDataPointer<VyPixmapSequencePrivate> d;
};

#endif
