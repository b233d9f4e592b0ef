#ifndef SOREVAN_PERSONDATA_H
#define SOREVAN_PERSONDATA_H

#include "contactdetails.h"
#include "lx6people_export.h"

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace Sorevan
{
class PersonDataPrivate;

/**
 * One person, followed through its contacts.
 *
 * Created from a person URI ("sorevan://" + id) or a contact URI. A contact
 * URI of a stored person stands for the whole person. The contacts are
 * resolved once, at construction, through the persons database; each is then
 * followed through a contact monitor of its data source, so contacts that
 * are not available yet join when their source reports them and leave when
 * it loses them. Merges and unmerges made later are not followed.
 *
 * Every change is announced by dataChanged().
 */
class LX6PEOPLE_EXPORT PersonData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY dataChanged)
    Q_PROPERTY(QPixmap photo READ photo NOTIFY dataChanged)
    Q_PROPERTY(QString presenceIconName READ presenceIconName NOTIFY dataChanged)
    Q_PROPERTY(bool isEditable READ isEditable CONSTANT)
    Q_PROPERTY(Sorevan::ContactDetails details READ details NOTIFY dataChanged)

public:
    /// Follows the person @p id names: a person URI or a contact URI.
    explicit PersonData(const QString &id, QObject *parent = nullptr);
    ~PersonData() override;

    /// The person URI; for a contact of no stored person its contact URI; empty when unresolved.
    QString personUri() const;
    /// The URIs of the contacts currently held, in the person's order.
    QStringList contactUris() const;
    /// True when the person URI is not empty.
    bool isValid() const;

    QString name() const;
    QString email() const;
    /// Every e-mail address of the person, without repeats.
    QStringList allEmails() const;
    /// Every group of the person, without repeats.
    QStringList groups() const;
    QUrl pictureUrl() const;
    QString presence() const;
    /// The themed icon for the "telepathy-presence" value.
    QString presenceIconName() const;
    /// The person's picture, or the placeholder image.
    QPixmap photo() const;

    /**
     * Every field of the person: each contact's fields, equal values once
     * with the contacts that hold them (ContactField::contactUris). Read
     * from the cards when asked for; nothing is kept.
     */
    ContactDetails details() const;
    /// The fields of the one contact @p contactUri of the person; empty when it holds no such contact.
    Q_INVOKABLE Sorevan::ContactDetails contactDetails(const QString &contactUri) const;

    /**
     * Field edits of one contact of the person, for programs and QML
     * (CardEditor does the work): @p field is a vCard property name,
     * optionally with ";TYPE=..." ("TEL;TYPE=CELL"), @p value the value as
     * CardChange describes it. Each returns an empty string when the card
     * was written, else the reason (the contact's card cannot be edited, it
     * changed on disk since it was read, the write failed), and nothing was
     * written. The change reaches dataChanged() through the contact's source.
     */
    Q_INVOKABLE QString setContactField(const QString &contactUri, const QString &field, const QString &value);
    Q_INVOKABLE QString addContactField(const QString &contactUri, const QString &field, const QString &value);
    /// Removes the values of @p field, or only @p value when it is given.
    Q_INVOKABLE QString removeContactField(const QString &contactUri, const QString &field, const QString &value = QString());

    /// The value of @p key on the person's combined contact, unchanged.
    Q_INVOKABLE QVariant contactCustomProperty(const QString &key) const;
    /**
     * Writes @p key on the person's contact when it is editable (a person of
     * exactly one editable contact); the contact's answer, otherwise false.
     */
    Q_INVOKABLE bool setContactCustomProperty(const QString &key, const QVariant &value);
    /// True when the person holds exactly one contact and that contact is editable.
    bool isEditable() const;

    /**
     * Off by default: the contacts of a person are those it had when this
     * object was made (plus contacts that become available later). Turned on,
     * for a stored person ("sorevan://" URI), the object follows the persons
     * database as well: contacts merged into the person join, contacts
     * unmerged or moved to another person leave, whichever process made the
     * change; each such change emits dataChanged().
     */
    void setFollowsPersonChanges(bool follow);
    bool followsPersonChanges() const;

Q_SIGNALS:
    void dataChanged();

private Q_SLOTS:
    void onContactChanged();

private:
    Q_DISABLE_COPY(PersonData)
    std::unique_ptr<PersonDataPrivate> const d;
};
}

#endif
