/*
 * Passes the parent to QObject; the actions come from subclasses.
 */
#include "abstractpersonaction.h"

using namespace Sorevan;

AbstractPersonAction::AbstractPersonAction(QObject *parent)
    : QObject(parent)
{
}

AbstractPersonAction::~AbstractPersonAction() = default;
