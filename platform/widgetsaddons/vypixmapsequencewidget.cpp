/*
 * Steps through a sequence with a timer that advances the frame index and requests a repaint.
 * Showing the widget or setting a new sequence starts the timer if there are at least two frames,
 * and hiding it stops the timer. The index survives hiding, so the animation resumes where it
 * paused.
 */
#include "vypixmapsequencewidget.h"

#include <QPainter>
#include <QTimer>

class VyPixmapSequenceWidgetPrivate
{
public:
    VyPixmapSequence sequence;
    QTimer timer;
    int frame = 0;
};

VyPixmapSequenceWidget::VyPixmapSequenceWidget(QWidget *parent)
    : VyPixmapSequenceWidget(VyPixmapSequence(), parent)
{
}

VyPixmapSequenceWidget::VyPixmapSequenceWidget(const VyPixmapSequence &sequence, QWidget *parent)
    : QWidget(parent)
    , d(new VyPixmapSequenceWidgetPrivate)
{
    d->sequence = sequence;
    d->timer.setInterval(200);
    connect(&d->timer, &QTimer::timeout, this, [this] {
        const int count = d->sequence.frameCount();
        // Wraps at the end: with 8 frames, 7 is followed by 0. An empty sequence stays at 0,
        // avoiding a modulo by zero.
        d->frame = count > 0 ? (d->frame + 1) % count : 0;
        update();
    });
}

VyPixmapSequenceWidget::~VyPixmapSequenceWidget() = default;

VyPixmapSequence VyPixmapSequenceWidget::sequence() const
{
    return d->sequence;
}

void VyPixmapSequenceWidget::setSequence(const VyPixmapSequence &sequence)
{
    d->sequence = sequence;
    d->frame = 0;
    // A hidden widget waits for its show event to start the timer.
    if (isVisible() && sequence.frameCount() > 1) {
        d->timer.start();
    } else {
        d->timer.stop();
    }
    updateGeometry();
    update();
}

int VyPixmapSequenceWidget::interval() const
{
    return d->timer.interval();
}

void VyPixmapSequenceWidget::setInterval(int msecs)
{
    // A zero interval would make the timer fire on every pass of the event loop.
    d->timer.setInterval(qMax(1, msecs));
}

int VyPixmapSequenceWidget::currentFrame() const
{
    return d->frame;
}

bool VyPixmapSequenceWidget::isAnimating() const
{
    return d->timer.isActive();
}

QSize VyPixmapSequenceWidget::sizeHint() const
{
    const QSize size = d->sequence.frameSize();
    return size.isValid() ? size : QSize(22, 22);
}

void VyPixmapSequenceWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    const QPixmap frame = d->sequence.frameAt(d->frame);
    if (frame.isNull()) {
        return;
    }
    QPainter p(this);
    const QSize size = frame.deviceIndependentSize().toSize();
    // Centred in logical pixels; a frame larger than the widget is cropped on both sides.
    p.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, frame);
}

void VyPixmapSequenceWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (d->sequence.frameCount() > 1) {
        d->timer.start();
    }
}

void VyPixmapSequenceWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    d->timer.stop();
}
