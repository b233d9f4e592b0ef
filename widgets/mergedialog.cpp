/*
 * Runs the duplicates search, shows its matches as a two-level item model and hands the ticked
 * ones to a solver. setPersonsModel() starts the search at once or leaves it to the model's
 * initialization signal; the finished search fills the list and only then installs the delegate.
 * Top-level items are groups and carry the tick that counts, while their children carry the
 * matches themselves. Pressing OK collects the matches of the ticked groups and starts the merge
 * job, whose end accepts the dialog. Two flags keep the search and the merge from being started
 * twice.
 */
#include "mergedialog.h"

#include "mergedelegate.h"
#include "widgets_debug.h"

#include <duplicatesfinder.h>
#include <match.h>
#include <matchessolver.h>
#include <personsmodel.h>
#include <vyi18n.h>
#include <vyjob.h>
#include <vypixmapsequence.h>
#include <vypixmapsequencewidget.h>

#include <QDialogButtonBox>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace Sorevan
{
class MergeDialogPrivate
{
public:
    /// The one place that makes the dialog's duplicates search.
    DuplicatesFinder *createFinder() const
    {
        auto *finder = new DuplicatesFinder(personsModel, nullptr);
        finder->setRule(rule);
        return finder;
    }
    /// A checkable item showing the person at @p person, sized for the delegate.
    QStandardItem *itemForPerson(const QModelIndex &person) const;
    static QIcon decorationOf(const QVariant &photo);
    void addGroups(const QList<Match> &matches);

    PersonsModel *personsModel = nullptr;
    DuplicatesFinder::Rule rule = DuplicatesFinder::ExactNameRule;
    QListView *view = nullptr;
    MergeDelegate *delegate = nullptr;
    QStandardItemModel *model = nullptr;
    /// Deletes itself after its result; the flag keeps the search to one per dialog.
    QPointer<DuplicatesFinder> finder;
    bool searchStarted = false;
    /// A second OK while the merges run would ask for them again.
    bool merging = false;
    VyPixmapSequenceWidget *sequence = nullptr;
};
}

using namespace Sorevan;

// Brings the photo to the QIcon that the delegate reads, whether the model delivers an icon, a
// pixmap or an image. Another type, or no value at all, logs a warning and gives an empty icon, so
// the person is still listed.
QIcon MergeDialogPrivate::decorationOf(const QVariant &photo)
{
    const QMetaType type = photo.metaType();
    if (type == QMetaType::fromType<QIcon>()) {
        return photo.value<QIcon>();
    }
    if (type == QMetaType::fromType<QPixmap>()) {
        return QIcon(photo.value<QPixmap>());
    }
    if (type == QMetaType::fromType<QImage>()) {
        return QIcon(QPixmap::fromImage(photo.value<QImage>()));
    }
    qCWarning(LX_PEOPLE_WIDGETS) << "unknown decoration type" << photo.typeName();
    return QIcon();
}

QStandardItem *MergeDialogPrivate::itemForPerson(const QModelIndex &person) const
{
    auto *item = new QStandardItem;
    item->setCheckable(true);
    // 0 is Qt::Unchecked: nothing is merged unless the user ticks it.
    item->setData(0, Qt::CheckStateRole);
    item->setData(MergeDelegate::pictureSize(), Qt::SizeHintRole);
    item->setData(true, VyExtendableItemDelegate::ShowExtensionIndicatorRole);
    item->setData(person.data(PersonsModel::FormattedNameRole).toString(), Qt::DisplayRole);
    item->setData(decorationOf(person.data(PersonsModel::PhotoRole)), Qt::DecorationRole);
    return item;
}

// Makes one pass over the matches in their given order. With (A,B), (B,C), (A,D), the first opens
// group A and maps B to A; the second finds B mapped to A, joins that group and maps C to A; the
// third joins as well. The result is one row A with the children B, C and D.
void MergeDialogPrivate::addGroups(const QList<Match> &matches)
{
    // Persons joined by a chain of matches go into the group of the first
    // match that named one of them.
    QHash<QPersistentModelIndex, QPersistentModelIndex> representatives;
    QHash<QPersistentModelIndex, QList<Match>> groups;
    for (const Match &match : matches) {
        const QPersistentModelIndex representative = representatives.value(match.lowerIndex, match.lowerIndex);
        auto group = groups.find(representative);
        if (group != groups.end()) {
            group->append(match);
        } else {
            // No group was found, so the representative is match.lowerIndex itself: a person gets
            // mapped to another one only after that one's group exists.
            groups.insert(match.lowerIndex, {match});
        }
        representatives.insert(match.upperIndex, representative);
    }

    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QList<Match> &group = it.value();
        // The first match opened the group, so its lowerIndex is the representative shown in the
        // row.
        QStandardItem *parent = itemForPerson(group.first().lowerIndex);
        model->appendRow(parent);
        for (const Match &match : group) {
            QStandardItem *child = itemForPerson(match.upperIndex);
            // Both the delegate's panel and onMergeButtonClicked() read the match back from this
            // role.
            child->setData(QVariant::fromValue(match), MergeDialog::MatchRole);
            parent->appendRow(child);
        }
    }
    // A QHash is walked in no fixed order; sorting by the displayed name gives the list a stable
    // one.
    model->invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
}

