/*
 * Checks how a delegate places widgets, the extenders, under the rows of a list or tree view,
 * keeps them with their items and disposes of them. Most tests show a real window, extend a row
 * through the delegate, change the model or the view, and then compare the extender's geometry
 * with the row's. Layout, and in places deletion, may wait for the event loop, so such results are
 * polled with the QTRY macros, while plain checks demand the result at once. The later tests look
 * at pixels instead: they find the check box or the indicator in a grabbed or painted image.
 */
#include "drawncheckbox.h"

#include <vyextendableitemdelegate.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace
{
// Added to the 20 pixels that fill() gives an item, this makes an extended row 70 high.
constexpr int ExtenderHeight = 50;

// Returns a widget without a parent; extendItem() takes it over, so callers don't delete it. The
// fixed height lets the geometry checks use exact numbers whatever the font.
QWidget *makeExtender(const QString &name)
{
    auto *label = new QLabel(name);
    label->setObjectName(name);
    label->setFixedHeight(ExtenderHeight);
    return label;
}

void fill(QStandardItemModel &model, int rows, const QString &prefix = QStringLiteral("item"))
{
    for (int i = 0; i < rows; ++i) {
        // Padded to two digits, as in "item 07", so that sorting by text gives the numeric order
        // for up to 100 rows.
        auto *item = new QStandardItem(QStringLiteral("%1 %2").arg(prefix).arg(i, 2, 10, QLatin1Char('0')));
        // A fixed hint keeps row heights independent of the font and style; underItsRow() relies
        // on the 20.
        item->setSizeHint(QSize(100, 20));
        model.appendRow(item);
    }
}

// Looks only among the direct children of the parent, without descending, and stops at the first
// hit. If there is none, value(0) yields an invalid index, where at(0) would assert.
QModelIndex find(const QAbstractItemModel &model, const QString &text, const QModelIndex &parent = {})
{
    const QModelIndexList hits = model.match(model.index(0, 0, parent), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    return hits.value(0);
}

/// The extender lies under its item's own part of the row, inside the row.
bool underItsRow(QAbstractItemView &view, VyExtendableItemDelegate &delegate, const QModelIndex &index)
{
    // Both rectangles are in viewport coordinates, because the extender is a child of the
    // viewport. For row 3 below three plain rows, the row starts at 60, is 70 high and ends at
    // 129, since QRect::bottom() is top + height - 1; the extender must then start at 60 + 70 - 50
    // = 80 and also end at 129.
    QWidget *extender = delegate.extender(index);
    const QRect row = view.visualRect(index);
    if (!extender || !extender->isVisible() || !row.isValid()) {
        return false;
    }
    const QRect geometry = extender->geometry();
    return geometry.bottom() == row.bottom() && geometry.height() == ExtenderHeight
        && geometry.top() == row.top() + row.height() - ExtenderHeight && row.height() == 20 + ExtenderHeight;
}

}

// Each test builds its own model, view and delegate, so none depends on another's state. The model
// is declared before the view and therefore outlives it. Tests that measure laid-out rows or click
// on them wait for the window to be exposed first, as geometry is not settled before that.
class ExtendableItemDelegateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extendAndContract()
    {
        QStandardItemModel model;
        fill(model, 10);
        QListView view;
        view.setModel(&model);
        auto *delegate = new VyExtendableItemDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QModelIndex index = model.index(3, 0);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        // Taken before anything is extended, as the baseline for both the grown and the restored
        // hint.
        const QSize before = delegate->sizeHint(option, index);
        QSignalSpy created(delegate, &VyExtendableItemDelegate::extenderCreated);
        QSignalSpy destroyed(delegate, &VyExtendableItemDelegate::extenderDestroyed);
        // A QPointer turns null when its widget is destroyed, so the test can watch the deletion
        // without touching freed memory.
        QPointer<QWidget> extender = makeExtender(QStringLiteral("three"));
        delegate->extendItem(extender, index);
        QCOMPARE(created.count(), 1);
        QVERIFY(delegate->isExtended(index));
        QVERIFY(!delegate->isExtended(model.index(2, 0)));
        QCOMPARE(delegate->extender(index), extender.data());
        // As a child of the viewport, the extender shares the coordinates of visualRect() and is
        // clipped to the visible area.
        QCOMPARE(extender->parentWidget(), view.viewport());
        QCOMPARE(delegate->sizeHint(option, index).height(), before.height() + ExtenderHeight);
        QVERIFY(underItsRow(view, *delegate, index));
        // The next row starts below the extender.
        QTRY_COMPARE(view.visualRect(model.index(4, 0)).top(), view.visualRect(index).bottom() + 1);

        // A second extender for the same row replaces the first.
        QPointer<QWidget> second = makeExtender(QStringLiteral("three again"));
        delegate->extendItem(second, index);
        // The signal has to come during the call, while the old widget itself may go later, hence
        // the polling below.
        QCOMPARE(destroyed.count(), 1);
        QTRY_VERIFY(extender.isNull());
        QCOMPARE(delegate->extenderCount(), 1);

        delegate->contractItem(index);
        QVERIFY(!delegate->isExtended(index));
        // One for the replaced extender and one for the contracted one.
        QCOMPARE(destroyed.count(), 2);
        QTRY_VERIFY(second.isNull());
        QCOMPARE(delegate->sizeHint(option, index), before);
        QTRY_COMPARE(view.visualRect(index).height(), 20);

        // Nothing to extend with, or nothing to extend.
        delegate->extendItem(nullptr, index);
        QPointer<QWidget> orphan = makeExtender(QStringLiteral("orphan"));
        delegate->extendItem(orphan, QModelIndex());
        // Even with an invalid index the delegate has taken the widget over, and it deletes it
        // before returning; otherwise the widget would leak.
        QVERIFY(orphan.isNull());
        QCOMPARE(delegate->extenderCount(), 0);
    }

    void followsRowsAboveBeingRemovedAndInserted()
    {
        QStandardItemModel model;
        fill(model, 20);
        QListView view;
        view.setModel(&model);
        auto *delegate = new VyExtendableItemDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(300, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        delegate->extendItem(makeExtender(QStringLiteral("ten")), model.index(10, 0));
        QVERIFY(underItsRow(view, *delegate, model.index(10, 0)));

        // Takes out rows 2, 3 and 4, so item 10 moves from row 10 to row 7.
        model.removeRows(2, 3);
        const QModelIndex moved = find(model, QStringLiteral("item 10"));
        QCOMPARE(moved.row(), 7);
        QVERIFY(delegate->isExtended(moved));
        // Row 10 now holds item 13. The extension must belong to the item, not to the row number
        // it once had.
        QVERIFY(!delegate->isExtended(model.index(10, 0)));
        QTRY_VERIFY(underItsRow(view, *delegate, moved));

        fill(model, 0);
        model.insertRow(0, new QStandardItem(QStringLiteral("new first")));
        model.item(0)->setSizeHint(QSize(100, 20));
        const QModelIndex again = find(model, QStringLiteral("item 10"));
        // One row inserted at the top shifts item 10 from 7 to 8, and its extender has to move
        // down with it.
        QCOMPARE(again.row(), 8);
        QTRY_VERIFY(underItsRow(view, *delegate, again));
    }

    void removedRowTakesItsExtender()
    {
        QStandardItemModel model;
        fill(model, 5);
        QTreeView view;
        view.setModel(&model);
        auto *child = new QStandardItem(QStringLiteral("child"));
        child->setSizeHint(QSize(100, 20));
        model.item(1)->appendRow(child);
        // A child's row has a rectangle only while its parent is expanded, and without one its
        // extender could not be placed.
        view.expandAll();
        auto *delegate = new VyExtendableItemDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QPointer<QWidget> own = makeExtender(QStringLiteral("own"));
        QPointer<QWidget> ofChild = makeExtender(QStringLiteral("child"));
        QPointer<QWidget> kept = makeExtender(QStringLiteral("kept"));
        delegate->extendItem(own, model.index(1, 0));
        delegate->extendItem(ofChild, child->index());
        delegate->extendItem(kept, model.index(3, 0));
        // Created after the three calls above, so that it counts only what the removal destroys.
        QSignalSpy destroyed(delegate, &VyExtendableItemDelegate::extenderDestroyed);

        // Removing row 1 takes its own extender and that of its child.
        model.removeRow(1);
        QCOMPARE(destroyed.count(), 2);
        QTRY_VERIFY(own.isNull() && ofChild.isNull());
        QVERIFY(!kept.isNull());
        QCOMPARE(delegate->extenderCount(), 1);
        // Row 3 has become row 2 and must still be extended.
        QVERIFY(delegate->isExtended(model.index(2, 0)));
        QTRY_VERIFY(underItsRow(view, *delegate, model.index(2, 0)));

        // A reset takes them all.
        model.clear();
        QTRY_VERIFY(kept.isNull());
        QCOMPARE(delegate->extenderCount(), 0);
    }

    void collapsedParentHidesChildExtender()
    {
        QStandardItemModel model;
        fill(model, 3);
        auto *child = new QStandardItem(QStringLiteral("child"));
        child->setSizeHint(QSize(100, 20));
        model.item(0)->appendRow(child);
        QTreeView view;
        view.setModel(&model);
        view.expandAll();
        auto *delegate = new VyExtendableItemDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        delegate->extendItem(makeExtender(QStringLiteral("child")), child->index());
        QTRY_VERIFY(underItsRow(view, *delegate, child->index()));
        view.collapse(model.index(0, 0));
        // Collapsing hides the extender but doesn't end the extension: extender() must still
        // return the widget, which is used here without a null check, and expanding the parent
        // shows it again.
        QTRY_VERIFY(!delegate->extender(child->index())->isVisible());
        view.expand(model.index(0, 0));
        QTRY_VERIFY(underItsRow(view, *delegate, child->index()));
    }

    void followsSortingThroughAProxy()
    {
        QStandardItemModel model;
        fill(model, 10);
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        QListView view;
        view.setModel(&proxy);
        auto *delegate = new VyExtendableItemDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(300, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The index comes from the proxy, since that is the model the view shows; a source index
        // would belong to another model.
        delegate->extendItem(makeExtender(QStringLiteral("two")), proxy.index(2, 0));
        proxy.sort(0, Qt::DescendingOrder);
        const QModelIndex sorted = find(proxy, QStringLiteral("item 02"));
        // Descending order puts item 09 at row 0, so item 02 lands at 9 - 2 = 7. A sort moves rows
        // without removing them, so the extender has to survive it.
        QCOMPARE(sorted.row(), 7);
        QVERIFY(delegate->isExtended(sorted));
        QTRY_VERIFY(underItsRow(view, *delegate, sorted));

        // Filtered out is removed: the extender goes with the row.
        QPointer<QWidget> extender = delegate->extender(sorted);
        proxy.setFilterFixedString(QStringLiteral("item 05"));
        QTRY_VERIFY(extender.isNull());
        QCOMPARE(delegate->extenderCount(), 0);
    }

    void followsScrollingAndResizing()
    {
        QStandardItemModel model;
        fill(model, 60);
        QListView view;
        view.setModel(&model);
        auto *delegate = new VyExtendableItemDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QModelIndex index = model.index(2, 0);
        delegate->extendItem(makeExtender(QStringLiteral("scrolled")), index);
        QTRY_VERIFY(underItsRow(view, *delegate, index));

        // The contents are 60 * 20 + 50 = 1250 pixels high in a view of about 200, so row 2 is
        // well out of sight at the end. Its extender must then be hidden, yet kept.
        view.scrollTo(model.index(59, 0));
        QTRY_VERIFY(!delegate->extender(index)->isVisible());
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() / 2);
        view.scrollTo(index, QAbstractItemView::PositionAtCenter);
        QTRY_VERIFY(underItsRow(view, *delegate, index));
        // A positive top means that the row starts inside the viewport instead of being cut off by
        // its upper edge.
        QVERIFY(view.visualRect(index).top() > 0);

        view.resize(500, 300);
        // QRect::right() is left + width - 1, so this value means flush with the viewport's right
        // edge. The extender must widen with the view.
        QTRY_COMPARE(delegate->extender(index)->geometry().right(), view.viewport()->width() - 1);
        QVERIFY(underItsRow(view, *delegate, index));
    }

    void ownershipEnds()
    {
        QStandardItemModel model;
        fill(model, 3);
        QPointer<QWidget> extender = makeExtender(QStringLiteral("owned"));
        {
            QListView view;
            view.setModel(&model);
            auto *delegate = new VyExtendableItemDelegate(&view);
            view.setItemDelegate(delegate);
            delegate->extendItem(extender, model.index(0, 0));
            // Deleting the delegate has to delete its extenders directly: the check that follows
            // gives the event loop no turn, so a deferred deletion would fail it.
            delete delegate;
            QVERIFY(extender.isNull());

            // The view going first takes the extender along; the delegate copes.
            auto *second = new VyExtendableItemDelegate(&view);
            view.setItemDelegate(second);
            extender = makeExtender(QStringLiteral("with view"));
            // The extender now hangs below the viewport and the delegate below the view, so
            // leaving this block destroys both through the view's destructor, and neither may be
            // deleted twice.
            second->extendItem(extender, model.index(1, 0));
        }
        QVERIFY(extender.isNull());

        // An extender deleted by someone else is forgotten.
        QListView view;
        view.setModel(&model);
        // Lives on the stack although it has a parent: being declared after the view, it is
        // destroyed first and removes itself from the view's children.
        VyExtendableItemDelegate delegate(&view);
        QWidget *gone = makeExtender(QStringLiteral("gone"));
        delegate.extendItem(gone, model.index(0, 0));
        delete gone;
        // Checked at once: the delegate must notice the deletion itself, without a contractItem()
        // call, or it would keep a dangling pointer.
        QVERIFY(!delegate.isExtended(model.index(0, 0)));
        QCOMPARE(delegate.extenderCount(), 0);
    }

    // A check box ticks with a click where it is drawn: beside the indicator,
    // and in the item's own part of an extended row.
    void checkBoxTicksWhereItIsDrawn_data()
    {
        // The indicator, the extender and the layout direction each can shift where the box is
        // drawn, and the area that takes clicks has to shift with it.
        QTest::addColumn<bool>("indicator");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("plain") << false << false << false;
        QTest::newRow("with indicator") << true << false << false;
        QTest::newRow("with indicator, extended") << true << true << false;
        QTest::newRow("right to left, extended") << true << true << true;
    }

    void checkBoxTicksWhereItIsDrawn()
    {
        QFETCH(bool, indicator);
        QFETCH(bool, extended);
        QFETCH(bool, rightToLeft);
        QStandardItemModel model;
        fill(model, 3);
        for (int row = 0; row < model.rowCount(); ++row) {
            model.item(row)->setCheckable(true);
            model.item(row)->setCheckState(Qt::Unchecked);
            // Set to false as well as true, so the plain case also covers a role that is present
            // but switched off.
            model.item(row)->setData(indicator, VyExtendableItemDelegate::ShowExtensionIndicatorRole);
        }
        QListView view;
        view.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        view.setModel(&model);
        auto *delegate = new VyExtendableItemDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStandardItem *item = model.item(1);
        if (extended) {
            delegate->extendItem(makeExtender(QStringLiteral("one")), item->index());
            // The box is located by its pixels, so the row must have reached its extended height
            // before they are grabbed.
            QTRY_VERIFY(underItsRow(view, *delegate, item->index()));
        }

        // The helper toggles the item and then restores its state, so the clicks below start from
        // an unticked box.
        const QRect box = TestSupport::drawnCheckBox(view, item);
        QVERIFY(!box.isEmpty());
        QVERIFY2(view.visualRect(item->index()).contains(box),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(view.visualRect(item->index()).x())
                                .arg(view.visualRect(item->index()).y())
                                .arg(view.visualRect(item->index()).width())
                                .arg(view.visualRect(item->index()).height())));
        // Two clicks at the same point: the first must tick the box and the second untick it,
        // which also rules out one click toggling twice.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(item->checkState(), Qt::Checked);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(item->checkState(), Qt::Unchecked);
        // A click on the item's text leaves the box alone.
        const QRect row = view.visualRect(item->index());
        // Same height as the box but in the middle of the row, so only the horizontal position can
        // tell the two clicks apart.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(row.center().x(), box.center().y()));
        QCOMPARE(item->checkState(), Qt::Unchecked);
        if (extended) {
            // Nor does a click on the extender under it.
            QTest::mouseClick(delegate->extender(item->index()), Qt::LeftButton, {}, QPoint(box.center().x(), 10));
            QCOMPARE(item->checkState(), Qt::Unchecked);
        }
    }

    // In a dark palette an unticked box still shows: its outline stands out
    // from the row's background.
    void uncheckedBoxVisibleInDarkPalette_data()
    {
        QTest::addColumn<QString>("styleName");
        QTest::addColumn<bool>("dark");
        QTest::newRow("Fusion, light") << "Fusion" << false;
        QTest::newRow("Fusion, dark") << "Fusion" << true;
    }

    void uncheckedBoxVisibleInDarkPalette()
    {
        QFETCH(QString, styleName);
        QFETCH(bool, dark);
        // A widget doesn't take ownership of a style set on it. Declared before the view, the
        // style outlives it.
        std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
        QVERIFY(style);
        // Starting from the style's own palette keeps both cases independent of the desktop's
        // colours.
        QPalette palette = style->standardPalette();
        if (dark) {
            // The colours of a common dark theme.
            palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
            palette.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
            palette.setColor(QPalette::Text, Qt::white);
            palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
            palette.setColor(QPalette::ButtonText, Qt::white);
            palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        }
        QStandardItemModel model;
        fill(model, 2);
        for (int row = 0; row < model.rowCount(); ++row) {
            model.item(row)->setCheckable(true);
            model.item(row)->setCheckState(Qt::Unchecked);
            model.item(row)->setData(true, VyExtendableItemDelegate::ShowExtensionIndicatorRole);
        }
        QListView view;
        view.setStyle(style.get());
        view.setPalette(palette);
        view.setModel(&model);
        view.setItemDelegate(new VyExtendableItemDelegate(&view));
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStandardItem *item = model.item(1);
        const QRect box = TestSupport::drawnCheckBox(view, item);
        QVERIFY(!box.isEmpty());
        // The helper has put the unticked state back, and this image has to show that state.
        view.viewport()->repaint();
        const QImage image = view.viewport()->grab().toImage();
        // For a grey the result is the channel value itself: the dark Base, 0x2a in each channel,
        // gives 42.
        const int background = qGray(palette.color(QPalette::Base).rgb());
        int strongest = 0;
        // The helper finds only pixels that change with the state, which may be no more than the
        // tick. The margin of 2 pixels takes in an outline that looks the same in both states.
        for (int y = box.top() - 2; y <= box.bottom() + 2; ++y) {
            for (int x = box.left() - 2; x <= box.right() + 2; ++x) {
                strongest = qMax(strongest, qAbs(qGray(image.pixel(x, y)) - background));
            }
        }
        // One pixel that stands out is enough. Against the dark background of 42 it needs a grey
        // of at least 102, as nothing can be 60 darker.
        QVERIFY2(strongest >= 60, qPrintable(QStringLiteral("the unticked box differs from its background by %1 of 255").arg(strongest)));
    }

    void indicator_data()
    {
        QTest::addColumn<bool>("withPixmaps");
        QTest::newRow("pixmaps") << true;
        QTest::newRow("drawn triangles") << false;
    }

    void indicator()
    {
        QFETCH(bool, withPixmaps);
        QStandardItemModel model;
        fill(model, 2);
        model.item(0)->setData(true, VyExtendableItemDelegate::ShowExtensionIndicatorRole);
        QListView view;
        view.setModel(&model);
        // Not set on the view, which is never shown here: the test calls sizeHint() and paint()
        // itself, so only the delegate's own drawing ends up in the images.
        VyExtendableItemDelegate delegate(&view);
        QPixmap extend(16, 16), contract(16, 16);
        // Solid colours, so that a single pixel tells which of the two pixmaps was drawn.
        extend.fill(Qt::red);
        contract.fill(Qt::blue);
        if (withPixmaps) {
            delegate.setExtendPixmap(extend);
            delegate.setContractPixmap(contract);
            // Equal cache keys mean the same pixmap contents, without comparing pixels.
            QCOMPARE(delegate.extendPixmap().cacheKey(), extend.cacheKey());
        }

        QStyleOptionViewItem option;
        option.initFrom(&view);
        // The indicator makes room for itself in front of the item only.
        QVERIFY(delegate.sizeHint(option, model.index(0, 0)).width() > delegate.sizeHint(option, model.index(1, 0)).width());

        // Paints one row onto a white canvas of its own, so every pixel that isn't white was drawn
        // by the delegate. The height must match the row's state: 20 contracted, 70 extended.
        auto paint = [&](const QModelIndex &index, int height) {
            QImage image(200, height, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem o;
            o.initFrom(&view);
            // initFrom() takes over palette, font and direction but leaves this field unset, and
            // it is how a delegate reaches the view and its style.
            o.widget = &view;
            o.rect = QRect(0, 0, 200, height);
            delegate.paint(&painter, o, index);
            return image;
        };
        // Collects each colour other than opaque white once; an empty list means nothing was drawn
        // in the rectangle.
        auto inkIn = [](const QImage &image, const QRect &rect) {
            QList<QRgb> colours;
            for (int x = rect.left(); x <= rect.right(); ++x) {
                for (int y = rect.top(); y <= rect.bottom(); ++y) {
                    if (image.pixel(x, y) != qRgb(255, 255, 255) && !colours.contains(image.pixel(x, y))) {
                        colours << image.pixel(x, y);
                    }
                }
            }
            return colours;
        };
        // As wide as the pixmaps and as high as the item's own part of the row, so it leaves out
        // the extender's part when the row is extended.
        const QRect indicatorArea(0, 0, 16, 20);
        const QImage contracted = paint(model.index(0, 0), 20);
        QVERIFY(!inkIn(contracted, indicatorArea).isEmpty());
        if (withPixmaps) {
            // A contracted row shows the extend pixmap, the red one: the indicator offers what can
            // be done next, not the current state.
            QVERIFY(inkIn(contracted, indicatorArea).contains(qRgb(255, 0, 0)));
        }

        delegate.extendItem(makeExtender(QStringLiteral("x")), model.index(0, 0));
        const QImage extended = paint(model.index(0, 0), 20 + ExtenderHeight);
        if (withPixmaps) {
            QVERIFY(inkIn(extended, indicatorArea).contains(qRgb(0, 0, 255)));
        } else {
            // A different triangle: pointing down instead of right.
            QVERIFY(contracted.copy(indicatorArea) != extended.copy(indicatorArea));
        }
    }
};

// Widgets need a QApplication, which this macro creates before running the slots.
QTEST_MAIN(ExtendableItemDelegateTest)
#include "tst_vyextendableitemdelegate.moc"
