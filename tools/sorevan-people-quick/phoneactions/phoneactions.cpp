// Person actions for phone numbers: for every number of a person, one action
// that calls it (a tel: URL) and one that writes a text message to it (an
// sms: URL), each opened by whatever the desktop or phone handles them with.

#include <abstractcontact.h>
#include <abstractpersonaction.h>
#include <actiontype.h>
#include <persondata.h>
#include <vypluginfactory.h>

#include <QAction>
#include <QDesktopServices>
#include <QIcon>
#include <QUrl>
#include <vyi18n.h>

using namespace Sorevan;

namespace
{
/**
 * The number as a tel: or sms: URL wants it: digits, with the "+" of an
 * international number and the "*", "#" and "," of a service code or a
 * pause; blanks, dashes, dots and brackets are only for the eye. Empty when
 * no digit is left.
 */
QString dialable(const QString &number)
{
    QString result;
    for (const QChar c : number) {
        if (c.isDigit()) {
            result += QChar(u'0' + c.digitValue());
        } else if ((c == u'+' && result.isEmpty()) || c == u'*' || c == u'#' || c == u',') {
            result += c;
        }
    }
    for (const QChar c : std::as_const(result)) {
        if (c.isDigit()) {
            return result;
        }
    }
    return QString();
}

// A "#" of a service code is part of the number, not a fragment: the path
// keeps it (as %23).
QUrl numberUrl(const QString &scheme, const QString &dial)
{
    QUrl url;
    url.setScheme(scheme);
    url.setPath(dial);
    return url;
}

QAction *makeAction(const QString &iconName, const QString &text, const QUrl &url, ActionType type, const QString &number, QObject *parent)
{
    auto *action = new QAction(QIcon::fromTheme(iconName), text, parent);
    action->setToolTip(url.toString());
    action->setProperty("actionType", QVariant::fromValue(type));
    // The value it acts on, so a details page can show it beside the number.
    action->setProperty("actionTarget", number);
    QObject::connect(action, &QAction::triggered, action, [url] {
        QDesktopServices::openUrl(url);
    });
    return action;
}
}

class PhoneActions : public AbstractPersonAction
{
    Q_OBJECT
public:
    explicit PhoneActions(QObject *parent)
        : AbstractPersonAction(parent)
    {
    }

    QList<QAction *> actionsForPerson(const PersonData &data, QObject *parent) override
    {
        // The person object goes away after this call: the actions keep the
        // numbers by value.
        QList<QAction *> actions;
        QStringList seen;
        const QVariantList numbers = data.contactCustomProperty(AbstractContact::AllPhoneNumbersProperty).toList();
        for (const QVariant &value : numbers) {
            const QString number = value.toString().trimmed();
            const QString dial = dialable(number);
            // One number written two ways is called once.
            if (dial.isEmpty() || seen.contains(dial)) {
                continue;
            }
            seen << dial;
            actions << makeAction(QStringLiteral("call-start"), i18nc("@action", "Call %1", number), numberUrl(QStringLiteral("tel"), dial),
                                  AudioCallAction, number, parent);
            actions << makeAction(QStringLiteral("mail-message-new"), i18nc("@action", "Send a message to %1", number),
                                  numberUrl(QStringLiteral("sms"), dial), TextChatAction, number, parent);
        }
        return actions;
    }
};

VY_PLUGIN_FACTORY_WITH_JSON(PhoneActionsFactory, "phoneactions.json", registerPlugin<PhoneActions>();)

#include "phoneactions.moc"
