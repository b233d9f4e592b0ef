#ifndef SOREVAN_PERSONDETAILSVIEW_H
#define SOREVAN_PERSONDETAILSVIEW_H

#include "lx6peoplewidgets_export.h"

#include <QWidget>

#include <memory>

namespace Sorevan
{
class PersonData;
class PersonDetailsViewPrivate;

/**
 * Shows one person: a header with photo, presence icon and name, and below
 * it a form of labelled fields.
 *
 * The fields come from field widget factories: the built-in ones for the
 * name and the e-mail addresses, then one per plugin of the plugin
 * namespace "sorevan/widgets". The view follows the person it shows and
 * rebuilds the fields on every change of its data.
 */
class LX6PEOPLEWIDGETS_EXPORT PersonDetailsView : public QWidget
{
    Q_OBJECT
public:
    explicit PersonDetailsView(QWidget *parent = nullptr);
    ~PersonDetailsView() override;

public Q_SLOTS:
    /**
     * Shows @p person and follows its changes. The view does not own it; the
     * caller keeps it alive while it is shown. A null person clears the view.
     */
    void setPerson(Sorevan::PersonData *person);

private Q_SLOTS:
    void reload();

private:
    std::unique_ptr<PersonDetailsViewPrivate> const d;
};
}

#endif
