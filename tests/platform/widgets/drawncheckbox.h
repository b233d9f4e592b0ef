#ifndef SOREVAN_TEST_DRAWNCHECKBOX_H
#define SOREVAN_TEST_DRAWNCHECKBOX_H

#include <QAbstractItemView>
#include <QImage>
#include <QStandardItem>
#include <QTest>

namespace TestSupport
{
/**
 * Where the check box of @p item is drawn in @p view's viewport: the pixels
 * that change when only its check state changes, as a person would find it
 * on the screen. Empty when nothing changes.
 */
inline QRect drawnCheckBox(QAbstractItemView &view, QStandardItem *item)
{
    const auto grab = [&view] {
        // Let the view lay its rows out and place the extenders first.
        QTest::qWait(20);
        view.viewport()->repaint();
        return view.viewport()->grab().toImage();
    };
    const Qt::CheckState state = item->checkState();
    const QImage before = grab();
    item->setCheckState(state == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    const QImage after = grab();
    item->setCheckState(state);
    QRect changed;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                changed |= QRect(QPoint(x, y) / before.devicePixelRatio(), QSize(1, 1));
            }
        }
    }
    return changed;
}
}

#endif
