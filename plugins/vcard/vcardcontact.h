#ifndef SOREVAN_VCARDCONTACT_H
#define SOREVAN_VCARDCONTACT_H

#include "cardbackedcontact.h"
#include "vcardfilestate.h"

#include <QString>

/**
 * The contact of one vCard file: what it keeps of the file's card and where
 * the file is. The monitor replaces both in place when the file changes, so
 * every holder of a handle sees the new data. What it answers is the
 * card's (CardBackedContact).
 */
class VCardContact : public CardBackedContact
{
public:
    /// @p uri is the contact's URI, "vcard:/" and the file's path.
    VCardContact(const VCardContactData &data, const QString &uri);
    ~VCardContact() override;

    /// Accepts only "vcard": replaces the file's content with the given text.
    bool setCustomProperty(const QString &key, const QVariant &value) override;

    /// The bytes of the file as they were read.
    QByteArray cardText() const override;
    QString cardLocation() const override;
    /// Replaces the file atomically unless its bytes are no longer @p expected.
    bool replaceCardText(const QByteArray &expected, const QByteArray &text, QString *errorString) override;
    QString cardUri() const override { return m_uri; }

    void setData(const VCardContactData &data);
    QString path() const;
    const QString &uri() const { return m_uri; }
    void setUri(const QString &uri);
    /// The state of the file when its bytes were read, and whether they came from the cache.
    const VCardFileState &fileState() const { return m_state; }
    bool fromCache() const { return m_fromCache; }
    void setFileState(const VCardFileState &state, bool fromCache);

private:
    // The URI rather than the path: the monitor's map holds the same string.
    QString m_uri;
    VCardFileState m_state;
    bool m_fromCache = false;
};

#endif
