/*
 * Supplies the interface's defaults; a card contact without its own override has no URI.
 */
#include "abstractcardcontact.h"

using namespace Sorevan;

AbstractCardContact::AbstractCardContact() = default;
AbstractCardContact::~AbstractCardContact() = default;

QString AbstractCardContact::cardUri() const
{
    return QString();
}
