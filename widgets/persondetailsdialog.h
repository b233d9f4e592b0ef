#ifndef SOREVAN_PERSONDETAILSDIALOG_H
#define SOREVAN_PERSONDETAILSDIALOG_H

#include "lx6peoplewidgets_export.h"

#include <QDialog>

#include <memory>

namespace Sorevan
{
class PersonData;
class PersonDetailsDialogPrivate;

/**
 * A dialog showing one person in a PersonDetailsView, with an OK button.
 * The window title is the person's name when setPerson() is called.
 */
class LX6PEOPLEWIDGETS_EXPORT PersonDetailsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PersonDetailsDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~PersonDetailsDialog() override;

    /// Shows @p person (not owned, kept alive by the caller) and titles the dialog with its name.
    void setPerson(Sorevan::PersonData *person);

private:
    std::unique_ptr<PersonDetailsDialogPrivate> const d;
};
}

#endif
