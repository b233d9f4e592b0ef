#include "vcarddatasource.h"

#include "sorevanvcard.h"
#include "vcard_debug.h"
#include "vcardcontact.h"
#include "vcarddirectories.h"
#include "vcardfilereader.h"

#include <abstractcontact.h>
#include <vyfileutils.h>
#include <vypluginfactory.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

VCardDataSource::VCardDataSource(QObject *parent)
    : BasePersonsDataSourceV2(parent, QVariantList())
{
}

VCardDataSource::~VCardDataSource() = default;

QString VCardDataSource::dataSourceId()
{
    return QStringLiteral("vcard");
}

Sorevan::AllContactsMonitor *VCardDataSource::createAllContactsMonitor()
{
    return new SorevanVCard();
}

bool VCardDataSource::addContact(const QVariantMap &properties)
{
    const auto it = properties.constFind(Sorevan::AbstractContact::VCardProperty);
    if (it == properties.constEnd()) {
        return false;
    }
    // A card meant for a server account is that source's, not a file's.
    if (properties.contains(QStringLiteral("carddav-account"))) {
        return false;
    }
    const QByteArray card = it.value().toByteArray();
    // A card the scan would not read must not be written: it would be added
    // and yet never appear.
    if (card.size() > VCardFileReader::MaxFileSize) {
        qCWarning(LX_PEOPLE_VCARD) << "could not add a contact: the card is larger than" << VCardFileReader::MaxFileSize / (1024 * 1024)
                                   << "MiB";
        return false;
    }
    const QString ownDir = VCardDirectories::ownDirectory();
    // The cards are personal data: private to the user, as is their directory.
    if (!VyFileUtils::makePrivatePath(ownDir)) {
        return false;
    }
    // The new file is created exclusively, so a file another process adds
    // at the same moment is never replaced; the name holds a random part, so
    // a name once used is not handed out again: the persons database may
    // still know the contact of a deleted file and must not mistake a new
    // card for it.
    QString error;
    const QString path = VyFileUtils::writeNewFile(ownDir, newContactFileName(), card, &error, VyFileUtils::PrivateFile);
    if (path.isEmpty()) {
        qCWarning(LX_PEOPLE_VCARD) << "could not open file to write" << ownDir << "-" << error;
        return false;
    }
    // The new contact reaches consumers when the directory watch reports the file.
    return true;
}

QString VCardDataSource::newContactFileName()
{
    const quint64 random = QRandomGenerator::system()->generate64();
    return QStringLiteral("contact-%1.vcard").arg(random, 16, 16, QLatin1Char('0'));
}

bool VCardDataSource::deleteContact(const QString &uri)
{
    RemovableFile file;
    if (!findRemovableFile(uri, &file)) {
        return false;
    }
    const bool removed = ::unlinkat(file.directory, file.name.constData(), 0) == 0;
    ::close(file.directory);
    return removed;
}

bool VCardDataSource::canDeleteContact(const QString &uri)
{
    RemovableFile file;
    if (!findRemovableFile(uri, &file)) {
        return false;
    }
    // Removing a file changes its directory, so that is what must be writable.
    const bool writable = ::faccessat(file.directory, ".", W_OK, AT_EACCESS) == 0;
    ::close(file.directory);
    return writable;
}

bool VCardDataSource::findRemovableFile(const QString &uri, RemovableFile *file)
{
    const QString prefix = VCardDirectories::uriPrefix();
    if (!uri.startsWith(prefix)) {
        return false;
    }
    // Only the scheme prefix is taken off: a path may itself contain "vcard:/",
    // and removing that too would name another file.
    const QString path = uri.mid(prefix.size());

    // Only what the scan reads as a contact may go: a path spelled as the
    // scan spells it, below the contacts directory, through no hidden
    // directory and no link, naming a regular file with a contact's name.
    const QString contactsDir = VCardDirectories::contactsDirectory();
    if (!path.startsWith(contactsDir + QLatin1Char('/'))) {
        return false;
    }
    // No empty, "." or ".." segment either: those start with a dot or are empty.
    const QStringList components = path.mid(contactsDir.size() + 1).split(QLatin1Char('/'));
    for (const QString &component : components) {
        if (component.isEmpty() || component.startsWith(QLatin1Char('.'))) {
            return false;
        }
    }
    if (!VCardDirectories::isContactFileName(components.last())) {
        return false;
    }

    // Walk down from the real contacts directory without following links,
    // so that no link, however it is swapped in, leads the removal elsewhere.
    char *realContacts = ::realpath(VyFileUtils::encodeFileName(contactsDir).constData(), nullptr);
    if (!realContacts) {
        return false;
    }
    const QByteArray root(realContacts);
    ::free(realContacts);
    int dirFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype i = 0; dirFd >= 0 && i + 1 < components.size(); ++i) {
        const int next =
            ::openat(dirFd, VyFileUtils::encodeFileName(components.at(i)).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dirFd);
        dirFd = next;
    }
    if (dirFd < 0) {
        return false;
    }
    const QByteArray name = VyFileUtils::encodeFileName(components.last());
    struct stat st;
    const bool exists = ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    bool removable = exists && S_ISREG(st.st_mode);
    if (exists && S_ISLNK(st.st_mode)) {
        // A link to a card of the tree is a contact too; removing it removes
        // only the link, but one leading out of the tree is not ours.
        char *target = ::realpath(VyFileUtils::encodeFileName(path).constData(), nullptr);
        if (target) {
            const QByteArray real(target);
            ::free(target);
            removable = real.startsWith(root + '/') && ::stat(real.constData(), &st) == 0 && S_ISREG(st.st_mode);
        }
    }
    if (!removable) {
        ::close(dirFd);
        return false;
    }
    file->directory = dirFd;
    file->name = name;
    return true;
}

namespace
{
QObject *createVCardDataSource(QWidget *parentWidget, QObject *parent, const VyPluginMetaData &metaData, const QVariantList &args)
{
    Q_UNUSED(parentWidget)
    Q_UNUSED(metaData)
    Q_UNUSED(args)
    return new VCardDataSource(parent);
}
}

VY_PLUGIN_FACTORY_WITH_JSON(SorevanVCard_factory, "sorevanvcard.json",
                            registerPlugin(&Sorevan::BasePersonsDataSourceV2::staticMetaObject, &createVCardDataSource);)

#include "vcarddatasource.moc"
