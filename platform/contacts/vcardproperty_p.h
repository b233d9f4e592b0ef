#ifndef VYCONTACTS_VCARDPROPERTY_P_H
#define VYCONTACTS_VCARDPROPERTY_P_H

#include "vcardproperty.h"

#include <QSharedData>

namespace VyContacts {

class VCardPropertyPrivate : public QSharedData
{
public:
    QByteArray group;
    QByteArray name;
    VCardProperty::ParameterList parameters;
    QString value; // escaped text
    QByteArray binary;
    bool isBinary = false;
};

/// Splits an escaped value at unescaped ';' without resolving the escapes.
QStringList splitRawComponents(const QString &raw);

} // namespace VyContacts

#endif
