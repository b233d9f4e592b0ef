/*
 * Shows widgets under rows of an item view by keeping two maps in step, index to widget and widget
 * to index, and by adding a widget's height to its row's size hint. extendItem() fills the maps;
 * contraction, row removal and model reset all end in removeExtender(). Scrolling, resizing,
 * header and model signals merely start a timer, whose timeout places the extenders again from the
 * view's current row rectangles. sizeHint() and updateExtenderGeometry() share the same span and
 * height calculations, so the reserved room matches the placed widget. paint() and editorEvent()
 * share itemOption(), so the item is hit where it is drawn.
 */
#include "vyextendableitemdelegate.h"
#include "vyextendableitemdelegate_p.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTreeView>

namespace
{
// Room of the drawn triangle when no indicator pixmap is set, and the gap
// between the indicator and the item.
constexpr int FallbackIndicatorSize = 12;
constexpr int IndicatorMargin = 4;

// Size in device-independent pixels, the unit of item rectangles: a 32x32 pixmap with a device
// pixel ratio of 2 gives 16x16. A null pixmap gives -1 for width and height, so callers take a
// maximum with, or fall back on, a positive size.
QSize logicalSize(const QPixmap &pixmap)
{
    return pixmap.isNull() ? QSize() : pixmap.deviceIndependentSize().toSize();
}

/// Keeps the extenders placed when the viewport changes size.
class ViewportWatcher : public QObject
{
public:
    ViewportWatcher(VyExtendableItemDelegatePrivate *d, QObject *parent)
        : QObject(parent)
        , m_d(d)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The layout direction counts as well as the size, because extenderSpan() mirrors its
        // result for right-to-left layouts.
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange) {
            // Deferred, because a filter sees the event before the viewport handles it, when the
            // view may not have laid out its rows again.
            m_d->scheduleUpdate();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    VyExtendableItemDelegatePrivate *const m_d;
};
}

VyExtendableItemDelegatePrivate::VyExtendableItemDelegatePrivate(VyExtendableItemDelegate *q)
    : q(q)
{
    // With a single shot and an interval of 0, a burst of start() calls ends in one timeout, once
    // control is back in the event loop.
    updateTimer.setSingleShot(true);
    updateTimer.setInterval(0);
}

// Follows one model at a time. extendItem() passes the model of the index it extends, so
// connections exist only once something has been extended.
void VyExtendableItemDelegatePrivate::watchModel(const QAbstractItemModel *newModel)
{
    if (newModel == model) {
        return;
    }
    // The slots are lambdas, which cannot be named in a disconnect, so the stored handles are what
    // ends the connections to the previous model.
    for (const QMetaObject::Connection &c : std::as_const(modelConnections)) {
        QObject::disconnect(c);
    }
    modelConnections.clear();
    model = newModel;
    if (!newModel) {
        return;
    }
    auto update = [this] {
        scheduleUpdate();
    };
    // Handled before the removal, while row numbers and parents still describe the doomed rows and
    // can be matched against the extenders' indexes.
    modelConnections << QObject::connect(newModel, &QAbstractItemModel::rowsAboutToBeRemoved, q,
                                         [this](const QModelIndex &parent, int first, int last) {
                                             onRowsAboutToBeRemoved(parent, first, last);
                                         });
    // A reset invalidates persistent indexes, so the extenders are removed while their keys still
    // name rows.
    modelConnections << QObject::connect(newModel, &QAbstractItemModel::modelAboutToBeReset, q, [this] {
        removeAll();
    });
    // From here on the persistent indexes follow the change by themselves; what may be outdated is
    // where the rows lie in the viewport, so a new placement is enough.
    modelConnections << QObject::connect(newModel, &QAbstractItemModel::rowsInserted, q, update);
    modelConnections << QObject::connect(newModel, &QAbstractItemModel::rowsRemoved, q, update);
    modelConnections << QObject::connect(newModel, &QAbstractItemModel::rowsMoved, q, update);
    modelConnections << QObject::connect(newModel, &QAbstractItemModel::columnsInserted, q, update);
    modelConnections << QObject::connect(newModel, &QAbstractItemModel::columnsRemoved, q, update);
    modelConnections << QObject::connect(newModel, &QAbstractItemModel::layoutChanged, q, update);
    modelConnections << QObject::connect(newModel, &QAbstractItemModel::dataChanged, q, update);
}

