/*
 * Wraps a details view and an OK button in a dialog, and passes the person on to the view, which
 * does the displaying.
 */
#include "persondetailsdialog.h"

#include "persondetailsview.h"

#include <persondata.h>

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace Sorevan
{
class PersonDetailsDialogPrivate
{
public:
    PersonDetailsView *view = nullptr;
};
}

using namespace Sorevan;

PersonDetailsDialog::PersonDetailsDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , d(new PersonDetailsDialogPrivate)
{
    auto *layout = new QVBoxLayout(this);
    d->view = new PersonDetailsView(this);
    layout->addWidget(d->view);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

// Defined here because the unique_ptr needs the complete private class to delete it.
PersonDetailsDialog::~PersonDetailsDialog() = default;

void PersonDetailsDialog::setPerson(PersonData *person)
{
    d->view->setPerson(person);
    // A null person clears the title as well as the view.
    setWindowTitle(person ? person->name() : QString());
}
