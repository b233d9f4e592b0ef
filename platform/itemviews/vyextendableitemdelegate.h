#ifndef SOREVAN_VYEXTENDABLEITEMDELEGATE_H
#define SOREVAN_VYEXTENDABLEITEMDELEGATE_H

#include "lx6itemviews_export.h"

#include <QStyledItemDelegate>

#include <memory>

class QAbstractItemView;
class VyExtendableItemDelegatePrivate;

/**
 * An item delegate that can show a widget, the extender, under the row of an
 * item of a QAbstractItemView.
 *
 * extendItem() places the extender in the view's viewport under the item's
 * row and grows the row's size hint to make room for it; the delegate owns
 * the extender from then on and deletes it in contractItem(), when its row
 * is removed from the model, on a model reset and with the delegate.
 * The extender follows its row while the view scrolls and resizes, while the
 * model is sorted and while rows above it are inserted or removed.
 *
 * Items whose ShowExtensionIndicatorRole data is true get an indicator in
 * front of them: the extend pixmap while contracted, the contract pixmap
 * while extended. Without pixmaps a plain triangle is drawn instead.
 *
 * The delegate tracks items through persistent indexes only, so it works
 * with any model whose persistent indexes are kept up to date.
 */
class LX6ITEMVIEWS_EXPORT VyExtendableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum AuxDataRoles {
        /// Role of a bool: when true, the item shows the extend/contract indicator.
        ShowExtensionIndicatorRole = Qt::UserRole + 200,
    };
    Q_ENUM(AuxDataRoles)

    /// A delegate for @p parent, which also becomes its Qt parent. Install it with setItemDelegate().
    explicit VyExtendableItemDelegate(QAbstractItemView *parent);
    ~VyExtendableItemDelegate() override;

    /**
     * Shows @p extender under the row of @p index and takes ownership of it.
     * An extender already shown for that index is deleted first. A null
     * widget or an invalid index changes nothing (the widget is then deleted).
     */
    void extendItem(QWidget *extender, const QModelIndex &index);
    /// Removes and deletes the extender of @p index, if it has one.
    void contractItem(const QModelIndex &index);
    /// Removes and deletes every extender.
    void contractAll();
    /// True when @p index currently shows an extender.
    bool isExtended(const QModelIndex &index) const;
    /// The extender of @p index, or null.
    QWidget *extender(const QModelIndex &index) const;
    /// Number of extenders currently shown.
    int extenderCount() const;

    /// The indicator of contracted items.
    void setExtendPixmap(const QPixmap &pixmap);
    /// The indicator of extended items.
    void setContractPixmap(const QPixmap &pixmap);
    QPixmap extendPixmap() const;
    QPixmap contractPixmap() const;

    /// The item's own size hint, plus the room of its extender and indicator.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /// Paints the item above its extender, with the indicator when the item asks for one.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /**
     * Handles clicks and keys on the item where paint() draws it (so a check
     * box ticks where it is seen); clicks on the extender's part of the row
     * are not the item's.
     */
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;

protected:
    /**
     * Places @p extender for @p index, whose row covers option.rect in the
     * viewport. The default puts it under the item's own part of the row,
     * across the rest of the row's width.
     */
    virtual void updateExtenderGeometry(QWidget *extender, const QStyleOptionViewItem &option, const QModelIndex &index) const;

Q_SIGNALS:
    /// @p extender has been placed under @p index.
    void extenderCreated(QWidget *extender, const QModelIndex &index);
    /// @p extender of @p index is about to be deleted.
    void extenderDestroyed(QWidget *extender, const QModelIndex &index);

private:
    friend class VyExtendableItemDelegatePrivate;
    std::unique_ptr<VyExtendableItemDelegatePrivate> const d;
};

#endif