// Takes the extender out of both maps before any signal goes out, so a slot or a size hint
// calculated in response already sees the row as contracted. An index without an extender is
// ignored.
void VyExtendableItemDelegatePrivate::removeExtender(const QPersistentModelIndex &index)
{
    QWidget *extender = extenders.take(index);
    if (!extender) {
        return;
    }
    // With this entry gone, the destroyed() handler from extendItem() finds nothing when the
    // deferred deletion happens, and so does not announce a second size change.
    indexOfExtender.remove(extender);
    // Emitted while the widget still exists, so receivers can still read its contents.
    Q_EMIT q->extenderDestroyed(extender, index);
    extender->hide();
    // Later, not now: the request may come from inside the extender itself.
    extender->deleteLater();
    // An invalid index has no row left to shrink.
    if (index.isValid()) {
        Q_EMIT q->sizeHintChanged(index);
    }
    scheduleUpdate();
}

void VyExtendableItemDelegatePrivate::removeAll()
{
    // Works on a copy of the keys, since removeExtender() changes the map during the loop.
    const QList<QPersistentModelIndex> indexes = extenders.keys();
    for (const QPersistentModelIndex &index : indexes) {
        removeExtender(index);
    }
}

void VyExtendableItemDelegatePrivate::scheduleUpdate()
{
    if (!extenders.isEmpty()) {
        updateTimer.start();
    }
}

void VyExtendableItemDelegatePrivate::onRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    // Collected first and removed afterwards, because removing an entry inside the loop would
    // disturb the iterator.
    QList<QPersistentModelIndex> doomed;
    for (auto it = extenders.cbegin(); it != extenders.cend(); ++it) {
        // The row itself or one of its ancestors goes.
        for (QModelIndex i = it.key(); i.isValid(); i = i.parent()) {
            // Example: rows 2 to 4 under P are removed, and a child of P's row 3 has an extender.
            // The child itself does not match, as its parent is row 3, but the next step up is row
            // 3 under P, which does.
            if (i.row() >= first && i.row() <= last && i.parent() == parent) {
                doomed << it.key();
                break;
            }
        }
    }
    for (const QPersistentModelIndex &index : std::as_const(doomed)) {
        removeExtender(index);
    }
}

// The height used both for the room reserved in sizeHint() and for the placement in
// updateExtenderGeometry(). If the two differed, the extender would overlap its item or leave a
// gap.
int VyExtendableItemDelegatePrivate::extenderHeight(const QWidget *extender, int width)
{
    const QSize hint = extender->sizeHint().expandedTo(extender->minimumSizeHint());
    // A widget with wrapping text needs more height the narrower it is, so the real width decides
    // where there is one; a width of 0 or less falls back on the hint.
    int height = extender->hasHeightForWidth() && width > 0 ? extender->heightForWidth(width) : hint.height();
    if (height < 0) {
        height = hint.height();
    }
    // The widget's own limits win, as setGeometry() would enforce them anyway: a height of 20 with
    // a minimum of 30 reserves 30.
    return qBound(extender->minimumHeight(), height, extender->maximumHeight());
}

// Takes the wider of the two pixmaps, so the item does not shift sideways when it is extended or
// contracted. Widths of 16 and 22 give 22 + 4 = 26; without pixmaps it is 12 + 4 = 16.
int VyExtendableItemDelegatePrivate::indicatorWidth() const
{
    const int pixmaps = qMax(logicalSize(extendPixmap).width(), logicalSize(contractPixmap).width());
    return (pixmaps > 0 ? pixmaps : FallbackIndicatorSize) + IndicatorMargin;
}

// A model that returns nothing for the role gives an invalid QVariant, which converts to false, so
// no indicator is shown.
bool VyExtendableItemDelegatePrivate::showsIndicator(const QModelIndex &index) const
{
    return index.data(VyExtendableItemDelegate::ShowExtensionIndicatorRole).toBool();
}

