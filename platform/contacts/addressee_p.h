#ifndef SOREVAN_ADDRESSEE_P_H
#define SOREVAN_ADDRESSEE_P_H

#include "addressee.h"
#include "vcardproperty_p.h"

#include <QSharedData>

namespace VyContacts
{

class AddresseePrivate : public QSharedData
{
public:
    QList<PropertyData> properties;
    Picture photo;
    // Where the photo stood among the properties, so that it is written back there.
    qsizetype photoIndex = 0;
    // What the PHOTO line carried besides the image itself.
    QByteArray photoGroup;
    VCardProperty::ParameterList photoParameters;
};

} // namespace VyContacts

#endif
