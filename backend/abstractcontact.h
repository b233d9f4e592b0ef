#ifndef SOREVAN_ABSTRACTCONTACT_H
#define SOREVAN_ABSTRACTCONTACT_H

#include "lx6peoplebackend_export.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QSize>
#include <QString>
#include <QVariant>

namespace Sorevan
{
/**
 * One contact of a data source. A contact answers a single question, the
 * value of a named property; the well-known keys are the constants below.
 * Keys beginning with "all-" hold lists. An unknown key gives an invalid
 * QVariant.
 *
 * Contacts are shared through Ptr handles; a data source that learns of a
 * change edits the object it handed out and reports the same handle.
 */
class LX6PEOPLEBACKEND_EXPORT AbstractContact : public QSharedData
{
public:
    typedef QExplicitlySharedDataPointer<AbstractContact> Ptr;
    typedef QList<AbstractContact::Ptr> List;

    AbstractContact();
    virtual ~AbstractContact();

    /// The value of @p key, or an invalid QVariant when the contact does not know it.
    virtual QVariant customProperty(const QString &key) const = 0;

    /// "name": the name to show, a QString.
    static const QString NameProperty;
    /// "email": the preferred e-mail address, a QString.
    static const QString EmailProperty;
    /// "phoneNumber": the first phone number, a QString.
    static const QString PhoneNumberProperty;
    /// "all-phoneNumber": every phone number, a list of QString.
    static const QString AllPhoneNumbersProperty;
    /// "presence": a presence name such as "available".
    static const QString PresenceProperty;
    /// "all-email": every e-mail address, a list.
    static const QString AllEmailsProperty;
    /// "picture": a QImage, a QPixmap or the QUrl of a local image file.
    static const QString PictureProperty;
    /**
     * The key of the photo decoded to fit in @p size, "picture:WxH": a
     * contact that knows it answers a QImage of at most that size (aspect
     * kept, never enlarged; a null image when it has no photo), which costs
     * a fraction of decoding the whole photo. A contact that does not know it
     * answers an invalid QVariant, as for any unknown key; the core's
     * Sorevan::contactPhoto() then scales "picture".
     */
    static QString pictureKey(const QSize &size);
    /// The size that a key of pictureKey() names; an invalid size for any other key.
    static QSize sizeOfPictureKey(const QString &key);
    /// "vcard": the complete vCard text, a QByteArray.
    static const QString VCardProperty;
    /// "all-groups": the names of the contact's groups, a list.
    static const QString GroupsProperty;

private:
    Q_DISABLE_COPY(AbstractContact)
};

/**
 * Registers the contact handle and list types under their typedef names
 * ("Sorevan::AbstractContact::Ptr", "Sorevan::AbstractContact::List"), so that
 * queued connections and QVariant lookups by name find them. Safe to call
 * any number of times; monitors and models call it before they emit.
 */
LX6PEOPLEBACKEND_EXPORT void registerContactMetaTypes();
}

Q_DECLARE_METATYPE(Sorevan::AbstractContact::Ptr)
Q_DECLARE_METATYPE(Sorevan::AbstractContact::List)

#endif