void VyExtendableItemDelegatePrivate::paintIndicator(QPainter *painter, const QRect &rect, bool extended,
                                                     const QStyleOptionViewItem &option) const
{
    const QPixmap &pixmap = extended ? contractPixmap : extendPixmap;
    painter->save();
    if (!pixmap.isNull()) {
        const QSize size = logicalSize(pixmap);
        // Centres the pixmap in the strip from itemOption(): a 16 wide pixmap in a 20 wide strip
        // starts 2 pixels in, which splits the margin between both sides.
        const QPoint topLeft(rect.left() + (rect.width() - size.width()) / 2, rect.top() + (rect.height() - size.height()) / 2);
        painter->drawPixmap(topLeft, pixmap);
    } else {
        // The theme has no such icon: a plain triangle, pointing right (or
        // left in right-to-left layouts) while contracted and down while extended.
        const qreal s = FallbackIndicatorSize * 0.6;
        const QPointF c = QRectF(rect).center();
        QPainterPath path;
        if (extended) {
            // With s = 7.2 the upper edge runs from 3.6 left to 3.6 right of the centre and 1.8
            // above it, and the tip lies 2.8 below.
            path.moveTo(c.x() - s / 2, c.y() - s / 4);
            path.lineTo(c.x() + s / 2, c.y() - s / 4);
            path.lineTo(c.x(), c.y() + s / 4 + 1);
        } else {
            // Mirrors the x offsets only, so the same three points serve both layout directions.
            const qreal dir = option.direction == Qt::RightToLeft ? -1 : 1;
            path.moveTo(c.x() - dir * s / 4, c.y() - s / 2);
            path.lineTo(c.x() + dir * (s / 4 + 1), c.y());
            path.lineTo(c.x() - dir * s / 4, c.y() + s / 2);
        }
        path.closeSubpath();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        painter->fillPath(path, option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    }
    painter->restore();
}

int VyExtendableItemDelegatePrivate::rowWidth() const
{
    // Without a view the 0 lets extenderSpan() fall back on the right edge of the item's own
    // rectangle.
    return view ? view->viewport()->width() : 0;
}

void VyExtendableItemDelegatePrivate::updateAllGeometries()
{
    if (!view) {
        return;
    }
    const QRect viewportRect = view->viewport()->rect();
    // A copy of the keys, because removeExtender() below changes the map.
    const QList<QPersistentModelIndex> indexes = extenders.keys();
    for (const QPersistentModelIndex &index : indexes) {
        QWidget *extender = extenders.value(index);
        if (!index.isValid()) {
            removeExtender(index);
            continue;
        }
        placeExtender(index, extender, viewportRect);
    }
}

void VyExtendableItemDelegatePrivate::placeExtender(const QModelIndex &index, QWidget *extender)
{
    placeExtender(index, extender, view->viewport()->rect());
}

void VyExtendableItemDelegatePrivate::placeExtender(const QModelIndex &index, QWidget *extender, const QRect &viewportRect)
{
    // visualRect() answers in viewport coordinates, which suit the extender directly since it is a
    // child of the viewport.
    const QRect rect = view->visualRect(index);
    if (!rect.isValid() || !rect.intersects(viewportRect)) {
        // Scrolled away, or under a collapsed parent.
        extender->hide();
        return;
    }
    // Outside painting there is no option from the view, so one is built with the viewport's
    // direction and the row's rectangle, the parts that the default placement reads.
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = rect;
    q->updateExtenderGeometry(extender, option, index);
    // Shown after it has its geometry, so it does not flash up at an old position.
    extender->show();
}

VyExtendableItemDelegate::VyExtendableItemDelegate(QAbstractItemView *parent)
    : QStyledItemDelegate(parent)
    , d(new VyExtendableItemDelegatePrivate(this))
{
    // The parent must not be null: the connections below use it unconditionally.
    Q_ASSERT(parent);
    d->view = parent;
    connect(&d->updateTimer, &QTimer::timeout, this, [this] {
        d->updateAllGeometries();
    });
    auto update = [this] {
        d->scheduleUpdate();
    };
    connect(parent->verticalScrollBar(), &QScrollBar::valueChanged, this, update);
    connect(parent->horizontalScrollBar(), &QScrollBar::valueChanged, this, update);
    parent->viewport()->installEventFilter(new ViewportWatcher(d.get(), this));
    // Expanding, collapsing and header changes move item rectangles without any signal from the
    // model, so a tree needs these connections too.
    if (auto *tree = qobject_cast<QTreeView *>(parent)) {
        connect(tree, &QTreeView::expanded, this, update);
        connect(tree, &QTreeView::collapsed, this, update);
        connect(tree->header(), &QHeaderView::sectionResized, this, update);
        connect(tree->header(), &QHeaderView::sectionMoved, this, update);
    }
}

// Deletes the widgets directly instead of through removeExtender(), so neither extenderDestroyed()
// nor a size change is emitted during destruction.
VyExtendableItemDelegate::~VyExtendableItemDelegate()
{
    d->updateTimer.stop();
    // Extenders live in the viewport; take them along unless it went first.
    const QList<QWidget *> widgets = d->extenders.values();
    d->extenders.clear();
    d->indexOfExtender.clear();
    for (QWidget *extender : widgets) {
        // Cuts the destroyed() connection first, so its handler does not run in the middle of the
        // teardown.
        QObject::disconnect(extender, nullptr, this, nullptr);
        delete extender;
    }
}

void VyExtendableItemDelegate::extendItem(QWidget *extender, const QModelIndex &index)
{
    if (!extender) {
        return;
    }
    // Ownership passes to the delegate even when nothing can be shown, so the widget is deleted
    // here rather than leaked.
    if (!index.isValid() || !d->view) {
        delete extender;
        return;
    }
    const QPersistentModelIndex key(index);
    // Without this return, removeExtender() below would schedule the very widget being shown for
    // deletion.
    if (d->extenders.value(key) == extender) {
        return;
    }
    d->removeExtender(key);
    // An extender moved from another row leaves that row first.
    const bool known = d->indexOfExtender.contains(extender);
    if (known) {
        const QPersistentModelIndex previous = d->indexOfExtender.take(extender);
        d->extenders.remove(previous);
        if (previous.isValid()) {
            Q_EMIT sizeHintChanged(previous);
        }
    }
    d->watchModel(index.model());

    // The viewport as parent makes the extender scroll area content, clipped to the visible part,
    // with the same coordinates as the row rectangles.
    extender->setParent(d->view->viewport());
    d->extenders.insert(key, extender);
    d->indexOfExtender.insert(extender, key);
    // A widget moved from another row already has its handler; connecting again would run it
    // twice.
    if (!known) {
        connect(extender, &QObject::destroyed, this, [this, extender] {
            // Deleted by someone else (or with the viewport): forget it.
            const QPersistentModelIndex index = d->indexOfExtender.take(extender);
            // Only the pointer's value is compared, as the QWidget part is already gone when
            // destroyed() is emitted. The comparison also leaves the entry alone if that index
            // holds another widget.
            if (d->extenders.value(index) == extender) {
                d->extenders.remove(index);
                if (index.isValid()) {
                    Q_EMIT sizeHintChanged(index);
                }
            }
        });
    }

    // The view lays its rows out again on this signal, so the row's
    // rectangle read afterwards has room for the extender.
    Q_EMIT sizeHintChanged(index);
    d->placeExtender(key, extender);
    Q_EMIT extenderCreated(extender, index);
    // Views that lay out later get the extender placed again after that.
    d->scheduleUpdate();
}

void VyExtendableItemDelegate::contractItem(const QModelIndex &index)
{
    if (!index.isValid()) {
        return;
    }
    d->removeExtender(QPersistentModelIndex(index));
}

void VyExtendableItemDelegate::contractAll()
{
    d->removeAll();
}

bool VyExtendableItemDelegate::isExtended(const QModelIndex &index) const
{
    // The key is the exact index including its column, so another column of the same row does not
    // count as extended.
    return index.isValid() && d->extenders.contains(QPersistentModelIndex(index));
}

QWidget *VyExtendableItemDelegate::extender(const QModelIndex &index) const
{
    return index.isValid() ? d->extenders.value(QPersistentModelIndex(index)) : nullptr;
}

int VyExtendableItemDelegate::extenderCount() const
{
    return d->extenders.size();
}

void VyExtendableItemDelegate::setExtendPixmap(const QPixmap &pixmap)
{
    // Just stored: the new pixmap shows when the view next asks for a size hint or paints.
    d->extendPixmap = pixmap;
}

void VyExtendableItemDelegate::setContractPixmap(const QPixmap &pixmap)
{
    d->contractPixmap = pixmap;
}

QPixmap VyExtendableItemDelegate::extendPixmap() const
{
    return d->extendPixmap;
}

QPixmap VyExtendableItemDelegate::contractPixmap() const
{
    return d->contractPixmap;
}

// Example without pixmaps: an 80x20 item with an indicator becomes 96x20, and an extender 50 high
// makes it 96x70.
QSize VyExtendableItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (d->showsIndicator(index)) {
        const int indicatorHeight =
            qMax(qMax(logicalSize(d->extendPixmap).height(), logicalSize(d->contractPixmap).height()), FallbackIndicatorSize);
        size.rwidth() += d->indicatorWidth();
        // The higher of both pixmaps counts, whatever the current state, so toggling changes the
        // row's height by the extender alone.
        size.setHeight(qMax(size.height(), indicatorHeight));
    }
    if (const QWidget *extender = this->extender(index)) {
        // As wide as it is placed, so that text that wraps takes the room it gets.
        size.rheight() += VyExtendableItemDelegatePrivate::extenderHeight(extender, d->extenderWidth(option, index));
    }
    return size;
}

