#ifndef SOREVAN_TEST_MEMORYSOURCE_H
#define SOREVAN_TEST_MEMORYSOURCE_H

#include <abstracteditablecontact.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasourcev2.h>

#include <QMap>
#include <QPointer>
#include <QVariantMap>

class MemorySource;

/// A contact whose properties are a plain map; editable for every key but "readonly".
class MemoryContact : public Sorevan::AbstractEditableContact
{
public:
    MemoryContact(MemorySource *source, const QString &uri, const QVariantMap &properties);
    QVariant customProperty(const QString &key) const override;
    bool setCustomProperty(const QString &key, const QVariant &value) override;

    QVariantMap properties;

private:
    QPointer<MemorySource> m_source;
    QString m_uri;
};

class MemoryMonitor : public Sorevan::AllContactsMonitor
{
    Q_OBJECT
public:
    explicit MemoryMonitor(MemorySource *source);
    QMap<QString, Sorevan::AbstractContact::Ptr> contacts() override;
    void complete(bool success) { emitInitialFetchComplete(success); }

private:
    QPointer<MemorySource> m_source;
};

/**
 * An in-memory data source that tests drive through invokable methods: they
 * add, change and remove contacts and complete the initial fetch.
 */
class MemorySource : public Sorevan::BasePersonsDataSourceV2
{
    Q_OBJECT
public:
    MemorySource(QObject *parent, const QVariantList &args);
    ~MemorySource() override;

    QString dataSourceId() override;
    bool addContact(const QVariantMap &properties) override;
    bool deleteContact(const QString &uri) override;

    /// When true (the default) a new monitor completes its fetch in its constructor.
    Q_INVOKABLE void setCompleteOnCreation(bool complete, bool success = true);
    /// Completes the fetch of the live monitor, if any.
    Q_INVOKABLE void completeFetch(bool success);
    Q_INVOKABLE void addTestContact(const QString &uri, const QVariantMap &properties);
    /// Replaces the properties of a held contact in place and reports the same handle.
    Q_INVOKABLE void changeTestContact(const QString &uri, const QVariantMap &properties);
    Q_INVOKABLE void removeTestContact(const QString &uri);
    /// Reports a change with a new contact object in place of the one handed out.
    Q_INVOKABLE void replaceTestContact(const QString &uri, const QVariantMap &properties);
    /// Holds a contact without reporting it, as if the source had lost the report.
    Q_INVOKABLE void addTestContactQuietly(const QString &uri, const QVariantMap &properties);
    /**
     * Adds @p count contacts without reporting them, for filling a source fast:
     * URIs "<id>:/<prefix><n>" with n zero-padded to 7 digits, each with the name "<prefix><n>".
     */
    Q_INVOKABLE void addTestContacts(int count, const QString &prefix);
    /// Forgets every contact without reporting it.
    Q_INVOKABLE void clearTestContacts();
    Q_INVOKABLE int monitorsCreated() const { return m_monitorsCreated; }
    Q_INVOKABLE int addContactCalls() const { return m_addContactCalls; }
    Q_INVOKABLE int deleteContactCalls() const { return m_deleteContactCalls; }
    /// What addContact() answers; true by default.
    Q_INVOKABLE void setAcceptAdd(bool accept) { m_acceptAdd = accept; }

    QMap<QString, Sorevan::AbstractContact::Ptr> m_contacts;
    void notifyChanged(const QString &uri);

protected:
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override;

private:
    QPointer<MemoryMonitor> m_monitor;
    bool m_completeOnCreation = true;
    bool m_completeSuccess = true;
    bool m_acceptAdd = true;
    int m_monitorsCreated = 0;
    int m_addContactCalls = 0;
    int m_deleteContactCalls = 0;
    int m_nextId = 1;
};

#endif
