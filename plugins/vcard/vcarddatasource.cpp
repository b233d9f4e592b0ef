#include "vcarddatasource.h"

#include "sorevanvcard.h"
#include "vcard_debug.h"
#include "vcardcardplace.h"
#include "vcardcontact.h"
#include "vcarddirectories.h"
#include "vcardfilereader.h"

#include <abstractcontact.h>
#include <vyfileutils.h>
#include <vyi18n.h>
#include <vypluginfactory.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

VCardDataSource::VCardDataSource(QObject *parent)
    : BasePersonsDataSourceV3(parent, QVariantList())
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
    const Sorevan::CardResult card = checkRemoval(uri);
    return card.isOk() && removeCard(uri, card.cardText()).isOk();
}

bool VCardDataSource::canDeleteContact(const QString &uri)
{
    return checkRemoval(uri).isOk();
}

Sorevan::CardResult VCardDataSource::readCard(const QString &uri)
{
    VCardCardPlace place;
    const Sorevan::CardResult found = place.find(uri, VCardCardPlace::Existing);
    return found.isOk() ? place.read() : found;
}

Sorevan::CardResult VCardDataSource::checkRemoval(const QString &uri)
{
    VCardCardPlace place;
    const Sorevan::CardResult found = place.find(uri, VCardCardPlace::Removable);
    return found.isOk() ? place.read() : found;
}

Sorevan::CardResult VCardDataSource::tooLarge(const QString &uri)
{
    return Sorevan::CardResult::failure(Sorevan::CardResult::Refused,
                                        i18n("The card for %1 is larger than %2 MiB, which the directory does not read.", uri,
                                             VCardFileReader::MaxFileSize / (1024 * 1024)));
}

Sorevan::CardResult VCardDataSource::findUnchanged(const QString &uri, const QByteArray &expectedText, VCardCardPlace *place)
{
    const Sorevan::CardResult found = place->find(uri, VCardCardPlace::Removable);
    if (!found.isOk()) {
        return found;
    }
    const Sorevan::CardResult current = place->read();
    if (!current.isOk()) {
        return current;
    }
    if (current.cardText() != expectedText) {
        return Sorevan::CardResult::failure(
            Sorevan::CardResult::Conflict,
            i18n("%1 was changed by another program since it was read; it was left as it is.", place->path()), place->path());
    }
    return current;
}

Sorevan::CardResult VCardDataSource::removeCard(const QString &uri, const QByteArray &expectedText)
{
    VCardCardPlace place;
    const Sorevan::CardResult current = findUnchanged(uri, expectedText, &place);
    if (!current.isOk()) {
        return current;
    }
    if (::unlinkat(place.directory(), place.name().constData(), 0) != 0) {
        return Sorevan::CardResult::failure(Sorevan::CardResult::Failed,
                                            i18n("%1 cannot be deleted: %2.", place.path(), QString::fromLocal8Bit(std::strerror(errno))),
                                            place.path());
    }
    // The removal is lasting only once the directory is on the device:
    // the trash that holds the card now must not be the only one to lose it.
    ::fsync(place.directory());
    return Sorevan::CardResult::done(current.cardText(), place.path());
}

Sorevan::CardResult VCardDataSource::restoreCard(const QString &uri, const QByteArray &cardText)
{
    if (cardText.size() > VCardFileReader::MaxFileSize) {
        return tooLarge(uri);
    }
    VCardCardPlace place;
    const Sorevan::CardResult found = place.find(uri, VCardCardPlace::NewFile);
    if (!found.isOk()) {
        return found;
    }
    const auto failed = [&place](const QString &step, int error) {
        return Sorevan::CardResult::failure(
            Sorevan::CardResult::Failed,
            i18n("%1 cannot be written (%2): %3; nothing was put back.", place.path(), step, QString::fromLocal8Bit(std::strerror(error))),
            place.path());
    };
    // Written whole under a hidden name first (which the scan passes over),
    // then linked to its name: a link never replaces what is there, so a
    // file another program put at that place meanwhile is kept.
    const QByteArray temporary = ".restore-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const int dir = place.directory();
    const int fd = ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return failed(i18n("creating it"), errno);
    }
    const auto discard = [dir, &temporary, fd]() {
        ::close(fd);
        ::unlinkat(dir, temporary.constData(), 0);
    };
    qsizetype written = 0;
    while (written < cardText.size()) {
        const ssize_t n = ::write(fd, cardText.constData() + written, size_t(cardText.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            discard();
            return failed(i18n("writing it"), error);
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        discard();
        return failed(i18n("flushing it"), error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlinkat(dir, temporary.constData(), 0);
        return failed(i18n("closing it"), error);
    }
    if (::linkat(dir, temporary.constData(), dir, place.name().constData(), 0) != 0) {
        const int error = errno;
        ::unlinkat(dir, temporary.constData(), 0);
        if (error == EEXIST) {
            return Sorevan::CardResult::failure(Sorevan::CardResult::Conflict,
                                                i18n("Another file is at %1 now; it was left as it is.", place.path()), place.path());
        }
        return failed(i18n("naming it"), error);
    }
    ::unlinkat(dir, temporary.constData(), 0);
    if (::fsync(dir) != 0) {
        const int error = errno;
        // Not on the device: the card is not back for sure, so it is not back at all.
        ::unlinkat(dir, place.name().constData(), 0);
        return failed(i18n("flushing its directory"), error);
    }
    return Sorevan::CardResult::done(cardText, place.path());
}

Sorevan::CardResult VCardDataSource::replaceCard(const QString &uri, const QByteArray &expectedText, const QByteArray &cardText)
{
    if (cardText.size() > VCardFileReader::MaxFileSize) {
        return tooLarge(uri);
    }
    VCardCardPlace place;
    const Sorevan::CardResult current = findUnchanged(uri, expectedText, &place);
    if (!current.isOk()) {
        return current;
    }
    QString error;
    if (!VyFileUtils::replaceFile(place.path(), cardText, &error)) {
        return Sorevan::CardResult::failure(Sorevan::CardResult::Failed, error, place.path());
    }
    return Sorevan::CardResult::done(cardText, place.path());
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
                            registerPlugin(&Sorevan::BasePersonsDataSourceV3::staticMetaObject, &createVCardDataSource);)

#include "vcarddatasource.moc"
