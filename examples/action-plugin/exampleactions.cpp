// An action plugin: one action per person that copies its name. The actions
// belong to the parent the caller passes; the plugin object itself is made
// for one call and may keep nothing of the person.

#include <abstractpersonaction.h>
#include <actiontype.h>
#include <persondata.h>
#include <vypluginfactory.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>

class ExampleActions : public Sorevan::AbstractPersonAction
{
    Q_OBJECT
public:
    ExampleActions(QObject *parent, const QVariantList &)
        : Sorevan::AbstractPersonAction(parent)
    {
    }

    QList<QAction *> actionsForPerson(const Sorevan::PersonData &person, QObject *parent) override
    {
        const QString name = person.name();
        if (name.isEmpty()) {
            return {};
        }
        auto *copy = new QAction(QIcon::fromTheme(QStringLiteral("edit-copy")), QStringLiteral("Copy the name"), parent);
        copy->setToolTip(name);
        // Programs group and order actions by their kind.
        copy->setProperty("actionType", QVariant::fromValue(Sorevan::OtherAction));
        QObject::connect(copy, &QAction::triggered, copy, [name] {
            QGuiApplication::clipboard()->setText(name);
        });
        return {copy};
    }
};

VY_PLUGIN_FACTORY_WITH_JSON(ExampleActionsFactory, "exampleactions.json", registerPlugin<ExampleActions>();)

#include "exampleactions.moc"
