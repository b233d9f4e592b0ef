/*
 * Keeps contacts in a map inside the process and reports changes to them through the monitor
 * created last. Tests alter the map with the invokable methods, while addContact() and
 * deleteContact() serve the regular editing interface and end in the same helpers. The reporting
 * methods update the map first and emit afterwards, so a receiver that asks contacts() sees the
 * new state. The quiet methods touch the map alone.
 */
#include "memorysource.h"

#include <vypluginfactory.h>

using namespace Sorevan;

MemoryContact::MemoryContact(MemorySource *source, const QString &uri, const QVariantMap &properties)
    : properties(properties)
    , m_source(source)
    , m_uri(uri)
{
}

QVariant MemoryContact::customProperty(const QString &key) const
{
    return properties.value(key);
}

// Stores the value before notifying, so listeners read the new one. The key "readonly" is refused
// without a notification; if the source is gone, the value is still stored and nothing is
// reported.
bool MemoryContact::setCustomProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("readonly")) {
        return false;
    }
    properties.insert(key, value);
    if (m_source) {
        m_source->notifyChanged(m_uri);
    }
    return true;
}

MemoryMonitor::MemoryMonitor(MemorySource *source)
    : m_source(source)
{
}

QMap<QString, AbstractContact::Ptr> MemoryMonitor::contacts()
{
    // The monitor may outlive its source; the QPointer is then null and the result is an empty
    // map.
    return m_source ? m_source->m_contacts : QMap<QString, AbstractContact::Ptr>();
}

MemorySource::MemorySource(QObject *parent, const QVariantList &args)
    : BasePersonsDataSourceV2(parent, args)
{
}

MemorySource::~MemorySource() = default;

QString MemorySource::dataSourceId()
{
    return QStringLiteral(MEMORY_SOURCE_ID);
}

AllContactsMonitor *MemorySource::createAllContactsMonitor()
{
    auto *monitor = new MemoryMonitor(this);
    // Set before complete() runs, so that anything reacting to the completion can already reach
    // this monitor through the source. A later monitor takes the place of this one for reports.
    m_monitor = monitor;
    ++m_monitorsCreated;
    if (m_completeOnCreation) {
        monitor->complete(m_completeSuccess);
    }
    return monitor;
}

void MemorySource::setCompleteOnCreation(bool complete, bool success)
{
    m_completeOnCreation = complete;
    m_completeSuccess = success;
}

void MemorySource::completeFetch(bool success)
{
    if (m_monitor) {
        m_monitor->complete(success);
    }
}

void MemorySource::addTestContact(const QString &uri, const QVariantMap &properties)
{
    AbstractContact::Ptr contact(new MemoryContact(this, uri, properties));
    m_contacts.insert(uri, contact);
    if (m_monitor) {
        Q_EMIT m_monitor->contactAdded(uri, contact);
    }
}

void MemorySource::changeTestContact(const QString &uri, const QVariantMap &properties)
{
    const AbstractContact::Ptr contact = m_contacts.value(uri);
    if (!contact) {
        return;
    }
    // The cast relies on m_contacts holding nothing but MemoryContact objects. Handles given out
    // earlier show the new properties too, as the object is the same.
    static_cast<MemoryContact *>(contact.data())->properties = properties;
    notifyChanged(uri);
}

void MemorySource::notifyChanged(const QString &uri)
{
    const AbstractContact::Ptr contact = m_contacts.value(uri);
    if (m_monitor && contact) {
        Q_EMIT m_monitor->contactChanged(uri, contact);
    }
}

void MemorySource::replaceTestContact(const QString &uri, const QVariantMap &properties)
{
    if (!m_contacts.contains(uri)) {
        return;
    }
    // Handles given out earlier keep the old object with its old properties; the new one arrives
    // with the signal.
    AbstractContact::Ptr contact(new MemoryContact(this, uri, properties));
    m_contacts.insert(uri, contact);
    if (m_monitor) {
        Q_EMIT m_monitor->contactChanged(uri, contact);
    }
}

void MemorySource::removeTestContact(const QString &uri)
{
    // remove() returns the number of entries taken out, so an unknown URI emits nothing.
    if (m_contacts.remove(uri) && m_monitor) {
        Q_EMIT m_monitor->contactRemoved(uri);
    }
}

void MemorySource::addTestContactQuietly(const QString &uri, const QVariantMap &properties)
{
    m_contacts.insert(uri, AbstractContact::Ptr(new MemoryContact(this, uri, properties)));
}

void MemorySource::addTestContacts(int count, const QString &prefix)
{
    const QString uriPrefix = dataSourceId() + QStringLiteral(":/") + prefix;
    for (int i = 0; i < count; ++i) {
        // With prefix "p", i = 12 gives "p0000012". The padding keeps the map's string order equal
        // to the numeric order up to 9999999.
        const QString number = QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'));
        const QString uri = uriPrefix + number;
        QVariantMap properties;
        properties.insert(QStringLiteral("name"), prefix + number);
        m_contacts.insert(uri, AbstractContact::Ptr(new MemoryContact(this, uri, properties)));
    }
}

void MemorySource::clearTestContacts()
{
    m_contacts.clear();
}

bool MemorySource::addContact(const QVariantMap &properties)
{
    // Counted before the checks, so refused calls show up in the count as well.
    ++m_addContactCalls;
    if (!m_acceptAdd || properties.isEmpty()) {
        return false;
    }
    QString uri = properties.value(QStringLiteral("uri")).toString();
    if (uri.isEmpty()) {
        // Without a "uri" property the contact gets a generated one, ending in "added1", then
        // "added2"; the counter moves only when it is used.
        uri = dataSourceId() + QStringLiteral(":/added") + QString::number(m_nextId++);
    }
    addTestContact(uri, properties);
    return true;
}

bool MemorySource::deleteContact(const QString &uri)
{
    ++m_deleteContactCalls;
    // Both tests have to pass: the URI starts with this source's id and a colon, and the contact
    // is held.
    if (!uri.startsWith(dataSourceId() + QLatin1Char(':')) || !m_contacts.contains(uri)) {
        return false;
    }
    removeTestContact(uri);
    return true;
}

VY_PLUGIN_FACTORY_WITH_JSON(MemorySourceFactory, "memorysource.json", registerPlugin<MemorySource>();)

#include "memorysource.moc"
