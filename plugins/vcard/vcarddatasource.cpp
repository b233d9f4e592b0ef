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
    const QString name = VyFileUtils::suggestName(QUrl::fromLocalFile(ownDir), QStringLiteral("contact.vcard"));
    const QString path = ownDir + name;
    // The new contact reaches consumers when the directory watch reports the file.
    switch (writeFileAtomically(path, it.value().toByteArray())) {
    case WriteResult::Written:
        return true;
    case WriteResult::OpenFailed:
        qWarning() << "could not open file to write" << path;
        return false;
    case WriteResult::WriteFailed:
        break;
    }
    return false;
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
