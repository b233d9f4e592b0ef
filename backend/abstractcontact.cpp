/*
 * Defines the property keys, the construction and destruction of both contact base classes, and
 * the registration of the handle types with Qt's meta-type system.
 */
#include "abstractcontact.h"
#include "abstracteditablecontact.h"

using namespace Sorevan;

const QString AbstractContact::NameProperty = QStringLiteral("name");
const QString AbstractContact::EmailProperty = QStringLiteral("email");
const QString AbstractContact::PhoneNumberProperty = QStringLiteral("phoneNumber");
const QString AbstractContact::AllPhoneNumbersProperty = QStringLiteral("all-phoneNumber");
const QString AbstractContact::PresenceProperty = QStringLiteral("presence");
const QString AbstractContact::AllEmailsProperty = QStringLiteral("all-email");
const QString AbstractContact::PictureProperty = QStringLiteral("picture");
const QString AbstractContact::VCardProperty = QStringLiteral("vcard");
const QString AbstractContact::GroupsProperty = QStringLiteral("all-groups");

AbstractContact::AbstractContact() = default;
AbstractContact::~AbstractContact() = default;

void Sorevan::registerContactMetaTypes()
{
    // The initializer of a function-local static runs once, even when several threads arrive
    // together, so each monitor's constructor can call this function at little cost.
    static const bool registered = [] {
        qRegisterMetaType<AbstractContact::Ptr>("Sorevan::AbstractContact::Ptr");
        qRegisterMetaType<AbstractContact::List>("Sorevan::AbstractContact::List");
        // The handle type again without its namespace, since a lookup by name compares the
        // spelling and would not match the qualified one.
        qRegisterMetaType<AbstractContact::Ptr>("AbstractContact::Ptr");
        return true;
    }();
    Q_UNUSED(registered)
}

AbstractEditableContact::AbstractEditableContact() = default;
AbstractEditableContact::~AbstractEditableContact() = default;
