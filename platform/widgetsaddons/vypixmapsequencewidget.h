#ifndef SOREVAN_VYPIXMAPSEQUENCEWIDGET_H
#define SOREVAN_VYPIXMAPSEQUENCEWIDGET_H

#include "lx6widgetsaddons_export.h"
#include "vypixmapsequence.h"

#include <QWidget>

#include <memory>

class VyPixmapSequenceWidgetPrivate;

/**
 * Shows the frames of a pixmap sequence in turn, one every interval, while
 * it is visible. Its timer runs only while the widget is shown, so a hidden
 * busy indicator costs nothing.
 */
class LX6WIDGETSADDONS_EXPORT VyPixmapSequenceWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int interval READ interval WRITE setInterval)
public:
    explicit VyPixmapSequenceWidget(QWidget *parent = nullptr);
    explicit VyPixmapSequenceWidget(const VyPixmapSequence &sequence, QWidget *parent = nullptr);
    ~VyPixmapSequenceWidget() override;

    VyPixmapSequence sequence() const;
    /// Shows @p sequence from its first frame.
    void setSequence(const VyPixmapSequence &sequence);

    /// Milliseconds between two frames; 200 by default.
    int interval() const;
    void setInterval(int msecs);

    /// The frame shown now.
    int currentFrame() const;
    /// True while the frames are being stepped through.
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<VyPixmapSequenceWidgetPrivate> const d;
};

#endif
