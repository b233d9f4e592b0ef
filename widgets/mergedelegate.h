#ifndef SOREVAN_MERGEDELEGATE_H
#define SOREVAN_MERGEDELEGATE_H

#include "lx6peoplewidgets_export.h"

#include <vyextendableitemdelegate.h>

#include <QItemSelection>
#include <QSize>

class QAbstractItemView;

/**
 * The delegate of the merge dialog's list of duplicate groups. A row shows
 * the group's representative person and, beside it, the photos of up to
 * five persons that match it. A row can be extended with a panel listing
 * every match of the group with the reasons; selecting a row extends it,
 * deselecting it or double-clicking an extended row contracts it.
 *
 * The rows' child items each carry one Sorevan::Match under
 * Sorevan::MergeDialog::MatchRole and the matched person's photo as a QIcon.
 */
class LX6PEOPLEWIDGETS_EXPORT MergeDelegate : public VyExtendableItemDelegate
{
    Q_OBJECT
public:
    explicit MergeDelegate(QAbstractItemView *parent);
    ~MergeDelegate() override;

    /// The size of every person picture (35 x 35).
    static QSize pictureSize();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

public Q_SLOTS:
    /// Toggles the panel of the group at @p parent.
    void onClickContactParent(const QModelIndex &parent);
    /// Contracts the group that lost the selection and extends the one that got it.
    void onSelectedContactsChanged(const QItemSelection &now, const QItemSelection &old);

private:
    /// The panel of the group at @p idx: one paragraph per match with the person's name and the reasons.
    QWidget *createReasonsLabel(const QModelIndex &idx) const;

    static const QSize s_decorationSize;
    static const QSize s_arrowSize;
};

#endif
