#ifndef SOREVAN_ACTIONTYPE_H
#define SOREVAN_ACTIONTYPE_H

#include "lx6people_export.h"

#include <QObject>

// The namespace meta-object of Sorevan lives here, and only here: a second
// Q_NAMESPACE for the same namespace in this library would clash.
namespace Sorevan
{
Q_NAMESPACE_EXPORT(LX6PEOPLE_EXPORT)

/// The kind of a person action, carried in each action's dynamic property "actionType".
enum ActionType {
    TextChatAction = 0,
    AudioCallAction = 1,
    VideoCallAction = 2,
    SendEmailAction = 3,
    SendFileAction = 4,
    OtherAction = 100,
};
Q_ENUM_NS(ActionType)
}

#endif
