#ifndef SOREVAN_PERSONDETAILSVIEW_P_H
#define SOREVAN_PERSONDETAILSVIEW_P_H

#include "formi18n_p.h"
#include "ui_persondetailspresentation.h"

#include <QList>
#include <QPointer>

class QWidget;

namespace Sorevan
{
class AbstractFieldWidgetFactory;
class PersonData;

class PersonDetailsViewPrivate
{
public:
    /// The person shown; not owned. Guarded, so a person deleted while shown is never used.
    QPointer<PersonData> person;
    Ui::PersonDetailsPresentation header;
    /// Holds the form of fields; replaced on every rebuild.
    QWidget *fieldArea = nullptr;
    /// In display order; owned by the view.
    QList<AbstractFieldWidgetFactory *> factories;
};
}

#endif
