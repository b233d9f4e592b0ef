#ifndef SOREVAN_CARDBACKEDCONTACT_H
#define SOREVAN_CARDBACKEDCONTACT_H

#include "vcardcontactdata.h"

#include <abstractcardcontact.h>

/**
 * A contact its source keeps as a parsed vCard: the standard property keys
 * (name, e-mail addresses, phone numbers, photo, the card as vCard 3.0) are
 * answered from the card by one rule, so a person reads alike whether the
 * card came from a file or from a server. Every source that holds its
 * contacts as cards derives from it and adds only where the card is kept.
 *
 * Name, e-mail addresses and phone numbers come from the values the parse
 * kept; the photo and the vCard text are derived from the card when asked.
 */
class CardBackedContact : public Sorevan::AbstractCardContact
{
public:
    explicit CardBackedContact(const VCardContactData &data);
    ~CardBackedContact() override;

    QVariant customProperty(const QString &key) const override;

    const VCardContactData &data() const { return m_data; }

protected:
    VCardContactData m_data;

private:
    QVariant displayName() const;
};

#endif
