#ifndef SOREVAN_ABSTRACTEDITABLECONTACT_H
#define SOREVAN_ABSTRACTEDITABLECONTACT_H

#include "abstractcontact.h"

namespace Sorevan
{
/**
 * A contact that can be changed. Which keys it accepts is its source's
 * decision; an unsupported key gives false and changes nothing.
 */
class LX6PEOPLEBACKEND_EXPORT AbstractEditableContact : public AbstractContact
{
public:
    AbstractEditableContact();
    ~AbstractEditableContact() override;

    /// Stores @p value under @p key; true when it was stored.
    virtual bool setCustomProperty(const QString &key, const QVariant &value) = 0;
};
}

#endif
