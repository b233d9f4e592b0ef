#ifndef SOREVAN_MERGEDELEGATE_H
#define SOREVAN_MERGEDELEGATE_H

#include "lx6peoplewidgets_export.h"

#include <vyextendableitemdelegate.h>

#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QSize>

class QAbstractItemView;

/**
 * The delegate of the merge dialog's list of duplicate groups. A row shows
 * the group's representative person and, beside it, the photos of up to
 * five other persons of the group. A row can be extended with a panel
 * listing every match of the group with its reasons; selecting a row
 * extends it, deselecting it or double-clicking an extended row contracts
 * it.
 *
 * The rows' child items each carry one Sorevan::Match under MatchRole and
 * the person's photo as a QIcon. A row whose item carries the group's
 * graded pairs under GroupPairsRole gets a panel with the evidence of each
 * pair instead, and, when keep-apart is offered, a button that asks for the
 * group to be recorded as not the same person (keepApartRequested()).
 */
class LX6PEOPLEWIDGETS_EXPORT MergeDelegate : public VyExtendableItemDelegate
{
    Q_OBJECT
public:
    enum Role {
        /// Role of a group's child items: the Sorevan::Match joining the child's person to the group.
        MatchRole = Qt::UserRole + 3,
        /// Role of a group item: its pairs with their evidence, a QList<Sorevan::GradedMatch>.
        GroupPairsRole = Qt::UserRole + 4,
    };
    Q_ENUM(Role)

    explicit MergeDelegate(QAbstractItemView *parent);
    ~MergeDelegate() override;

    /// The size of every person picture (35 x 35).
    static QSize pictureSize();

    /// Whether evidence panels carry a "Not the same person" button; off by default.
    void setKeepApartOffered(bool offered);
    bool isKeepApartOffered() const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

public Q_SLOTS:
    /// Toggles the panel of the group at @p parent.
    void onClickContactParent(const QModelIndex &parent);
    /// Contracts the group that lost the selection and extends the one that got it.
    void onSelectedContactsChanged(const QItemSelection &now, const QItemSelection &old);

Q_SIGNALS:
    /// The user pressed "Not the same person" in the panel of the group at @p group.
    void keepApartRequested(const QPersistentModelIndex &group);

private:
    /// The panel of the group at @p idx: one paragraph per match with the person's name and the reasons.
    QWidget *createReasonsLabel(const QModelIndex &idx) const;
    /// The panel of a group with graded pairs: each pair with its strength and evidence.
    QWidget *createEvidencePanel(const QModelIndex &idx);

    static const QSize s_decorationSize;
    static const QSize s_arrowSize;
    bool m_keepApartOffered = false;
};

#endif
