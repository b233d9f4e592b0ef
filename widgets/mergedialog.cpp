#include "mergedialog.h"

#include "membertree_p.h"
#include "mergedelegate.h"
#include "widgets_debug.h"

#include <duplicatesfinder.h>
#include <match.h>
#include <matchessolver.h>
#include <matchgroup.h>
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
        // The dialog shows and merges groups: persons sharing a name need
        // no match for every two of them.
        finder->setGroupsOnly(true);
        return finder;
    }
    /// A checkable item showing the person at @p person, sized for the delegate.
    QStandardItem *itemForPerson(const QModelIndex &person) const;
    static QIcon decorationOf(const QVariant &photo);
    /// One row per group of @p matches, with a child row for each of its other persons.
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
    item->setData(0, Qt::CheckStateRole);
    item->setData(MergeDelegate::pictureSize(), Qt::SizeHintRole);
    item->setData(true, VyExtendableItemDelegate::ShowExtensionIndicatorRole);
    item->setData(person.data(PersonsModel::FormattedNameRole).toString(), Qt::DisplayRole);
    item->setData(decorationOf(person.data(PersonsModel::PhotoRole)), Qt::DecorationRole);
    return item;
}

void MergeDialogPrivate::addGroups(const QList<Match> &matches)
{
    QList<QPair<QString, QString>> pairs;
    pairs.reserve(matches.size());
    for (const Match &match : matches) {
        pairs.append(
            {match.lowerIndex.data(PersonsModel::PersonUriRole).toString(), match.upperIndex.data(PersonsModel::PersonUriRole).toString()});
    }
    // The groups the solver will merge: persons joined by any chain of matches.
    const QList<MatchGroup> groups = groupPairs(pairs);
    for (const MatchGroup &group : groups) {
        const MemberTree tree = MemberTree::of(group, pairs);
        const Match &first = matches.at(group.pairs.first());
        const QPersistentModelIndex &root =
            pairs.at(group.pairs.first()).first == group.persons.first() ? first.lowerIndex : first.upperIndex;
        QStandardItem *parent = itemForPerson(root);
        model->appendRow(parent);
        // One row per person: the match that joins it to the group goes with it.
        for (const MemberTree::Branch &branch : tree.branches) {
            const Match &match = matches.at(branch.pair);
            QStandardItem *child = itemForPerson(pairs.at(branch.pair).first == branch.person ? match.lowerIndex : match.upperIndex);
            child->setData(QVariant::fromValue(match), MergeDialog::MatchRole);
            parent->appendRow(child);
        }
    }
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
    delete d;
}

void MergeDialog::setDuplicatesRule(DuplicatesFinder::Rule rule)
{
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
    connect(d->finder, SIGNAL(result(VyJob *)), this, SLOT(searchForDuplicatesFinished(VyJob *)));
    d->finder->start();
}

void MergeDialog::searchForDuplicatesFinished(VyJob *job)
{
    Q_UNUSED(job)
    if (d->finder) {
        d->addGroups(d->finder->results());
    }
    d->delegate = new MergeDelegate(d->view);
    d->view->setItemDelegate(d->delegate);
    connect(d->view->selectionModel(), SIGNAL(selectionChanged(QItemSelection, QItemSelection)), d->delegate,
            SLOT(onSelectedContactsChanged(QItemSelection, QItemSelection)));
    connect(d->view, SIGNAL(doubleClicked(QModelIndex)), d->delegate, SLOT(onClickContactParent(QModelIndex)));
}

void MergeDialog::onMergeButtonClicked()
{
    if (d->merging) {
        return;
    }
    d->merging = true;
    QList<Match> matches;
    for (int row = 0; row < d->model->rowCount(); ++row) {
        const QStandardItem *group = d->model->item(row, 0);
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
    d->view->setEnabled(false);
    connect(solver, SIGNAL(finished(VyJob *)), this, SLOT(accept()));
}
