/*
 * Checks how MergeDelegate draws a group of matching persons and how it opens and closes the panel
 * that lists them. Group builds the models, and paintRow() renders one row into an image without
 * showing the view, so the painting tests can compare single pixels at fixed offsets. The panel
 * tests paint nothing: they call the delegate's click and selection slots directly and then look
 * at the label it created. Each test makes its own models, view and delegate, so none depends on
 * another having run.
 */
#include <match.h>
#include <mergedelegate.h>
#include <mergedialog.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

using namespace Sorevan;

namespace
{
// Steps of 47 degrees in hue keep the pictures apart: 0, 47, 94, 141 and 188 for the first five. A
// picture in the wrong place thus shows as a wrong colour.
QColor colourOf(int i)
{
    return QColor::fromHsv((i * 47) % 360, 200, 220);
}

// Filled to the edges at the delegate's own picture size, so even the corner pixels have the exact
// colour.
QIcon solidIcon(const QColor &colour)
{
    QPixmap pixmap(MergeDelegate::pictureSize());
    pixmap.fill(colour);
    return QIcon(pixmap);
}

/// The merge dialog's shape of a group: a parent showing the first person,
/// one child per match showing the matched person and carrying the match.
struct Group
{
    // Row 0 is the representative and row i + 1 the person of match i. The matches are built from
    // indexes into this model, so it has to live as long as the groups do.
    QStandardItemModel persons;
    QStandardItemModel groups;
    QStandardItem *parent = nullptr;

    // The positions listed in nullIcons get a child with an empty icon; the match itself is still
    // there.
    Group(const QStringList &matchedNames, const QList<int> &nullIcons = {})
    {
        persons.appendRow(new QStandardItem(QStringLiteral("Representative")));
        parent = new QStandardItem(QStringLiteral("Representative"));
        parent->setCheckable(true);
        parent->setData(MergeDelegate::pictureSize(), Qt::SizeHintRole);
        parent->setData(true, Qt::UserRole + 200);
        groups.appendRow(parent);
        for (int i = 0; i < matchedNames.size(); ++i) {
            persons.appendRow(new QStandardItem(matchedNames.at(i)));
            auto *child = new QStandardItem(matchedNames.at(i));
            child->setData(nullIcons.contains(i) ? QIcon() : solidIcon(colourOf(i)), Qt::DecorationRole);
            // The name is the only reason given, which is why the panel texts below end in "Name".
            const Match match({Match::NameMatch}, persons.index(0, 0), persons.index(i + 1, 0));
            child->setData(QVariant::fromValue(match), MergeDialog::MatchRole);
            parent->appendRow(child);
        }
    }
};

QStringList names(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list << QStringLiteral("Person %1").arg(i);
    }
    return list;
}

// Nearly black, and unlike the bright picture colours, so an untouched pixel can be told from a
// painted one.
const QColor background(1, 2, 3);

// The row lies at the origin of the image, so x and y in the tests are offsets within the row,
// whose height is fixed at 35 pixels.
QImage paintRow(QListView &view, MergeDelegate &delegate, const QModelIndex &index, int width)
{
    QImage image(width, 35, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.rect = QRect(0, 0, width, 35);
    option.widget = &view;
    delegate.paint(&painter, option, index);
    // Painting must be over before the image is handed out.
    painter.end();
    return image;
}
}

class MergeDelegateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fixed theme name keeps icon lookup from following the desktop's setting.
    void initTestCase() { QIcon::setThemeName(QStringLiteral("Adwaita")); }

    // The rows cover more matches than are drawn, a single match, and a gap: with four matches and
    // a null icon at 1, slots 0, 2 and 3 are filled, and slot 1 stays empty instead of the later
    // pictures moving up.
    void picturesAtTheirOffsets_data()
    {
        QTest::addColumn<int>("matches");
        QTest::addColumn<QList<int>>("nullIcons");
        QTest::newRow("seven matches, five pictures") << 7 << QList<int>();
        QTest::newRow("one match") << 1 << QList<int>();
        QTest::newRow("a null icon keeps the others in place") << 4 << QList<int> {1};
    }

    void picturesAtTheirOffsets()
    {
        QFETCH(int, matches);
        QFETCH(QList<int>, nullIcons);
        Group group(names(matches), nullIcons);
        QListView view;
        view.setModel(&group.groups);
        MergeDelegate delegate(&view);
        const int width = 600;
        const QImage image = paintRow(view, delegate, group.groups.index(0, 0), width);

        const int middle = width / 2;
        // With a width of 600 the slots start at 300, 340, 380, 420, 460 and 500. The sixth is
        // checked as well, to show that drawing stops after five.
        for (int i = 0; i < 6; ++i) {
            const int x = middle + i * 40;
            const bool painted = i < qMin(matches, 5) && !nullIcons.contains(i);
            // Both corners of where picture i goes.
            for (const QPoint &p : {QPoint(x, 0), QPoint(x + 34, 34)}) {
                if (painted) {
                    QCOMPARE(image.pixelColor(p).rgb(), colourOf(i).rgb());
                } else {
                    QCOMPARE(image.pixelColor(p).rgb(), background.rgb());
                }
            }
            // The gap between two pictures stays empty.
            QCOMPARE(image.pixelColor(x + 37, 17).rgb(), background.rgb());
        }
        // The separator, 35 pixels left of the middle, in the palette's window colour.
        const QColor window = view.palette().window().color();
        // That is x = 265. The samples at 5 and 29 are the ends of the line, and those at 4 and 30
        // lie just outside it.
        QCOMPARE(image.pixelColor(middle - 35, 17).rgb(), window.rgb());
        QCOMPARE(image.pixelColor(middle - 35, 5).rgb(), window.rgb());
        // From 5 pixels below the top to 5 above the bottom.
        QCOMPARE(image.pixelColor(middle - 35, 29).rgb(), window.rgb());
        QCOMPARE(image.pixelColor(middle - 35, 4).rgb(), background.rgb());
        QCOMPARE(image.pixelColor(middle - 35, 30).rgb(), background.rgb());
    }

    void indicatorIsPainted()
    {
        Group group(names(1));
        QListView view;
        view.setModel(&group.groups);
        MergeDelegate delegate(&view);
        const QImage image = paintRow(view, delegate, group.groups.index(0, 0), 600);
        // Icon or drawn triangle: something in the first column of the row.
        bool drawn = false;
        // The pictures start at x = 300 and the separator is at 265, so neither can be what is
        // found here. The search ends at the first changed pixel.
        for (int x = 0; x < 19 && !drawn; ++x) {
            for (int y = 0; y < 35 && !drawn; ++y) {
                drawn = image.pixelColor(x, y) != background;
            }
        }
        QVERIFY(drawn);
    }

    // The row draws at most five pictures, but the panel must name all seven matches. A click on
    // the group toggles the panel: the first opens it, the second closes it and the third opens it
    // again.
    void panelListsEveryMatch()
    {
        Group group(names(7));
        QListView view;
        view.setModel(&group.groups);
        MergeDelegate delegate(&view);
        const QModelIndex index = group.groups.index(0, 0);
        delegate.onClickContactParent(index);
        QVERIFY(delegate.isExtended(index));
        auto *panel = qobject_cast<QLabel *>(delegate.extender(index));
        QVERIFY(panel);
        QString expected;
        for (int i = 0; i < 7; ++i) {
            // One entry per match in the order of the children: the name, the reasons for the
            // match, then a paragraph tag.
            expected += QStringLiteral("Person %1: Name<p/>").arg(i);
        }
        QCOMPARE(panel->text(), expected);
        QCOMPARE(panel->alignment(), Qt::AlignRight);
        QCOMPARE(panel->frameStyle(), int(QFrame::StyledPanel | QFrame::Sunken));
        // As a child of the viewport, the panel is placed in the same coordinates as the rows.
        QCOMPARE(panel->parentWidget(), view.viewport());
        // The row makes room for the panel.
        QStyleOptionViewItem option;
        option.initFrom(&view);
        // The open panel adds to the row's own 35 pixels; otherwise it would cover the next group.
        QVERIFY(delegate.sizeHint(option, index).height() >= 35 + panel->sizeHint().height());

        delegate.onClickContactParent(index);
        QVERIFY(!delegate.isExtended(index));
        delegate.onClickContactParent(index);
        QVERIFY(delegate.isExtended(index));
    }

    // The panel text is rich text, so the name must be escaped while the delegate's own tag is
    // not. Without that, this name would show in bold and lose its brackets.
    void namesShowAsTyped()
    {
        Group group({QStringLiteral("<b>Bold</b> & Co")});
        QListView view;
        view.setModel(&group.groups);
        MergeDelegate delegate(&view);
        const QModelIndex index = group.groups.index(0, 0);
        delegate.onClickContactParent(index);
        auto *panel = qobject_cast<QLabel *>(delegate.extender(index));
        QVERIFY(panel);
        QCOMPARE(panel->text(), QStringLiteral("&lt;b&gt;Bold&lt;/b&gt; &amp; Co: Name<p/>"));
    }

    void selectionMovesThePanel()
    {
        Group first(names(2));
        QStandardItemModel &model = first.groups;
        // This second group has no children, so it has no matches.
        model.appendRow(new QStandardItem(QStringLiteral("Other")));
        QListView view;
        view.setModel(&model);
        MergeDelegate delegate(&view);
        const QModelIndex a = model.index(0, 0);
        const QModelIndex b = model.index(1, 0);

        // The arguments are the newly selected and the newly deselected rows, as in
        // QItemSelectionModel's signal. The second call passes both, so one panel opens and the
        // other closes in a single step.
        delegate.onSelectedContactsChanged(QItemSelection(a, a), QItemSelection());
        QVERIFY(delegate.isExtended(a));
        delegate.onSelectedContactsChanged(QItemSelection(b, b), QItemSelection(a, a));
        QVERIFY(!delegate.isExtended(a));
        QVERIFY(delegate.isExtended(b));
        // A group without matches gets an empty panel.
        QCOMPARE(qobject_cast<QLabel *>(delegate.extender(b))->text(), QString());
        // The panel of the first group is gone from the delegate, not just hidden.
        QCOMPARE(delegate.extenderCount(), 1);
    }
};

// Widgets and pixmaps need a full QApplication.
QTEST_MAIN(MergeDelegateTest)
#include "tst_mergedelegate.moc"
