#ifndef SOREVAN_ABSTRACTFIELDWIDGETFACTORY_H
#define SOREVAN_ABSTRACTFIELDWIDGETFACTORY_H

#include "lx6peoplewidgets_export.h"

#include <QObject>

class QWidget;

namespace Sorevan
{
class PersonData;

/**
 * Makes the widget of one field of a person details view: a label and, for
 * each person, a widget showing that person's value of the field.
 *
 * Field plugins in the plugin namespace "sorevan/widgets" export a factory
 * of this class.
 */
class LX6PEOPLEWIDGETS_EXPORT AbstractFieldWidgetFactory : public QObject
{
    Q_OBJECT
public:
    explicit AbstractFieldWidgetFactory(QObject *parent = nullptr);
    ~AbstractFieldWidgetFactory() override;

    /// The label of the field.
    virtual QString fieldLabel() const = 0;
    /// An ordering weight; 100 unless a factory says otherwise.
    virtual int fieldWeight() const;
    /**
     * A new widget showing this field of @p person, with @p parent as its
     * parent, or null when the person has nothing to show for the field.
     * @p person is valid only during the call.
     */
    virtual QWidget *createFieldWidget(const Sorevan::PersonData &person, QWidget *parent) const = 0;
};
}

#endif
