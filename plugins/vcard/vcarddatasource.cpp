#include "vcarddatasource.h"

#include "sorevanvcard.h"
#include "vcardcontact.h"
#include "vcarddirectories.h"

#include <abstractcontact.h>
#include <vyfileutils.h>
#include <vypluginfactory.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

VCardDataSource::VCardDataSource(QObject *parent)
    : BasePersonsDataSourceV2(parent, QVariantList())
{
}

VCardDataSource::~VCardDataSource() = default;

QString VCardDataSource::dataSourceId() const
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
    const QString ownDir = VCardDirectories::ownDirectory();
    if (!QDir().mkpath(ownDir)) {
        return false;
    }
    // The new file is created exclusively, so a file another process adds
    // at the same moment is never replaced; the name holds a random part, so
    // a name once used is not handed out again: the persons database may
    // still know the contact of a deleted file and must not mistake a new
    // card for it.
    QString error;
    const QString path = VyFileUtils::writeNewFile(ownDir, newContactFileName(), it.value().toByteArray(), &error);
    if (path.isEmpty()) {
        qWarning() << "could not open file to write" << ownDir << "-" << error;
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
    const QString prefix = VCardDirectories::uriPrefix();
    if (!uri.startsWith(prefix)) {
        return false;
    }
    // Only the scheme prefix is taken off: a path may itself contain "vcard:/",
    // and removing that too would name another file.
    const QString path = QDir::cleanPath(uri.mid(prefix.size()));
    if (!path.startsWith(VCardDirectories::contactsDirectory() + QLatin1Char('/'))) {
        return false;
    }
    return QFile::remove(path);
}

namespace
{
QObject *createVCardDataSource(QWidget *parentWidget, QObject *parent, const VyPluginMetaData &metaData,
                               const QVariantList &args)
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
