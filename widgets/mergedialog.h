#ifndef SOREVAN_MERGEDIALOG_H
#define SOREVAN_MERGEDIALOG_H

#include "lx6peoplewidgets_export.h"

#include "mergedelegate.h"

#include <duplicatesfinder.h>
#include <solvedgroup.h>

#include <QDialog>

class VyJob;

namespace Sorevan
{
class MergeDialogPrivate;
class PersonsModel;

/**
 * The duplicates manager: searches a persons model for likely duplicates,
 * lists them as groups the user can tick (one row per group, whatever the
 * number of matching pairs in it), and merges the ticked groups when the
 * user presses OK. The dialog accepts itself once the merges are done, or
 * stays open saying which groups could not be merged; Cancel rejects it at
 * any time.
 *
 * Under the evidence rule (setDuplicatesRule()) the strong groups and those
 * for review are listed apart, each group's panel shows the evidence of
 * every pair (which field, the value on either side) and a "Not the Same
 * Person" button that records the group's persons as different people, and
 * "Merge All Strong" merges every strong group at once, the dialog staying
 * open with what was merged.
 */
class LX6PEOPLEWIDGETS_EXPORT MergeDialog : public QDialog
{
    Q_OBJECT
public:
    enum Role {
        /// Role of a group's child items: the Sorevan::Match the child stands for.
        MatchRole = MergeDelegate::MatchRole,
    };
    Q_ENUM(Role)

    explicit MergeDialog(QWidget *parent = nullptr);
    ~MergeDialog() override;

    /**
     * Searches @p model (not owned; it must outlive the dialog) for
     * duplicates: at once when it has rows, else when it is initialized.
     * The search runs once per dialog.
     */
    void setPersonsModel(PersonsModel *model);

    /**
     * The rule the search uses: DuplicatesFinder::ExactNameRule unless set.
     * With DuplicatesFinder::EvidenceRule the groups come from names,
     * e-mail addresses and phone numbers as people write them, and each
     * match's panel lists that rule's reasons. Set it before the search
     * starts (before setPersonsModel() with a model that has rows).
     */
    void setDuplicatesRule(DuplicatesFinder::Rule rule);
    DuplicatesFinder::Rule duplicatesRule() const;

    /// What became of every group merged since the dialog opened (MatchesSolver::solvedGroups()), oldest first.
    QList<SolvedGroup> solvedGroups() const;

Q_SIGNALS:
    /// Groups were merged (or kept apart, or failed) as @p solved says; before the dialog closes.
    void groupsMerged(const QList<Sorevan::SolvedGroup> &solved);

private Q_SLOTS:
    void searchForDuplicates();
    void searchForDuplicatesFinished(VyJob *job);
    void onMergeButtonClicked();

private:
    MergeDialogPrivate *const d;
};
}

#endif