// Cuts the row's rectangle down to the part that belongs to the item itself. The extender's room
// comes off the bottom, then the indicator's strip off the leading side. indicatorRect is written
// only if the item shows an indicator.
QStyleOptionViewItem VyExtendableItemDelegatePrivate::itemOption(const QStyleOptionViewItem &option, const QModelIndex &index,
                                                                 QRect *indicatorRect) const
{
    QStyleOptionViewItem itemOption(option);
    if (const QWidget *extender = q->extender(index)) {
        // Reads the widget's current height, not its hint, so the extender must have been placed
        // before: a row of 70 with an extender of 50 leaves 20.
        itemOption.rect.setHeight(option.rect.height() - extender->height());
    }
    if (showsIndicator(index)) {
        const int width = indicatorWidth();
        QRect indicator = itemOption.rect;
        if (option.direction == Qt::RightToLeft) {
            // QRect's right() is the last pixel inside, hence the + 1: in a row from 0 to 99 with
            // a width of 16 the indicator covers 84 to 99 and the item ends at 83.
            indicator.setLeft(indicator.right() - width + 1);
            itemOption.rect.setRight(itemOption.rect.right() - width);
        } else {
            indicator.setWidth(width);
            itemOption.rect.setLeft(itemOption.rect.left() + width);
        }
        // editorEvent() passes null, as it needs the item's part alone.
        if (indicatorRect) {
            *indicatorRect = indicator;
        }
    }
    return itemOption;
}

