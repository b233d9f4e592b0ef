/*
 * Follows one contact by filtering the all-contacts monitor's signals down to a single URI and
 * handing matches to setContact(). The constructor connects first and then looks the contact up,
 * so one that is already loaded is found at once and later changes arrive through the slots.
 */
#include "defaultcontactmonitor.h"

using namespace Sorevan;

class DefaultContactMonitorPrivate
{
public:
    QSharedPointer<AllContactsMonitor> allContactsMonitor;
};

DefaultContactMonitor::DefaultContactMonitor(const QString &contactUri, const QSharedPointer<AllContactsMonitor> &allContactsWatcher)
    : ContactMonitor(contactUri)
    , d(new DefaultContactMonitorPrivate)
{
    d->allContactsMonitor = allContactsWatcher;
    if (!allContactsWatcher) {
        return;
    }
    connect(allContactsWatcher.data(), &AllContactsMonitor::contactAdded, this, &DefaultContactMonitor::onContactAdded);
    connect(allContactsWatcher.data(), &AllContactsMonitor::contactRemoved, this, &DefaultContactMonitor::onContactRemoved);
    connect(allContactsWatcher.data(), &AllContactsMonitor::contactChanged, this, &DefaultContactMonitor::onContactChanged);
    // A source that loads in the background hands its first contacts over
    // all at once, without a contactAdded() for each: look again then.
    if (!allContactsWatcher->isInitialFetchComplete()) {
        // Passing this as the context object ends the connection when this monitor is destroyed,
        // so the captured pointer is not used after that.
        connect(allContactsWatcher.data(), &AllContactsMonitor::initialFetchComplete, this, [this] {
            // A contactAdded() may have set the contact already; setting it again would emit a
            // needless contactChanged().
            if (contact()) {
                return;
            }
            const QMap<QString, AbstractContact::Ptr> contacts = d->allContactsMonitor->contacts();
            const auto it = contacts.constFind(this->contactUri());
            if (it != contacts.constEnd()) {
                setContact(it.value());
            }
        });
    }

    const QMap<QString, AbstractContact::Ptr> contacts = allContactsWatcher->contacts();
    const auto it = contacts.constFind(contactUri);
    if (it != contacts.constEnd()) {
        // The signal sent here comes before a caller can connect to the new object, so callers
        // read contact() after construction.
        setContact(it.value());
    }
}

DefaultContactMonitor::~DefaultContactMonitor() = default;

void DefaultContactMonitor::onContactAdded(const QString &contactUri, const AbstractContact::Ptr &contact)
{
    if (this->contactUri() == contactUri) {
        setContact(contact);
    }
}

void DefaultContactMonitor::onContactChanged(const QString &contactUri, const AbstractContact::Ptr &contact)
{
    if (this->contactUri() == contactUri) {
        setContact(contact);
    }
}

void DefaultContactMonitor::onContactRemoved(const QString &contactUri)
{
    if (this->contactUri() == contactUri) {
        // The null handle marks the contact as gone. The connections stay, so a later
        // contactAdded() for the same URI fills it again.
        setContact(AbstractContact::Ptr());
    }
}
