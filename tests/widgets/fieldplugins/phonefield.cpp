// A field plugin as third parties write them: it shows a person's phone
// number under the label "Phone".

#include <abstractfieldwidgetfactory.h>
#include <persondata.h>
#include <vypluginfactory.h>

#include <QLabel>

class PhoneFieldFactory : public Sorevan::AbstractFieldWidgetFactory
{
    Q_OBJECT
public:
    explicit PhoneFieldFactory(QObject *parent)
        : Sorevan::AbstractFieldWidgetFactory(parent)
    {
    }

    QString fieldLabel() const override { return QStringLiteral("Phone"); }

    QWidget *createFieldWidget(const Sorevan::PersonData &person, QWidget *parent) const override
    {
        const QString phone = person.contactCustomProperty(QStringLiteral("phoneNumber")).toString();
        // A missing property gives an invalid QVariant, whose string is empty too, so both cases
        // end without a widget. A caller must be ready for null.
        if (phone.isEmpty()) {
            return nullptr;
        }
        // The parent, if there is one, owns the label and deletes it.
        auto *label = new QLabel(phone, parent);
        // Lets the label be found with findChild().
        label->setObjectName(QStringLiteral("phoneFieldLabel"));
        return label;
    }
};

// Registers the class with the plugin's factory and embeds the JSON file as metadata.
VY_PLUGIN_FACTORY_WITH_JSON(PhoneFieldPluginFactory, "phonefield.json", registerPlugin<PhoneFieldFactory>();)

#include "phonefield.moc"