bool VyExtendableItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    // The item is drawn beside its indicator and above its extender: its
    // check box is looked for where it is drawn, and a click on the
    // extender's part of the row is none of the item's.
    const QStyleOptionViewItem itemOption = d->itemOption(option, index, nullptr);
    if (const auto *mouse = dynamic_cast<const QMouseEvent *>(event)) {
        // In a row from y = 0 to 69 with an extender of 50, a click at y = 40 stops here and one
        // at y = 10 goes on. The indicator of an extended row lies outside itemOption.rect too, so
        // clicks there also return false.
        if (!itemOption.rect.contains(mouse->position().toPoint()) && option.rect.contains(mouse->position().toPoint())
            && extender(index)) {
            return false;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, itemOption, index);
}

void VyExtendableItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *extender = this->extender(index);
    if (extender) {
        // Keep the extender under its row even between scheduled updates.
        updateExtenderGeometry(extender, option, index);
    }
    QRect indicatorRect;
    // Has to follow the placement above, because itemOption() subtracts the extender's current
    // height.
    QStyleOptionViewItem itemOption = d->itemOption(option, index, &indicatorRect);
    if (d->showsIndicator(index)) {
        // The row's background spans the indicator too.
        QStyleOptionViewItem background(itemOption);
        background.rect = itemOption.rect.united(indicatorRect);
        // Fills in the index's text, icon and background, so the parts that must not be drawn are
        // cleared after this call, not before.
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        background.features &=
            ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
        d->paintIndicator(painter, indicatorRect, extender != nullptr, itemOption);
    }
    // Changes the palette of the local option, so other items and the view keep theirs.
    if (index.flags() & Qt::ItemIsUserCheckable) {
        VyExtendableItemDelegatePrivate::keepCheckBoxVisible(&itemOption.palette);
    }
    QStyledItemDelegate::paint(painter, itemOption, index);
}

