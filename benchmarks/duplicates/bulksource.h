#ifndef SOREVAN_BENCH_BULKSOURCE_H
#define SOREVAN_BENCH_BULKSOURCE_H

// An in-process data source of many contacts that only have a name, for the
// duplicates benchmarks: the model is built at once, without any file.

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>

#include <QMap>
#include <QString>

class NamedContact : public Sorevan::AbstractContact
{
public:
    explicit NamedContact(const QString &name)
        : m_name(name)
    {
    }
    QVariant customProperty(const QString &key) const override { return key == NameProperty ? QVariant(m_name) : QVariant(); }

private:
    QString m_name;
};

class BulkMonitor : public Sorevan::AllContactsMonitor
{
public:
    explicit BulkMonitor(const QMap<QString, Sorevan::AbstractContact::Ptr> &contacts)
        : m_contacts(contacts)
    {
        emitInitialFetchComplete(true);
    }
    QMap<QString, Sorevan::AbstractContact::Ptr> contacts() override { return m_contacts; }

private:
    QMap<QString, Sorevan::AbstractContact::Ptr> m_contacts;
};

/// The source "bulk" of the given contacts (URIs "bulk:/…").
class BulkSource : public Sorevan::BasePersonsDataSource
{
public:
    BulkSource() = default;
    explicit BulkSource(const QMap<QString, Sorevan::AbstractContact::Ptr> &contacts)
        : m_contacts(contacts)
    {
    }
    QString dataSourceId() override { return QStringLiteral("bulk"); }

protected:
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override { return new BulkMonitor(m_contacts); }
    QMap<QString, Sorevan::AbstractContact::Ptr> m_contacts;
};

#endif
