// Person actions for e-mail addresses: for every address of a person, one
// action that opens the desktop's mail composer on it and one that copies it
// to the clipboard.

#include <abstractpersonaction.h>
#include <actiontype.h>
#include <persondata.h>
#include <vypluginfactory.h>

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QUrl>
#include <vyi18n.h>

using namespace Sorevan;

namespace
{
QAction *makeAction(const QString &iconName, const QString &text, const QString &toolTip, ActionType type, const QString &address,
                    QObject *parent)
{
    auto *action = new QAction(QIcon::fromTheme(iconName), text, parent);
    action->setToolTip(toolTip);
    action->setProperty("actionType", QVariant::fromValue(type));
    // The value it acts on, so a details page can show it beside the address.
    action->setProperty("actionTarget", address);
    return action;
}
}

class MailActions : public AbstractPersonAction
{
    Q_OBJECT
public:
    explicit MailActions(QObject *parent)
        : AbstractPersonAction(parent)
    {
    }

    QList<QAction *> actionsForPerson(const PersonData &data, QObject *parent) override
    {
        // The person object goes away after this call: the actions keep the
        // addresses by value.
        QList<QAction *> actions;
        const QStringList addresses = data.allEmails();
        for (const QString &address : addresses) {
            if (address.isEmpty()) {
                continue;
            }
            QUrl mailto;
            mailto.setScheme(QStringLiteral("mailto"));
            mailto.setPath(address);
            QAction *write = makeAction(QStringLiteral("mail-message-new"), i18nc("@action", "Write to %1", address), mailto.toString(),
                                        SendEmailAction, address, parent);
            QObject::connect(write, &QAction::triggered, write, [mailto] {
                QDesktopServices::openUrl(mailto);
            });
            actions << write;

            QAction *copy = makeAction(QStringLiteral("edit-copy"), i18nc("@action", "Copy %1", address),
                                       i18nc("@info:tooltip", "Copy the address to the clipboard"), OtherAction, address, parent);
            QObject::connect(copy, &QAction::triggered, copy, [address] {
                QGuiApplication::clipboard()->setText(address);
            });
            actions << copy;
        }
        return actions;
    }
};

VY_PLUGIN_FACTORY_WITH_JSON(MailActionsFactory, "mailactions.json", registerPlugin<MailActions>();)

#include "mailactions.moc"
