// Test action plugins, built from this one file: ACTIONS_KIND selects what
// the plugin offers. "two": a chat and an e-mail action; "one": one action of
// another kind; "broken": a factory that registers no class, so nothing can
// be created from it.

#include <abstractpersonaction.h>
#include <actiontype.h>
#include <persondata.h>
#include <vypluginfactory.h>

#include <QAction>

using namespace Sorevan;

namespace
{
QAction *makeAction(const QString &text, ActionType type, const QObject *plugin, QObject *parent)
{
    auto *action = new QAction(text, parent);
    action->setProperty("actionType", QVariant::fromValue(type));
    // Lets a test see how long the plugin object lives.
    action->setProperty("plugin", QVariant::fromValue(const_cast<QObject *>(plugin)));
    return action;
}
}

class TestActions : public AbstractPersonAction
{
    Q_OBJECT
public:
    explicit TestActions(QObject *parent)
        : AbstractPersonAction(parent)
    {
    }

    QList<QAction *> actionsForPerson(const PersonData &data, QObject *parent) override
    {
        if (QByteArrayLiteral(ACTIONS_KIND) == "two") {
            return {makeAction(QStringLiteral("Chat with ") + data.name(), TextChatAction, this, parent),
                    makeAction(QStringLiteral("Write to ") + data.email(), SendEmailAction, this, parent)};
        }
        return {makeAction(QStringLiteral("Other for ") + data.personUri(), OtherAction, this, parent)};
    }
};

#ifdef ACTIONS_BROKEN
VY_PLUGIN_FACTORY_WITH_JSON(TestActionsFactory, "testactions.json", )
#else
VY_PLUGIN_FACTORY_WITH_JSON(TestActionsFactory, "testactions.json", registerPlugin<TestActions>();)
#endif

#include "testactions.moc"
