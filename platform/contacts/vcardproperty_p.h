#ifndef SOREVAN_VCARDPROPERTY_P_H
#define SOREVAN_VCARDPROPERTY_P_H

#include "vcardproperty.h"

#include <QSharedData>

namespace VyContacts
{

/**
 * The content of one property. A record keeps these by value in one list
 * (one allocation per card rather than one per property); VCardProperty
 * wraps a copy when a caller asks for properties.
 */
struct PropertyData
{
    QByteArray group;
    QByteArray name;
    VCardProperty::ParameterList parameters;
    QString value; // escaped text
    QByteArray binary;
    bool isBinary = false;

    bool operator==(const PropertyData &other) const
    {
        return name == other.name && group == other.group && isBinary == other.isBinary && value == other.value && binary == other.binary
            && parameters == other.parameters;
    }
    bool operator!=(const PropertyData &other) const { return !(*this == other); }

    QString text() const { return VCardProperty::unescape(value); }
    void setText(const QString &text)
    {
        value = VCardProperty::escape(text);
        isBinary = false;
        binary.clear();
    }
    bool hasParameter(const QByteArray &parameterName) const;
    void removeParameter(const QByteArray &parameterName);
    void addParameter(const QByteArray &parameterName, const QString &parameterValue);
    bool hasType(const QString &type) const;
};

class VCardPropertyPrivate : public QSharedData
{
public:
    PropertyData data;
};

/// Splits an escaped value at unescaped ';' without resolving the escapes.
QStringList splitRawComponents(const QString &raw);

} // namespace VyContacts

Q_DECLARE_TYPEINFO(VyContacts::PropertyData, Q_RELOCATABLE_TYPE);

#endif
