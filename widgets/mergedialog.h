#ifndef SOREVAN_MERGEDIALOG_H
#define SOREVAN_MERGEDIALOG_H

#include "lx6peoplewidgets_export.h"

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

private Q_SLOTS:
    void searchForDuplicates();
    void searchForDuplicatesFinished(VyJob *job);
    void onMergeButtonClicked();

private:
    MergeDialogPrivate *const d;
};
}

#endif
