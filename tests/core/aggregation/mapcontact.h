/*
 * Answers customProperty() from a public map, so a test can build a contact with any mix of
 * properties through make(); a key left out gives an invalid QVariant.
 */
#ifndef SOREVAN_TEST_MAPCONTACT_H
#define SOREVAN_TEST_MAPCONTACT_H

#include <abstractcontact.h>

#include <QVariantMap>

/// A read-only contact whose properties are a plain map.
class MapContact : public Sorevan::AbstractContact
{
public:
    explicit MapContact(const QVariantMap &properties = {})
        : properties(properties)
    {
    }
    QVariant customProperty(const QString &key) const override { return properties.value(key); }
    static Sorevan::AbstractContact::Ptr make(const QVariantMap &properties = {})
    {
        return Sorevan::AbstractContact::Ptr(new MapContact(properties));
    }

    QVariantMap properties;
};

#endif