void VyExtendableItemDelegatePrivate::keepCheckBoxVisible(QPalette *palette)
{
    // Styles such as Fusion draw an unticked box as an outline a shade
    // darker than the window colour on the base colour: in a dark palette
    // the two are nearly the same, and the box is invisible. Such a palette
    // gets a window colour between base and text for the item, which only
    // the box's outline reads.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor base = palette->color(group, QPalette::Base);
        const QColor outline = palette->color(group, QPalette::Window).darker(140);
        // Compares grey levels from 0 to 255. A window of 240 darkens to about 171, which is 84
        // away from a base of 255 and stays; a window of 45 darkens to 32, just 2 away from a base
        // of 30, and is replaced.
        if (qAbs(qGray(outline.rgb()) - qGray(base.rgb())) >= 48) {
            continue;
        }
        const QColor text = palette->color(group, QPalette::Text);
        // Three fifths of the way from base to text: 30 and 230 give 150, which darkens to about
        // 107 and stands out from 30. It works in either direction, as the difference may be
        // negative.
        const auto mix = [](int from, int to) {
            return from + (to - from) * 3 / 5;
        };
        palette->setColor(group, QPalette::Window,
                          QColor(mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue())));
    }
}

// Gives the horizontal extent only; updateExtenderGeometry() sets top and height. An item starting
// at 20 with a 16 wide indicator in a viewport of 400 gives 36 to 399, a width of 364.
QRect VyExtendableItemDelegatePrivate::extenderSpan(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int indent = showsIndicator(index) ? indicatorWidth() : 0;
    // The extender spans the rest of the row, not only the item's column.
    const int rowRight = qMax(option.rect.right(), rowWidth() - 1);
    QRect rect;
    if (option.direction == Qt::RightToLeft) {
        rect.setLeft(0);
        // An invalid rectangle, possible when a size hint is asked for without a layout, is
        // replaced by the full row width.
        rect.setRight((option.rect.isValid() ? option.rect.right() : rowRight) - indent);
    } else {
        rect.setLeft((option.rect.isValid() ? option.rect.left() : 0) + indent);
        rect.setRight(rowRight);
    }
    return rect;
}

int VyExtendableItemDelegatePrivate::extenderWidth(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return extenderSpan(option, index).width();
}

void VyExtendableItemDelegate::updateExtenderGeometry(QWidget *extender, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QRect rect = d->extenderSpan(option, index);
    const int height = VyExtendableItemDelegatePrivate::extenderHeight(extender, rect.width());
    // Aligns the extender with the bottom of the row: for a row from 100 to 169 and a height of
    // 50, the top is 169 + 1 - 50 = 120. setTop() keeps the bottom edge, so the height is set
    // after it.
    rect.setTop(option.rect.bottom() + 1 - height);
    rect.setHeight(height);
    // paint() comes through here on every repaint of an extended row, so a widget already in place
    // is left alone.
    if (extender->geometry() != rect) {
        extender->setGeometry(rect);
    }
}
