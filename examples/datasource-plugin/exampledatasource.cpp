// A data source with a fixed address book. A real one would read a file or
// ask a server, report its first complete load with
// emitInitialFetchComplete() and every later change with contactAdded,
// contactChanged (the same handle, edited) and contactRemoved.

#include <abstractcontact.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <vypluginfactory.h>

#include <QStringList>

namespace
{
/// One contact: answers the property keys it knows, an invalid value for the others.
class ExampleContact : public Sorevan::AbstractContact
{
public:
    ExampleContact(const QString &name, const QString &email)
        : m_name(name)
        , m_email(email)
    {
    }

    QVariant customProperty(const QString &key) const override
    {
        if (key == NameProperty) {
            return m_name;
        }
        if (key == EmailProperty) {
            return m_email;
        }
        if (key == AllEmailsProperty) {
            return QStringList {m_email};
        }
        return QVariant();
    }

private:
    QString m_name;
    QString m_email;
};

/// Every contact of the source; its first load is complete once constructed.
class ExampleMonitor : public Sorevan::AllContactsMonitor
{
public:
    ExampleMonitor()
    {
        // Contact URIs begin with the source's id as their scheme.
        m_contacts.insert(
            QStringLiteral("example:/grace"),
            Sorevan::AbstractContact::Ptr(new ExampleContact(QStringLiteral("Grace Example"), QStringLiteral("grace@example.org"))));
        m_contacts.insert(
            QStringLiteral("example:/alan"),
            Sorevan::AbstractContact::Ptr(new ExampleContact(QStringLiteral("Alan Example"), QStringLiteral("alan@example.org"))));
        emitInitialFetchComplete(true);
    }

    QMap<QString, Sorevan::AbstractContact::Ptr> contacts() override { return m_contacts; }

private:
    QMap<QString, Sorevan::AbstractContact::Ptr> m_contacts;
};
}

class ExampleDataSource : public Sorevan::BasePersonsDataSource
{
    Q_OBJECT
public:
    ExampleDataSource(QObject *parent, const QVariantList &args)
        : Sorevan::BasePersonsDataSource(parent, args)
    {
    }

    QString dataSourceId() override { return QStringLiteral("example"); }

protected:
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override { return new ExampleMonitor; }
};

VY_PLUGIN_FACTORY_WITH_JSON(ExampleDataSourceFactory, "exampledatasource.json", registerPlugin<ExampleDataSource>();)

#include "exampledatasource.moc"
