#ifndef SOREVAN_VYEXTENDABLEITEMDELEGATE_P_H
#define SOREVAN_VYEXTENDABLEITEMDELEGATE_P_H

#include <QHash>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTimer>

class QAbstractItemModel;
class QAbstractItemView;
class QPainter;
class QStyleOptionViewItem;
class VyExtendableItemDelegate;

class VyExtendableItemDelegatePrivate
{
public:
    explicit VyExtendableItemDelegatePrivate(VyExtendableItemDelegate *q);

    /// Follows the model of the view, so removed rows take their extenders along.
    void watchModel(const QAbstractItemModel *model);
    /// Takes @p index's extender out and deletes it (after the signal).
    void removeExtender(const QPersistentModelIndex &index);
    void removeAll();
    /// Places every extender again, after the view scrolled, resized or rearranged its rows.
    void scheduleUpdate();
    void updateAllGeometries();
    /// Puts @p extender under the row of @p index, or hides it while that row is not in view.
    void placeExtender(const QModelIndex &index, QWidget *extender);
    void placeExtender(const QModelIndex &index, QWidget *extender, const QRect &viewportRect);
    void onRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);

    /// Room an extender needs under a row of width @p width.
    static int extenderHeight(const QWidget *extender, int width);
    /// Width of the indicator column.
    int indicatorWidth() const;
    bool showsIndicator(const QModelIndex &index) const;
    void paintIndicator(QPainter *painter, const QRect &rect, bool extended, const QStyleOptionViewItem &option) const;
    /**
     * The option of the item's own part of a row that covers option.rect:
     * beside the indicator (whose place goes to @p indicatorRect) and above
     * the extender. Painting and clicks both use it.
     */
    QStyleOptionViewItem itemOption(const QStyleOptionViewItem &option, const QModelIndex &index, QRect *indicatorRect) const;
    /// The columns the default placement gives the extender of a row covering option.rect.
    QRect extenderSpan(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    int extenderWidth(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    /// Makes an unticked check box stand out from the row in @p palette, when it would not.
    static void keepCheckBoxVisible(QPalette *palette);
    /// Width available to an extender when the view gives no row rectangle.
    int rowWidth() const;

    VyExtendableItemDelegate *const q;
    QPointer<QAbstractItemView> view;
    QPointer<const QAbstractItemModel> model;
    QHash<QPersistentModelIndex, QWidget *> extenders;
    QHash<const QWidget *, QPersistentModelIndex> indexOfExtender;
    QPixmap extendPixmap;
    QPixmap contractPixmap;
    QTimer updateTimer;
    QList<QMetaObject::Connection> modelConnections;
};

#endif
