#ifndef SOREVAN_BACKEND_METATYPES_P_H
#define SOREVAN_BACKEND_METATYPES_P_H

#include "abstractcontact.h"

namespace Sorevan
{
/// Registers the contact handle and list types under their typedef names, once.
inline void registerContactMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<AbstractContact::Ptr>("Sorevan::AbstractContact::Ptr");
        qRegisterMetaType<AbstractContact::List>("Sorevan::AbstractContact::List");
        qRegisterMetaType<AbstractContact::Ptr>("AbstractContact::Ptr");
        return true;
    }();
    Q_UNUSED(registered)
}
}

#endif
