/*
 * Turns one contact property into a text label, with the property key doubling as the field's
 * label.
 */
#include "corefieldsplugin_p.h"

#include <persondata.h>

#include <QLabel>

CoreFieldsPlugin::CoreFieldsPlugin(const QString &field)
    : m_field(field)
{
}

CoreFieldsPlugin::~CoreFieldsPlugin() = default;

QString CoreFieldsPlugin::fieldLabel() const
{
    return m_field;
}

int CoreFieldsPlugin::fieldWeight() const
{
    return 1;
}

QWidget *CoreFieldsPlugin::createFieldWidget(const Sorevan::PersonData &person, QWidget *parent) const
{
    // The e-mail field has its own factory.
    if (m_field == QLatin1String("email")) {
        return nullptr;
    }
    // A property the person lacks comes back as an invalid variant, whose text is empty, so it
    // takes the null path below.
    const QString text = person.contactCustomProperty(m_field).toString();
    if (text.isEmpty()) {
        return nullptr;
    }
    return new QLabel(text, parent);
}
