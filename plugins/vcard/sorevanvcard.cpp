#include "sorevanvcard.h"

#include "vcardcontact.h"
#include "vcarddirectories.h"

#include <vcardconverter.h>
#include <vydirwatch.h>

#include <QDebug>
#include <QDir>
#include <QFile>

SorevanVCard::SorevanVCard()
    : m_fs(new VyDirWatch(this))
{
    const QString dir = VCardDirectories::contactsDirectory();
    QDir().mkpath(dir);
    scanDirectory(QFileInfo(dir));
    emitInitialFetchComplete(true);

    connect(m_fs, &VyDirWatch::dirty, this, &SorevanVCard::onPathChanged);
    connect(m_fs, &VyDirWatch::created, this, &SorevanVCard::onPathChanged);
    connect(m_fs, &VyDirWatch::deleted, this, &SorevanVCard::onPathDeleted);
}

SorevanVCard::~SorevanVCard() = default;

QMap<QString, Sorevan::AbstractContact::Ptr> SorevanVCard::contacts()
{
    return m_contactForUri;
}

void SorevanVCard::scanDirectory(const QFileInfo &directory)
{
    const QString path = directory.absoluteFilePath();
    const QDir dir(path);
    // Subdirectories first, depth first, in the directory's default order.
    const QFileInfoList subdirs = dir.entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &subdir : subdirs) {
        scanDirectory(subdir);
    }
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.vcard"), QStringLiteral("*.vcf")}, QDir::NoFilter, QDir::NoSort);
    for (const QFileInfo &file : files) {
        readVCardFile(file.absoluteFilePath());
    }
    m_fs->addDir(path, VyDirWatch::WatchModes(VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs));
}

void SorevanVCard::readVCardFile(const QString &path)
{
    m_fs->addFile(path);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "error: couldn't open:" << path;
        return;
    }
    const QByteArray data = file.readAll();
    file.close();

    VyContacts::VCardConverter conv;
    const VyContacts::Addressee addressee = conv.parseVCard(data);

    const QString uri = VCardDirectories::uriPrefix() + path;
    auto it = m_contactForUri.find(uri);
    if (it == m_contactForUri.end()) {
        Sorevan::AbstractContact::Ptr contact(new VCardContact(addressee, QUrl::fromLocalFile(path)));
        m_contactForUri.insert(uri, contact);
        Q_EMIT contactAdded(uri, contact);
    } else {
        const Sorevan::AbstractContact::Ptr contact = it.value();
        auto *vcard = static_cast<VCardContact *>(contact.data());
        vcard->setAddressee(addressee);
        vcard->setUrl(QUrl::fromLocalFile(path));
        Q_EMIT contactChanged(uri, contact);
    }
}

void SorevanVCard::onPathChanged(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile()) {
        readVCardFile(path);
    } else if (info.exists()) {
        scanDirectory(info);
    }
    // A path that names nothing any more (a temporary file already renamed
    // away, a directory removed again) has nothing to read or watch.
}

void SorevanVCard::onPathDeleted(const QString &path)
{
    if (QFile::exists(path)) {
        // Replaced rather than deleted; its change arrives separately.
        return;
    }
    const QString uri = VCardDirectories::uriPrefix() + path;
    if (m_contactForUri.remove(uri) > 0) {
        Q_EMIT contactRemoved(uri);
    }
}
