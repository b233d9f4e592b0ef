#ifndef SOREVAN_COREFIELDSPLUGIN_P_H
#define SOREVAN_COREFIELDSPLUGIN_P_H

#include "abstractfieldwidgetfactory.h"

/// The built-in field that shows one contact property as text.
class CoreFieldsPlugin : public Sorevan::AbstractFieldWidgetFactory
{
    Q_OBJECT
public:
    /// Shows the property @p field; its label is the key itself.
    explicit CoreFieldsPlugin(const QString &field);
    ~CoreFieldsPlugin() override;

    QString fieldLabel() const override;
    int fieldWeight() const override;
    /// A label with the property as text; null for "email" and for an empty text.
    QWidget *createFieldWidget(const Sorevan::PersonData &person, QWidget *parent) const override;

private:
    const QString m_field;
};

#endif
