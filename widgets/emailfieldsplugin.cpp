/*
 * Lists a person's e-mail addresses as a column of labels inside one container widget, so that the
 * form can treat them as a single field.
 */
#include "emailfieldsplugin_p.h"

#include <persondata.h>
#include <vyi18n.h>

#include <QLabel>
#include <QVBoxLayout>

EmailFieldsPlugin::EmailFieldsPlugin() = default;

EmailFieldsPlugin::~EmailFieldsPlugin() = default;

QString EmailFieldsPlugin::fieldLabel() const
{
    return i18nc("E-mail field label", "E-mail");
}

int EmailFieldsPlugin::fieldWeight() const
{
    return 50;
}

QWidget *EmailFieldsPlugin::createFieldWidget(const Sorevan::PersonData &person, QWidget *parent) const
{
    const QStringList emails = person.allEmails();
    if (emails.isEmpty()) {
        // Returning before the container is made leaves no stray empty child on the parent.
        return nullptr;
    }
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    // The form already spaces its rows; default margins would push the addresses out of line with
    // the field's label.
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString &email : emails) {
        layout->addWidget(new QLabel(email, widget));
    }
    return widget;
}
