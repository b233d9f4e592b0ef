#ifndef SOREVAN_VCARDCONTACT_H
#define SOREVAN_VCARDCONTACT_H

#include "vcardcontactdata.h"
#include "vcardfilestate.h"

#include <abstractcardcontact.h>

#include <QString>

/**
 * The contact of one vCard file: what it keeps of the file's card and where
 * the file is. The monitor replaces both in place when the file changes, so
 * every holder of a handle sees the new data.
 *
 * Name, e-mail addresses and phone numbers are answered from the kept
 * values; the photo and the vCard text are derived from the card's bytes
 * when asked for.
 */
class VCardContact : public Sorevan::AbstractCardContact
{
public:
    /// @p uri is the contact's URI, "vcard:/" and the file's path.
    VCardContact(const VCardContactData &data, const QString &uri);
    ~VCardContact() override;

    QVariant customProperty(const QString &key) const override;

    /// Accepts only "vcard": replaces the file's content with the given text.
    bool setCustomProperty(const QString &key, const QVariant &value) override;

    /// The bytes of the file as they were read.
    QByteArray cardText() const override;
    QString cardLocation() const override;
    /// Replaces the file atomically unless its bytes are no longer @p expected.
    bool replaceCardText(const QByteArray &expected, const QByteArray &text, QString *errorString) override;

    const VCardContactData &data() const { return m_data; }
    void setData(const VCardContactData &data);
    QString path() const;
    const QString &uri() const { return m_uri; }
    void setUri(const QString &uri);
    /// The state of the file when its bytes were read, and whether they came from the cache.
    const VCardFileState &fileState() const { return m_state; }
    bool fromCache() const { return m_fromCache; }
    void setFileState(const VCardFileState &state, bool fromCache);

private:
    QVariant displayName() const;

    VCardContactData m_data;
    // The URI rather than the path: the monitor's map holds the same string.
    QString m_uri;
    VCardFileState m_state;
    bool m_fromCache = false;
};

#endif
