#include "vcardcontact.h"

#include "vcard_debug.h"
#include "vcarddirectories.h"
#include "vcardfilereader.h"

#include <vyfileutils.h>

#include <QDebug>
#include <QFile>

using Sorevan::AbstractContact;

VCardContact::VCardContact(const VCardContactData &data, const QString &uri)
    : CardBackedContact(data)
    , m_uri(uri)
{
}

VCardContact::~VCardContact() = default;

void VCardContact::setData(const VCardContactData &data)
{
    m_data = data;
}

QString VCardContact::path() const
{
    return m_uri.mid(VCardDirectories::uriPrefix().size());
}

void VCardContact::setUri(const QString &uri)
{
    m_uri = uri;
}

void VCardContact::setFileState(const VCardFileState &state, bool fromCache)
{
    m_state = state;
    m_fromCache = fromCache;
}

bool VCardContact::setCustomProperty(const QString &key, const QVariant &value)
{
    if (key != AbstractContact::VCardProperty) {
        return false;
    }
    const QString path = this->path();
    // A short or failed write must never destroy the contact: the old file
    // stays until the new one is complete and replaces it in one rename.
    // The record itself is refreshed when the directory watch reports the file.
    const QByteArray card = value.toByteArray();
    // Past what the scan reads, the contact would vanish at the next start.
    if (card.size() > VCardFileReader::MaxFileSize) {
        qCWarning(LX_PEOPLE_VCARD) << "error: could not write" << path << "- the card is larger than"
                                   << VCardFileReader::MaxFileSize / (1024 * 1024) << "MiB";
        return false;
    }
    QString error;
    if (!VyFileUtils::replaceFile(path, card, &error)) {
        qCWarning(LX_PEOPLE_VCARD) << "error: could not write" << path << "-" << error;
        return false;
    }
    return true;
}

QByteArray VCardContact::cardText() const
{
    return m_data.card().text();
}

QString VCardContact::cardLocation() const
{
    return path();
}

bool VCardContact::replaceCardText(const QByteArray &expected, const QByteArray &text, QString *errorString)
{
    const QString path = this->path();
    const auto failed = [errorString](const QString &message) {
        if (errorString) {
            *errorString = message;
        }
        return false;
    };
    if (text.size() > VCardFileReader::MaxFileSize) {
        return failed(
            QStringLiteral("%1: the card would be larger than %2 MiB").arg(path).arg(VCardFileReader::MaxFileSize / (1024 * 1024)));
    }
    // The file as it is now: another program may have written it since it was read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failed(QStringLiteral("%1 cannot be read (%2); nothing was written").arg(path, file.errorString()));
    }
    const QByteArray current = file.read(VCardFileReader::MaxFileSize + 1);
    file.close();
    if (current != expected) {
        return failed(QStringLiteral("%1 was changed by another program since it was read; nothing was written").arg(path));
    }
    QString error;
    if (!VyFileUtils::replaceFile(path, text, &error)) {
        return failed(error);
    }
    // Further edits start from what is in the file now; the directory watch
    // still reports the change, and the monitor reads the file again then.
    m_data = VCardContactData::fromText(text, path);
    return true;
}
