#ifndef SOREVAN_QMLACTIONTYPE_H
#define SOREVAN_QMLACTIONTYPE_H

#include <actiontype.h>

#include <QObject>
#include <QtQml/qqml.h>

/**
 * The action kinds as QML sees them: ActionType.TextChatAction and so on,
 * to compare with the "actionType" role of PersonActions. The values are the
 * core's, so a plugin's Sorevan::ActionType compares equal.
 */
namespace ActionType
{
Q_NAMESPACE
QML_ELEMENT

enum ActionType {
    TextChatAction = Sorevan::TextChatAction,
    AudioCallAction = Sorevan::AudioCallAction,
    VideoCallAction = Sorevan::VideoCallAction,
    SendEmailAction = Sorevan::SendEmailAction,
    SendFileAction = Sorevan::SendFileAction,
    OtherAction = Sorevan::OtherAction,
};
Q_ENUM_NS(ActionType)
}

static_assert(ActionType::OtherAction == 100, "QML and plugins must agree on the action kinds");

#endif
