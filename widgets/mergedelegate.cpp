#include "mergedelegate.h"

#include "mergedialog.h"

#include <match.h>
#include <vyi18n.h>

#include <QAbstractItemView>
#include <QIcon>
#include <QLabel>
#include <QPainter>

const QSize MergeDelegate::s_decorationSize(35, 35);
const QSize MergeDelegate::s_arrowSize(15, 15);

namespace
{
// Gap between two pictures and the separator's distance from the middle of the row.
constexpr int PictureSpacing = 5;
constexpr int SeparatorOffset = 35;
constexpr int MaxPictures = 5;

struct ArrowIcons
{
    QIcon contract = QIcon::fromTheme(QStringLiteral("arrow-down"));
    QIcon extend = QIcon::fromTheme(QStringLiteral("arrow-right"));
};

/// Looked up once per process.
const ArrowIcons &arrowIcons()
{
    static const ArrowIcons icons;
    return icons;
}

QIcon iconOf(const QVariant &value)
{
    const QMetaType iconType = QMetaType::fromType<QIcon>();
    if (value.metaType() == iconType) {
        return value.value<QIcon>();
    }
    QIcon icon;
    if (value.isValid()) {
        QMetaType::convert(value.metaType(), value.constData(), iconType, &icon);
    }
    return icon;
}
}

MergeDelegate::MergeDelegate(QAbstractItemView *parent)
    : VyExtendableItemDelegate(parent)
{
    const ArrowIcons &icons = arrowIcons();
    setContractPixmap(icons.contract.pixmap(s_arrowSize, QIcon::Normal, QIcon::Off));
    setExtendPixmap(icons.extend.pixmap(s_arrowSize, QIcon::Normal, QIcon::Off));
}

MergeDelegate::~MergeDelegate() = default;

QSize MergeDelegate::pictureSize()
{
    return s_decorationSize;
}

void MergeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    VyExtendableItemDelegate::paint(painter, option, index);

    const QRect &rect = option.rect;
    const QAbstractItemModel *model = index.model();
    const int pictures = model ? qMin(MaxPictures, model->rowCount(index)) : 0;
    for (int i = 0; i < pictures; ++i) {
        const QModelIndex child = model->index(i, 0, index);
        const QPixmap picture = iconOf(child.data(Qt::DecorationRole)).pixmap(s_decorationSize, QIcon::Normal, QIcon::Off);
        const QPoint topLeft(rect.left() + rect.width() / 2 + i * (s_decorationSize.width() + PictureSpacing), rect.top());
        painter->drawPixmap(topLeft, picture);
    }

    painter->setPen(option.palette.window().color());
    const int x = rect.left() + rect.width() / 2 - SeparatorOffset;
    painter->drawLine(x, rect.bottom() - 5, x, rect.top() + 5);
}

void MergeDelegate::onClickContactParent(const QModelIndex &parent)
{
    if (isExtended(parent)) {
        contractItem(parent);
    } else {
        QItemSelection now;
        now.select(parent, parent);
        onSelectedContactsChanged(now, QItemSelection());
    }
}

void MergeDelegate::onSelectedContactsChanged(const QItemSelection &now, const QItemSelection &old)
{
    if (!old.indexes().isEmpty()) {
        const QModelIndex previous = old.indexes().first();
        if (isExtended(previous)) {
            contractItem(previous);
        }
    }
    if (!now.indexes().isEmpty()) {
        const QModelIndex current = now.indexes().first();
        extendItem(createReasonsLabel(current), current);
    }
}

QWidget *MergeDelegate::createReasonsLabel(const QModelIndex &idx) const
{
    QString text;
    const QAbstractItemModel *model = idx.model();
    const int rows = model ? model->rowCount(idx) : 0;
    for (int i = 0; i < rows; ++i) {
        const QModelIndex child = model->index(i, 0, idx);
        const Sorevan::Match match = child.data(Sorevan::MergeDialog::MatchRole).value<Sorevan::Match>();
        // The person the child row shows, which the match joins to the group.
        // Names are plain text inside a rich-text panel: "<" or "&" in a name must show as typed.
        const QString name = child.data(Qt::DisplayRole).toString().toHtmlEscaped();
        const QString reasons = match.matchReasons().join(vyi18ndc("sorevan6", "reasons join", ", "));
        text += vyi18ndc("sorevan6", "name: merge reasons", "%1: %2", name, reasons) + QStringLiteral("<p/>");
    }
    auto *label = new QLabel(text, qobject_cast<QWidget *>(parent()));
    label->setAlignment(Qt::AlignRight);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    return label;
}
