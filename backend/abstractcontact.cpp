/*
 * Defines the well-known property keys, builds and parses the keys that ask for a picture at a
 * given size, and registers the contact handle types with Qt's meta-type system.
 * sizeOfPictureKey() reads back what pictureKey() writes for widths and heights from 1 to 999999.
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

QString AbstractContact::pictureKey(const QSize &size)
{
    return PictureProperty + QLatin1Char(':') + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

// The length test runs first, so key.at() stays in range; it also refuses a bare "picture:".
QSize AbstractContact::sizeOfPictureKey(const QString &key)
{
    // "picture:" and two positive numbers joined by 'x', nothing else.
    if (key.size() <= PictureProperty.size() + 1 || !key.startsWith(PictureProperty)
        || key.at(PictureProperty.size()) != QLatin1Char(':')) {
        return QSize();
    }
    const QStringView rest = QStringView(key).mid(PictureProperty.size() + 1);
    const qsizetype x = rest.indexOf(QLatin1Char('x'));
    // An index of 0 means that the width is missing, -1 that there is no separator.
    if (x <= 0) {
        return QSize();
    }
    const auto number = [](QStringView digits) {
        // Six digits at most keep n below 1000000, so the int cannot overflow.
        if (digits.isEmpty() || digits.size() > 6) {
            return -1;
        }
        int n = 0;
        for (QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return -1;
            }
            n = n * 10 + (c.unicode() - '0');
        }
        return n;
    };
    // For "picture:96x64", rest is "96x64" and x is 2, which gives 96 and 64. A second 'x' would
    // fall among the height's digits and make it -1.
    const int width = number(rest.left(x));
    const int height = number(rest.mid(x + 1));
    if (width <= 0 || height <= 0) {
        return QSize();
    }
    return QSize(width, height);
}

AbstractContact::AbstractContact() = default;
AbstractContact::~AbstractContact() = default;

void Sorevan::registerContactMetaTypes()
{
    // The initialiser of a local static runs once, even when several threads arrive together.
    static const bool registered = [] {
        qRegisterMetaType<AbstractContact::Ptr>("Sorevan::AbstractContact::Ptr");
        qRegisterMetaType<AbstractContact::List>("Sorevan::AbstractContact::List");
        qRegisterMetaType<AbstractContact::Ptr>("AbstractContact::Ptr");
        return true;
    }();
    Q_UNUSED(registered)
}

AbstractEditableContact::AbstractEditableContact() = default;
AbstractEditableContact::~AbstractEditableContact() = default;
