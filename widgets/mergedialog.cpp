/*
 * Finds duplicate persons in a persons model, lists them as groups and merges the ones the user
 * picks. A search job delivers matches, which are joined into groups; each group becomes a row
 * whose children carry the matches of a spanning tree, and those matches are later read back from
 * the rows and handed to the solver job. Under the evidence rule a second list holds the groups
 * that are not strong. The rule has to be set before the model, because setting a model with rows
 * starts the one search. The merging flag keeps merges and keep-apart requests from overlapping.
 */
#include "mergedialog.h"

#include "membertree_p.h"
#include "mergedelegate.h"
#include "widgets_debug.h"

#include <duplicatesfinder.h>
#include <gradedmatch.h>
#include <match.h>
#include <matchessolver.h>
#include <matchgroup.h>
#include <personmanager.h>
#include <personphoto.h>
#include <personsmodel.h>
#include <solvedgroup.h>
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
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace Sorevan
{
namespace
{
/// Role of a group item: the URIs of its persons, as a QStringList.
constexpr int GroupPersonsRole = Qt::UserRole + 5;
/// Shown at most in the summary of a merge; the rest are counted.
constexpr int MaxSummaryLines = 8;
}

/// One list of groups: its view, its model and its delegate.
struct GroupList
{
    // The dialog owns the view and the model; the delegate is a child of the view. In the review
    // list all three stay null unless the evidence rule is used.
    QListView *view = nullptr;
    QStandardItemModel *model = nullptr;
    MergeDelegate *delegate = nullptr;
};

// State and work behind MergeDialog, which creates it in its constructor and deletes it in its
// destructor. It is no QObject, so the connections made here use the dialog or a delegate as
// receiver.
class MergeDialogPrivate
{
public:
    explicit MergeDialogPrivate(MergeDialog *q)
        : q(q)
    {
    }

    /// The one place that makes the dialog's duplicates search.
    DuplicatesFinder *createFinder() const
    {
        // Made without a parent; the dialog tracks it through a QPointer, which turns null once
        // the job is gone.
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
    /// One row of @p list per group of @p matches, with a child row for each of its other persons.
    void addGroups(const QList<Match> &matches);
    /// The groups of @p graded: strong ones in the first list, the others in the list for review.
    void addGradedGroups(const QList<GradedMatch> &graded);
    /// The group row for @p group, its children joined to it by the pairs @p tree picks.
    QStandardItem *groupItem(const MatchGroup &group, const QList<Match> &matches, const QList<QPair<QString, QString>> &pairs,
                             const QList<qsizetype> &treePairs) const;
    void installDelegate(GroupList &list);
    /// The review list, made when the evidence rule's results arrive.
    void addReviewList();
    void updateButtons();

    /// The matches of @p rows (group rows of @p model), and the rows by their first person.
    static QList<Match> matchesOf(const QStandardItemModel *model, const QList<int> &rows);
    /// Merges the groups of @p matches; with @p closing, accepts the dialog after unless a group failed.
    void startSolver(const QList<Match> &matches, bool closing);
    void solverFinished(MatchesSolver *solver);
    void keepApart(const QPersistentModelIndex &group);
    void removeGroupsOf(const QList<SolvedGroup> &solved);
    void showStatus(const QString &text);

    MergeDialog *const q;
    PersonsModel *personsModel = nullptr;
    // Read by createFinder(), searchForDuplicatesFinished() and installDelegate(), so a change
    // between the start of the search and its result would mix two modes.
    DuplicatesFinder::Rule rule = DuplicatesFinder::ExactNameRule;
    /// The groups (the strong groups under the evidence rule); the Part's one list.
    GroupList groups;
    /// The groups for review under the evidence rule; no view before its results.
    GroupList review;
    // This label, reviewLabel and mergeStrong are made together in addReviewList() and are null
    // before it.
    QLabel *strongLabel = nullptr;
    QLabel *reviewLabel = nullptr;
    QLabel *status = nullptr;
    QDialogButtonBox *buttons = nullptr;
    QPushButton *mergeStrong = nullptr;
    /// Deletes itself after its result; the flag keeps the search to one per dialog.
    QPointer<DuplicatesFinder> finder;
    bool searchStarted = false;
    /// A second OK while the merges run would ask for them again.
    bool merging = false;
    // Set by startSolver(): true for OK, false for "Merge All Strong", which leaves the dialog
    // open for the remaining groups.
    bool closeWhenDone = false;
    // Adds up over the merge runs, failed groups included, so a group tried twice can appear
    // twice.
    QList<SolvedGroup> solved;
    VyPixmapSequenceWidget *sequence = nullptr;
};
}

using namespace Sorevan;

// A person without a usable picture gets an empty icon and a warning in the log; the row is still
// shown.
QIcon MergeDialogPrivate::decorationOf(const QVariant &photo)
{
    const QMetaType type = photo.metaType();
    if (type == QMetaType::fromType<QIcon>()) {
        return photo.value<QIcon>();
    }
    // Images, pixmaps and local files are turned into pictures as everywhere else.
    const QPixmap pixmap = pixmapFromPicture(photo);
    if (pixmap.isNull()) {
        qCWarning(LX_PEOPLE_WIDGETS) << "unknown decoration type" << photo.typeName();
        return QIcon();
    }
    return QIcon(pixmap);
}

QStandardItem *MergeDialogPrivate::itemForPerson(const QModelIndex &person) const
{
    auto *item = new QStandardItem;
    item->setCheckable(true);
    // 0 is Qt::Unchecked: OK merges no group that the user has not ticked. Child items get the box
    // too, but onMergeButtonClicked() looks at the group rows alone.
    item->setData(0, Qt::CheckStateRole);
    item->setData(MergeDelegate::pictureSize(), Qt::SizeHintRole);
    item->setData(true, VyExtendableItemDelegate::ShowExtensionIndicatorRole);
    item->setData(person.data(PersonsModel::FormattedNameRole).toString(), Qt::DisplayRole);
    item->setData(decorationOf(person.data(PersonsModel::PhotoRole)), Qt::DecorationRole);
    return item;
}

namespace
{
// Entry i belongs to matches.at(i). Groups name their pairs by position, so every match needs its
// entry: leaving one out would shift all later positions.
QList<QPair<QString, QString>> urisOf(const QList<Match> &matches)
{
    QList<QPair<QString, QString>> pairs;
    pairs.reserve(matches.size());
    for (const Match &match : matches) {
        pairs.append(
            {match.lowerIndex.data(PersonsModel::PersonUriRole).toString(), match.upperIndex.data(PersonsModel::PersonUriRole).toString()});
    }
    return pairs;
}
}

// The pairs to build the tree from are passed apart from group.pairs, so a strong group can be
// joined by its strong pairs alone. treePairs must not be empty, as its first entry is read.
QStandardItem *MergeDialogPrivate::groupItem(const MatchGroup &group, const QList<Match> &matches,
                                             const QList<QPair<QString, QString>> &pairs, const QList<qsizetype> &treePairs) const
{
    MatchGroup tree = group;
    tree.pairs = treePairs;
    const MemberTree members = MemberTree::of(tree, pairs);
    const qsizetype firstPair = tree.pairs.first();
    const Match &first = matches.at(firstPair);
    const bool rootIsLower = pairs.at(firstPair).first == group.persons.first();
    QStandardItem *parent = itemForPerson(rootIsLower ? first.lowerIndex : first.upperIndex);
    // The URIs of the whole group, root included; solverFinished(), removeGroupsOf() and
    // keepApart() get the group's persons from here.
    parent->setData(group.persons, GroupPersonsRole);
    // One row per person: the match that joins it to the group goes with it.
    for (const MemberTree::Branch &branch : members.branches) {
        const Match &match = matches.at(branch.pair);
        // Picks the side of the match that is the branch's own person. For the pair (A, B) with
        // branch B, the first URI is A, so the child shows the upper index.
        QStandardItem *child = itemForPerson(pairs.at(branch.pair).first == branch.person ? match.lowerIndex : match.upperIndex);
        child->setData(QVariant::fromValue(match), MergeDialog::MatchRole);
        parent->appendRow(child);
    }
    return parent;
}

// For matches A~B, B~C and A~C one row appears with two children, since one of the three pairs
// joins nothing new and is dropped from the tree.
void MergeDialogPrivate::addGroups(const QList<Match> &matches)
{
    const QList<QPair<QString, QString>> pairs = urisOf(matches);
    // The groups the solver will merge: persons joined by any chain of matches.
    const QList<MatchGroup> found = groupPairs(pairs);
    for (const MatchGroup &group : found) {
        groups.model->appendRow(groupItem(group, matches, pairs, group.pairs));
    }
    // Sorts by the shown name. QStandardItem sorts recursively, so the children end up by name as
    // well and no longer in tree order; code that reads them must not count on parents coming
    // first.
    groups.model->invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
}

// The lists graded, matches and pairs run in parallel, so a position from a group is good in all
// of them. addReviewList() must have been called before, since review.model takes the rows that
// are not strong.
void MergeDialogPrivate::addGradedGroups(const QList<GradedMatch> &graded)
{
    QList<Match> matches;
    matches.reserve(graded.size());
    for (const GradedMatch &pair : graded) {
        matches.append(pair.match);
    }
    const QList<QPair<QString, QString>> pairs = urisOf(matches);
    const QList<MatchGroup> found = groupPairs(pairs);
    for (const MatchGroup &group : found) {
        const bool strong = isStrongGroup(group, graded);
        // A strong group's rows come with strong matches only, so merging
        // it asks for nothing that needs a look.
        QList<qsizetype> treePairs;
        // A group for review passes all its pairs on. Of a strong one with A~B and B~C strong and
        // A~C weaker, A~B and B~C remain.
        for (qsizetype position : group.pairs) {
            if (!strong || graded.at(position).strength == GradedMatch::Strong) {
                treePairs.append(position);
            }
        }
        QStandardItem *item = groupItem(group, matches, pairs, treePairs);
        // All pairs go to the panel, also those the tree left out, so the user sees the weaker
        // evidence too. In this block the name hides the function groupPairs() called above.
        QList<GradedMatch> groupPairs;
        groupPairs.reserve(group.pairs.size());
        for (qsizetype position : group.pairs) {
            groupPairs.append(graded.at(position));
        }
        item->setData(QVariant::fromValue(groupPairs), MergeDelegate::GroupPairsRole);
        (strong ? groups : review).model->appendRow(item);
    }
    groups.model->invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
    review.model->invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
}

// Needs a view that already has its model: setModel() creates the selection model connected here,
// and a later setModel() would replace it and leave the delegate without selection changes.
void MergeDialogPrivate::installDelegate(GroupList &list)
{
    list.delegate = new MergeDelegate(list.view);
    list.view->setItemDelegate(list.delegate);
    QObject::connect(list.view->selectionModel(), &QItemSelectionModel::selectionChanged, list.delegate,
                     &MergeDelegate::onSelectedContactsChanged);
    QObject::connect(list.view, &QAbstractItemView::doubleClicked, list.delegate, &MergeDelegate::onClickContactParent);
    if (rule == DuplicatesFinder::EvidenceRule) {
        list.delegate->setKeepApartOffered(true);
        QObject::connect(list.delegate, &MergeDelegate::keepApartRequested, q, [this](const QPersistentModelIndex &group) {
            keepApart(group);
        });
    }
}

// Positions are taken from the groups view. The column starts as label, groups, sequence, status,
// buttons; the strong label pushes the groups from 1 to 2, so the review label goes to 3 and the
// review view to 4.
void MergeDialogPrivate::addReviewList()
{
    // The constructor installs a QVBoxLayout, which makes the static cast valid.
    auto *layout = static_cast<QVBoxLayout *>(q->layout());
    strongLabel = new QLabel(vyi18ndc("sorevan6", "@title:group", "Strong: the same person beyond doubt"), q);
    strongLabel->setObjectName(QStringLiteral("strongLabel"));
    layout->insertWidget(layout->indexOf(groups.view), strongLabel);
    groups.view->setObjectName(QStringLiteral("strongGroups"));

    review.model = new QStandardItemModel(q);
    review.view = new QListView(q);
    review.view->setObjectName(QStringLiteral("reviewGroups"));
    review.view->setModel(review.model);
    review.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reviewLabel = new QLabel(vyi18ndc("sorevan6", "@title:group", "For review: look at the evidence before merging"), q);
    reviewLabel->setObjectName(QStringLiteral("reviewLabel"));
    const int after = layout->indexOf(groups.view) + 1;
    layout->insertWidget(after, reviewLabel);
    layout->insertWidget(after + 1, review.view, 1);
    // The same stretch as the review view, so both lists share the free height evenly.
    layout->setStretchFactor(groups.view, 1);

    mergeStrong = buttons->addButton(vyi18ndc("sorevan6", "@action:button", "Merge All Strong"), QDialogButtonBox::ActionRole);
    mergeStrong->setObjectName(QStringLiteral("mergeAllStrong"));
    // Ignores the check boxes and takes all rows of the strong list. The dialog stays open
    // afterwards, so the groups for review can still be looked at.
    QObject::connect(mergeStrong, &QPushButton::clicked, q, [this] {
        QList<int> rows;
        for (int row = 0; row < groups.model->rowCount(); ++row) {
            rows.append(row);
        }
        startSolver(matchesOf(groups.model, rows), false);
    });
}

// Call after a change to the rows or to merging: the counts in the labels and the state of the
// button are computed afresh here.
void MergeDialogPrivate::updateButtons()
{
    if (mergeStrong) {
        mergeStrong->setEnabled(!merging && groups.model->rowCount() > 0);
    }
    // Stands for the two labels as well, which are made along with the view.
    if (review.view) {
        strongLabel->setText(vyi18ndc("sorevan6", "@title:group", "Strong: the same person beyond doubt (%1)", groups.model->rowCount()));
        reviewLabel->setText(
            vyi18ndc("sorevan6", "@title:group", "For review: look at the evidence before merging (%1)", review.model->rowCount()));
    }
}

// Gives one match per child: a group of four persons adds three. The model may be null as long as
// rows is empty, which onMergeButtonClicked() relies on.
QList<Match> MergeDialogPrivate::matchesOf(const QStandardItemModel *model, const QList<int> &rows)
{
    QList<Match> matches;
    for (int row : rows) {
        const QStandardItem *group = model->item(row, 0);
        for (int i = 0; i < group->rowCount(); ++i) {
            matches << group->child(i, 0)->data(MergeDialog::MatchRole).value<Match>();
        }
    }
    return matches;
}

// A request during a run is dropped, not queued. The lists are disabled until solverFinished(), so
// the user cannot change checks or selection meanwhile.
void MergeDialogPrivate::startSolver(const QList<Match> &matches, bool closing)
{
    if (merging) {
        return;
    }
    merging = true;
    auto *solver = new MatchesSolver(matches, personsModel, q);
    solver->start();
    sequence->show();
    groups.view->setEnabled(false);
    if (review.view) {
        review.view->setEnabled(false);
    }
    updateButtons();
    // Connected after start(): the work runs from the event loop.
    QObject::connect(solver, &VyJob::result, q, [this, solver] {
        solverFinished(solver);
    });
    // Set before control returns to the event loop, so solverFinished() sees the value of this
    // run.
    closeWhenDone = closing;
}

// The order matters: names are collected while the rows still exist, then settled rows are
// removed, then the signal goes out, and accept() comes last.
void MergeDialogPrivate::solverFinished(MatchesSolver *solver)
{
    merging = false;
    sequence->hide();
    groups.view->setEnabled(true);
    if (review.view) {
        review.view->setEnabled(true);
    }
    const QList<SolvedGroup> now = solver->solvedGroups();
    solved += now;

    // What became of each group, in words, with the group's name.
    QHash<QString, QString> nameOf;
    // review.model is null without the evidence rule; the loop condition skips it.
    for (const QStandardItemModel *model : {groups.model, review.model}) {
        for (int row = 0; model && row < model->rowCount(); ++row) {
            const QStandardItem *item = model->item(row);
            const QStringList persons = item->data(GroupPersonsRole).toStringList();
            for (const QString &person : persons) {
                // Every person leads to the name of its row, so the first member of a solved group
                // is enough to find the name, whichever person of the row it is.
                nameOf.insert(person, item->text());
            }
        }
    }
    QStringList lines;
    int merged = 0;
    for (const SolvedGroup &group : now) {
        const QString name = nameOf.value(group.members.value(0));
        switch (group.outcome) {
        case SolvedGroup::Merged:
            ++merged;
            lines << vyi18ndcp("sorevan6", "@info merge outcome", "%2: merged (%1 entry)", "%2: merged (%1 entries)",
                               int(group.members.size()), name);
            break;
        case SolvedGroup::KeptApart:
            // Adds 1 if the outcome lists any persons and 0 if it lists none.
            merged += !group.persons.isEmpty();
            lines << vyi18ndcp("sorevan6", "@info merge outcome", "%2: merged, %1 kept apart (recorded as not the same person)",
                               "%2: merged, %1 kept apart (recorded as not the same person)", int(group.keptApart.size()), name);
            break;
        case SolvedGroup::Failed:
            lines << vyi18ndc("sorevan6", "@info merge outcome", "%1: not merged: %2", name, group.errorText);
            break;
        }
    }
    // With 11 groups, 8 lines stay and a last line counts the other 3.
    if (lines.size() > MaxSummaryLines) {
        const int more = int(lines.size()) - MaxSummaryLines;
        lines = lines.mid(0, MaxSummaryLines);
        lines << vyi18ndcp("sorevan6", "@info merge outcome", "… and %1 more", "… and %1 more", more);
    }
    // One group gets a plain sentence; three groups of which one failed give "Merged 2 of 3
    // groups."
    QString summary = now.size() == 1
        ? (merged ? vyi18ndc("sorevan6", "@info", "Merged the group.") : vyi18ndc("sorevan6", "@info", "The group was not merged."))
        : vyi18ndcp("sorevan6", "@info", "Merged %1 of %2 groups.", "Merged %1 of %2 groups.", merged, int(now.size()));
    // An error of the job as a whole takes the headline; the lines per group stay below it.
    if (solver->error() != 0) {
        summary = solver->errorText();
    }
    showStatus(summary + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    removeGroupsOf(now);
    updateButtons();
    Q_EMIT q->groupsMerged(now);
    // A failure keeps the dialog open, saying what failed.
    if (closeWhenDone && solver->error() == 0) {
        q->accept();
    }
}

// Finds rows by the first member of each settled group; one shared person is enough to remove a
// row.
void MergeDialogPrivate::removeGroupsOf(const QList<SolvedGroup> &done)
{
    // A group that failed stays, to be tried again.
    QSet<QString> settled;
    for (const SolvedGroup &group : done) {
        if (group.outcome != SolvedGroup::Failed) {
            settled.insert(group.members.value(0));
        }
    }
    for (QStandardItemModel *model : {groups.model, review.model}) {
        // Goes from the last row up, so removing a row does not shift those still to be visited. A
        // null model starts at -1 and is passed over.
        for (int row = model ? model->rowCount() - 1 : -1; row >= 0; --row) {
            const QStringList persons = model->item(row)->data(GroupPersonsRole).toStringList();
            if (std::any_of(persons.cbegin(), persons.cend(), [&settled](const QString &p) {
                    return settled.contains(p);
                })) {
                model->removeRow(row);
            }
        }
    }
}

// Records every pair of the group, not just the pairs that were matched: four persons make six
// calls (3 + 2 + 1). The first failure ends both loops through ok and leaves the row in its list.
void MergeDialogPrivate::keepApart(const QPersistentModelIndex &group)
{
    if (!group.isValid() || merging) {
        return;
    }
    // Persons and name are read before the row is removed, because the index is no longer valid
    // after that.
    const QStringList persons = group.data(GroupPersonsRole).toStringList();
    const QString name = group.data(Qt::DisplayRole).toString();
    PersonManager *manager = PersonManager::instance();
    QString error;
    bool ok = true;
    for (qsizetype i = 0; i < persons.size() && ok; ++i) {
        for (qsizetype j = i + 1; j < persons.size() && ok; ++j) {
            ok = manager->separateContacts(persons.at(i), persons.at(j), &error);
        }
    }
    if (!ok) {
        showStatus(vyi18ndc("sorevan6", "@info", "Could not record that the entries of %1 are different people: %2", name, error));
        return;
    }
    // An index hands out its model as const; the models behind these rows are the dialog's own and
    // were not created const.
    auto *model = const_cast<QAbstractItemModel *>(group.model());
    model->removeRow(group.row());
    showStatus(vyi18ndcp("sorevan6", "@info", "Recorded that the %1 entry of %2 is a different person: it is not suggested again.",
                         "Recorded that the %1 entries of %2 are different people: they are not suggested again.", int(persons.size()),
                         name));
    updateButtons();
}

// An empty text hides the label, so it takes no room in the layout.
void MergeDialogPrivate::showStatus(const QString &text)
{
    status->setText(text);
    status->setVisible(!text.isEmpty());
}

// Builds the form for a single list; the review list and the delegates are added when the search
// result arrives.
MergeDialog::MergeDialog(QWidget *parent)
    : QDialog(parent)
    , d(new MergeDialogPrivate(this))
{
    setWindowTitle(vyi18nd("sorevan6", "Duplicates Manager"));
    auto *layout = new QVBoxLayout(this);
    setMinimumSize(450, 350);

    d->groups.model = new QStandardItemModel(this);
    d->groups.view = new QListView(this);
    d->groups.view->setModel(d->groups.model);
    d->groups.view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *label = new QLabel(vyi18nd("sorevan6", "Select contacts to be merged"), this);

    d->buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(d->buttons, &QDialogButtonBox::accepted, this, &MergeDialog::onMergeButtonClicked);
    connect(d->buttons, &QDialogButtonBox::rejected, this, &MergeDialog::reject);

    d->sequence = new VyPixmapSequenceWidget(this);
    d->sequence->setSequence(VyPixmapSequence(QStringLiteral("process-working"), 22));
    d->sequence->setInterval(100);
    d->sequence->setVisible(false);

    d->status = new QLabel(this);
    d->status->setObjectName(QStringLiteral("mergeStatus"));
    d->status->setWordWrap(true);
    d->status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    d->status->setVisible(false);

    layout->addWidget(label);
    layout->addWidget(d->groups.view);
    layout->addWidget(d->sequence);
    layout->addWidget(d->status);
    layout->addWidget(d->buttons);
}

MergeDialog::~MergeDialog()
{
    delete d;
}

// Does not restart a search: a rule set after it began no longer reaches the finder.
void MergeDialog::setDuplicatesRule(DuplicatesFinder::Rule rule)
{
    d->rule = rule;
}

DuplicatesFinder::Rule MergeDialog::duplicatesRule() const
{
    return d->rule;
}

QList<SolvedGroup> MergeDialog::solvedGroups() const
{
    return d->solved;
}

// A model with rows is searched at once. With an empty one the first call logs a warning, and
// modelInitialized then brings the real start. If the search has already been started when the
// signal comes, that call ends at the searchStarted test.
void MergeDialog::setPersonsModel(PersonsModel *model)
{
    d->personsModel = model;
    if (model) {
        searchForDuplicates();
        connect(model, &PersonsModel::modelInitialized, this, &MergeDialog::searchForDuplicates);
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
    // Connected before start(), so the result cannot be missed.
    connect(d->finder, &VyJob::result, this, &MergeDialog::searchForDuplicatesFinished);
    d->finder->start();
}

// addReviewList() comes first because graded groups are put into its model, and the delegates
// follow once the views exist. updateButtons() is last, as it counts the rows.
void MergeDialog::searchForDuplicatesFinished(VyJob *job)
{
    Q_UNUSED(job)
    const bool graded = d->rule == DuplicatesFinder::EvidenceRule;
    if (graded) {
        d->addReviewList();
    }
    // Null if the finder is gone already; the lists then stay empty but still get their delegates.
    if (d->finder) {
        if (graded) {
            d->addGradedGroups(d->finder->gradedResults());
        } else {
            d->addGroups(d->finder->results());
        }
    }
    d->installDelegate(d->groups);
    if (graded) {
        d->installDelegate(d->review);
    }
    d->updateButtons();
}

// Ticked groups of both lists go into one run, and the dialog closes if it ends without error.
// Groups that are selected but not ticked are left alone.
void MergeDialog::onMergeButtonClicked()
{
    if (d->merging) {
        return;
    }
    QList<Match> matches;
    for (const QStandardItemModel *model : {d->groups.model, d->review.model}) {
        QList<int> rows;
        for (int row = 0; model && row < model->rowCount(); ++row) {
            if (model->item(row, 0)->data(Qt::CheckStateRole).toInt() == Qt::Checked) {
                rows.append(row);
            }
        }
        matches += MergeDialogPrivate::matchesOf(model, rows);
    }
    d->startSolver(matches, true);
}
