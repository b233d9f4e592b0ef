#ifndef SOREVAN_TEST_VALUECONTACT_H
#define SOREVAN_TEST_VALUECONTACT_H

#include <abstractcontact.h>

#include <QVariantMap>

/// A contact that answers from a fixed map of properties.
class ValueContact : public Sorevan::AbstractContact
{
public:
    explicit ValueContact(const QVariantMap &properties)
        : m_properties(properties)
    {
    }

    QVariant customProperty(const QString &key) const override { return m_properties.value(key); }

    static Ptr make(const QVariantMap &properties) { return Ptr(new ValueContact(properties)); }

    /// A contact whose name is @p name; an invalid @p name gives a contact without one.
    static Ptr named(const QVariant &name, const QVariantMap &more = {})
    {
        QVariantMap properties = more;
        if (name.isValid()) {
            properties.insert(Sorevan::AbstractContact::NameProperty, name);
        }
        return make(properties);
    }

private:
    QVariantMap m_properties;
};

#endif
