#ifndef SOREVAN_EMAILFIELDSPLUGIN_P_H
#define SOREVAN_EMAILFIELDSPLUGIN_P_H

#include "abstractfieldwidgetfactory.h"

/// The built-in field that lists every e-mail address of a person.
class EmailFieldsPlugin : public Sorevan::AbstractFieldWidgetFactory
{
    Q_OBJECT
public:
    EmailFieldsPlugin();
    ~EmailFieldsPlugin() override;

    QString fieldLabel() const override;
    int fieldWeight() const override;
    /// One label per address, one below the other; null without addresses.
    QWidget *createFieldWidget(const Sorevan::PersonData &person, QWidget *parent) const override;
};

#endif
