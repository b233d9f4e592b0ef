#ifndef SOREVAN_MERGEDIALOG_H
#define SOREVAN_MERGEDIALOG_H

#include "lx6peoplewidgets_export.h"

#include <duplicatesfinder.h>

#include <QDialog>

class VyJob;

namespace Sorevan
{
class MergeDialogPrivate;
class PersonsModel;

/**
 * The duplicates manager: searches a persons model for likely duplicates,
 * lists them as groups the user can tick, and merges the ticked groups when
 * the user presses OK. The dialog accepts itself once the merges are done;
 * Cancel rejects it at any time.
 */
class LX6PEOPLEWIDGETS_EXPORT MergeDialog : public QDialog
{
    Q_OBJECT
public:
    enum Role {
        /// Role of a group's child items: the Sorevan::Match the child stands for.
        MatchRole = Qt::UserRole + 3,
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

private Q_SLOTS:
    void searchForDuplicates();
    void searchForDuplicatesFinished(VyJob *job);
    void onMergeButtonClicked();

private:
    MergeDialogPrivate *const d;
};
}

#endif
