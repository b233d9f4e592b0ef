/*
 * Paints the rows of a list of duplicate groups and builds the panel that extends a selected row.
 * Painting takes the photos from the row's child items, while a change of selection drives the
 * panel: the old row is contracted, then the new one is extended with a widget built on the spot
 * from the model's data. Which panel a row gets depends on whether it carries graded pairs. The
 * base class keeps track of extended rows; the keep-apart button merely emits a signal and leaves
 * the model to the receiver.
 */
#include "mergedelegate.h"

#include <gradedmatch.h>
#include <match.h>
#include <vyi18n.h>

#include <QAbstractItemView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

const QSize MergeDelegate::s_decorationSize(35, 35);
const QSize MergeDelegate::s_arrowSize(15, 15);

namespace
{
// Gap between two pictures and the separator's distance from the middle of the row.
constexpr int PictureSpacing = 5;
constexpr int SeparatorOffset = 35;
// A row with seven children shows the first five photos; the reasons panel still lists all seven.
constexpr int MaxPictures = 5;

// The initialisers run when the object is made, so the theme is asked at the first call of
// arrowIcons() and not during static initialisation.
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

// Gives a null icon when the value is invalid or its type cannot be converted to QIcon. The pixmap
// of such an icon is null too, and the painter then draws nothing in that place.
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

void MergeDelegate::setKeepApartOffered(bool offered)
{
    m_keepApartOffered = offered;
}

bool MergeDelegate::isKeepApartOffered() const
{
    return m_keepApartOffered;
}

QSize MergeDelegate::pictureSize()
{
    return s_decorationSize;
}

// Pictures start at the middle of the row and run right in steps of 40 pixels (35 + 5). In a row
// 400 wide starting at 0 they sit at 200, 240, 280, 320 and 360, and the separator at 165.
void MergeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The base goes first because the pictures and the separator are drawn on top of the normal
    // row.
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
        // Takes the same path as a selection with nothing deselected, so the choice of panel stays
        // in one place and no other row is contracted.
        QItemSelection now;
        now.select(parent, parent);
        onSelectedContactsChanged(now, QItemSelection());
    }
}

// Looks at the first index of either selection, which is enough for a view that selects one row at
// a time.
void MergeDelegate::onSelectedContactsChanged(const QItemSelection &now, const QItemSelection &old)
{
    if (!old.indexes().isEmpty()) {
        const QModelIndex previous = old.indexes().first();
        // A double click may have contracted the row while it was still selected.
        if (isExtended(previous)) {
            contractItem(previous);
        }
    }
    if (!now.indexes().isEmpty()) {
        const QModelIndex current = now.indexes().first();
        // Valid data under the role decides, even an empty list of pairs; the children then play
        // no part in the panel's text.
        const bool graded = current.data(GroupPairsRole).isValid();
        extendItem(graded ? createEvidencePanel(current) : createReasonsLabel(current), current);
    }
}

QWidget *MergeDelegate::createReasonsLabel(const QModelIndex &idx) const
{
    QString text;
    const QAbstractItemModel *model = idx.model();
    const int rows = model ? model->rowCount(idx) : 0;
    for (int i = 0; i < rows; ++i) {
        const QModelIndex child = model->index(i, 0, idx);
        const Sorevan::Match match = child.data(MatchRole).value<Sorevan::Match>();
        // The person the child row shows, which the match joins to the group.
        // Names are plain text inside a rich-text panel: "<" or "&" in a name must show as typed.
        const QString name = child.data(Qt::DisplayRole).toString().toHtmlEscaped();
        const QString reasons = match.matchReasons().join(vyi18ndc("sorevan6", "reasons join", ", "));
        text += vyi18ndc("sorevan6", "name: merge reasons", "%1: %2", name, reasons) + QStringLiteral("<p/>");
    }
    auto *label = new QLabel(text, qobject_cast<QWidget *>(parent()));
    label->setAlignment(Qt::AlignRight);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The row's separator is painted under the panel.
    label->setBackgroundRole(QPalette::Base);
    label->setAutoFillBackground(true);
    return label;
}

// Not const, unlike createReasonsLabel(), since the button's handler emits a signal of this
// object.
QWidget *MergeDelegate::createEvidencePanel(const QModelIndex &idx)
{
    auto *panel = new QFrame(qobject_cast<QWidget *>(parent()));
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The row's separator and pictures are painted under the panel.
    panel->setBackgroundRole(QPalette::Base);
    panel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(panel);

    // One paragraph per pair: who with whom, how sure, then each field that
    // matched with the value on either side. Every text from a card is plain
    // text inside rich text.
    QString text;
    const QList<Sorevan::GradedMatch> pairs = idx.data(GroupPairsRole).value<QList<Sorevan::GradedMatch>>();
    for (const Sorevan::GradedMatch &pair : pairs) {
        const QString lower = pair.match.lowerIndex.data(Qt::DisplayRole).toString().toHtmlEscaped();
        const QString upper = pair.match.upperIndex.data(Qt::DisplayRole).toString().toHtmlEscaped();
        text += QStringLiteral("<p><b>")
            + vyi18ndc("sorevan6", "duplicate pair: person ~ person (strength)", "%1 ~ %2 (%3)", lower, upper,
                       Sorevan::GradedMatch::strengthText(pair.strength))
            + QStringLiteral("</b>");
        const QStringList lines = pair.evidenceTexts();
        for (const QString &line : lines) {
            text += QStringLiteral("<br/>") + line.toHtmlEscaped();
        }
        // Why it is suggested and why it is not strong, in words.
        text += QStringLiteral("<br/><i>") + pair.explanation().toHtmlEscaped() + QStringLiteral("</i>");
        text += QStringLiteral("</p>");
    }
    auto *label = new QLabel(text, panel);
    label->setObjectName(QStringLiteral("evidence"));
    label->setWordWrap(true);
    // Set outright, so that Qt does not have to guess the format from the text.
    label->setTextFormat(Qt::RichText);
    layout->addWidget(label);

    // Read while the panel is built: a later setKeepApartOffered() does not change a panel already
    // open.
    if (m_keepApartOffered) {
        auto *button = new QPushButton(vyi18ndc("sorevan6", "@action:button", "Not the Same Person"), panel);
        button->setObjectName(QStringLiteral("keepApart"));
        button->setToolTip(
            vyi18ndc("sorevan6", "@info:tooltip", "Records that these are different people: they are not suggested together again"));
        // Rows may move or go while the panel is open. The persistent index follows its row and
        // becomes invalid when the row is removed, which the receiver can test.
        const QPersistentModelIndex group(idx);
        connect(button, &QPushButton::clicked, this, [this, group] {
            Q_EMIT keepApartRequested(group);
        });
        layout->addWidget(button, 0, Qt::AlignRight);
    }
    return panel;
}