MergeDialog::MergeDialog(QWidget *parent)
    : QDialog(parent)
    , d(new MergeDialogPrivate)
{
    setWindowTitle(vyi18nd("sorevan6", "Duplicates Manager"));
    auto *layout = new QVBoxLayout(this);
    setMinimumSize(450, 350);

    d->model = new QStandardItemModel(this);
    d->view = new QListView(this);
    d->view->setModel(d->model);
    // Items are editable by default, and a double-click has to toggle the panel instead of opening
    // an editor.
    d->view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *label = new QLabel(vyi18nd("sorevan6", "Select contacts to be merged"), this);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, SIGNAL(accepted()), this, SLOT(onMergeButtonClicked()));
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));

    d->sequence = new VyPixmapSequenceWidget(this);
    d->sequence->setSequence(VyPixmapSequence(QStringLiteral("process-working"), 22));
    d->sequence->setInterval(100);
    d->sequence->setVisible(false);

    layout->addWidget(label);
    layout->addWidget(d->view);
    layout->addWidget(d->sequence);
    layout->addWidget(buttons);
}

MergeDialog::~MergeDialog()
{
    // The widgets and the item model are children of the dialog and are deleted with it, not
    // through d.
    delete d;
}

void MergeDialog::setDuplicatesRule(DuplicatesFinder::Rule rule)
{
    // The rule is only stored here and read by createFinder(), so a change after the search has
    // started does not affect the list.
    d->rule = rule;
}

DuplicatesFinder::Rule MergeDialog::duplicatesRule() const
{
    return d->rule;
}

void MergeDialog::setPersonsModel(PersonsModel *model)
{
    d->personsModel = model;
    if (model) {
        searchForDuplicates();
        // Covers a model that is still empty: the call above then returns without starting, and
        // this signal tries again. If the search has already started, the later call ends at the
        // searchStarted check.
        connect(model, SIGNAL(modelInitialized(bool)), this, SLOT(searchForDuplicates()));
    }
}

void MergeDialog::searchForDuplicates()
{
    if (!d->personsModel || d->personsModel->rowCount() == 0 || d->searchStarted) {
        qCWarning(LX_PEOPLE_WIDGETS) << "MergeDialog failed to launch the duplicates research";
        return;
    }
    d->searchStarted = true;
    d->finder = d->createFinder();
    // Connected before start(), so that the result cannot be missed.
    connect(d->finder, SIGNAL(result(VyJob *)), this, SLOT(searchForDuplicatesFinished(VyJob *)));
    d->finder->start();
}

void MergeDialog::searchForDuplicatesFinished(VyJob *job)
{
    Q_UNUSED(job)
    if (d->finder) {
        // results() has to be read here, while the finder still exists; the guarded pointer is
        // null if it is already gone.
        d->addGroups(d->finder->results());
    }
    d->delegate = new MergeDelegate(d->view);
    d->view->setItemDelegate(d->delegate);
    // The selection model exists because the constructor gave the view its model. Replacing that
    // model would replace the selection model too and cut this connection.
    connect(d->view->selectionModel(), SIGNAL(selectionChanged(QItemSelection, QItemSelection)), d->delegate,
            SLOT(onSelectedContactsChanged(QItemSelection, QItemSelection)));
    connect(d->view, SIGNAL(doubleClicked(QModelIndex)), d->delegate, SLOT(onClickContactParent(QModelIndex)));
}

void MergeDialog::onMergeButtonClicked()
{
    if (d->merging) {
        return;
    }
    // Never reset, since the dialog closes itself when the solver finishes.
    d->merging = true;
    QList<Match> matches;
    for (int row = 0; row < d->model->rowCount(); ++row) {
        const QStandardItem *group = d->model->item(row, 0);
        // The group's tick decides for all of its matches, and the children's own check states are
        // not read. With groups of three and two children and only the first ticked, three matches
        // are collected.
        if (group->data(Qt::CheckStateRole).toInt() != Qt::Checked) {
            continue;
        }
        for (int i = 0; i < group->rowCount(); ++i) {
            matches << group->child(i, 0)->data(MatchRole).value<Match>();
        }
    }
    auto *solver = new MatchesSolver(matches, d->personsModel, this);
    solver->start();
    d->sequence->show();
    // Stops the ticks from changing while the merges run; the buttons stay enabled, so Cancel
    // still works.
    d->view->setEnabled(false);
    connect(solver, SIGNAL(finished(VyJob *)), this, SLOT(accept()));
}
