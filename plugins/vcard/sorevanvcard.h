#ifndef SOREVANVCARD_H
#define SOREVANVCARD_H

#include <allcontactsmonitor.h>

#include <QFileInfo>
#include <QMap>

class VyDirWatch;

/**
 * The all-contacts monitor of the vCard source: reads every vCard file below
 * the contacts directory when created, then follows the tree through a
 * directory watch.
 */
class SorevanVCard : public Sorevan::AllContactsMonitor
{
    Q_OBJECT
public:
    SorevanVCard();
    ~SorevanVCard() override;

    QMap<QString, Sorevan::AbstractContact::Ptr> contacts() override;

private:
    void scanDirectory(const QFileInfo &directory);
    void readVCardFile(const QString &path);
    void onPathChanged(const QString &path);
    void onPathDeleted(const QString &path);

    QMap<QString, Sorevan::AbstractContact::Ptr> m_contactForUri;
    VyDirWatch *m_fs;
};

#endif
