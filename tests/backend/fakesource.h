/*
 * Backs the monitor tests with a contact, a monitor and a data source that live in memory. A test
 * drives FakeMonitor through add(), change() and remove(), which update the map before they emit,
 * so a slot that reads contacts() sees the new state.
 */
#ifndef SOREVAN_TEST_FAKESOURCE_H
#define SOREVAN_TEST_FAKESOURCE_H

#include <abstractcontact.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>

#include <QVariantMap>

class FakeContact : public Sorevan::AbstractContact
{
public:
    explicit FakeContact(const QVariantMap &properties = {})
        : properties(properties)
    {
    }
    // A key that is not in the map gives an invalid QVariant.
    QVariant customProperty(const QString &key) const override { return properties.value(key); }
    QVariantMap properties;
};

// An all-contacts monitor whose contents and signals a test controls directly.
class FakeMonitor : public Sorevan::AllContactsMonitor
{
    Q_OBJECT
public:
    // Public so that a test can put a contact in place without any signal going out.
    QMap<QString, Sorevan::AbstractContact::Ptr> map;
    QMap<QString, Sorevan::AbstractContact::Ptr> contacts() override { return map; }
    void add(const QString &uri, const Sorevan::AbstractContact::Ptr &c)
    {
        map.insert(uri, c);
        Q_EMIT contactAdded(uri, c);
    }
    void change(const QString &uri, const Sorevan::AbstractContact::Ptr &c)
    {
        map.insert(uri, c);
        Q_EMIT contactChanged(uri, c);
    }
    void remove(const QString &uri)
    {
        map.remove(uri);
        Q_EMIT contactRemoved(uri);
    }
    void complete(bool success) { emitInitialFetchComplete(success); }
};

class FakeSource : public Sorevan::BasePersonsDataSource
{
    Q_OBJECT
public:
    // Counts the monitors made, which tells a shared monitor from a new one.
    int created = 0;
    QString dataSourceId() override { return QStringLiteral("fake"); }

protected:
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override
    {
        ++created;
        return new FakeMonitor;
    }
};

#endif
