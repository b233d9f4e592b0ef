#include "session.h"

#include "datalocation.h"
#include "loadreport.h"
#include "output.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personsmodel.h>
#include <personuri.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <vyi18n.h>

void loadDataSources(bool createMissing)
{
    // The vCard source creates its directory when it starts; a command that
    // only reads must leave a missing one missing (there is nothing to read).
    // CardDAV accounts are sources too, though.
    if (!createMissing && !QFileInfo(DataLocation::contactsDirectory()).isDir()
        && !QFileInfo(DataLocation::root() + QStringLiteral("/sorevancarddav")).isDir()) {
        Sorevan::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    }
    Sorevan::PersonPluginManager::dataSourcePlugins();
}

Session::Session(DatabaseAccess access)
    : m_access(access)
{
}

Session::~Session()
{
    delete m_model;
}

bool Session::load(bool verbose)
{
    if (!preparePersonsDatabase(m_access)) {
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    if (verbose) {
        err() << i18n("Loading contacts...") << Qt::endl;
    }
    // The sources read on worker threads and hand their contacts over in
    // one pass; until then this thread only reports how far they got.
    LoadReport report(verbose);
    const bool wasBackground = Sorevan::AllContactsMonitor::backgroundLoading();
    Sorevan::AllContactsMonitor::setBackgroundLoading(true);
    loadDataSources(m_access != DatabaseAccess::ReadOnly);
    const QList<Sorevan::BasePersonsDataSource *> sources = Sorevan::PersonPluginManager::dataSourcePlugins();
    m_model = new Sorevan::PersonsModel;
    report.follow(m_model);
    bool success = true;
    if (!sources.isEmpty() && !m_model->isInitialized()) {
        QEventLoop loop;
        QObject::connect(m_model, &Sorevan::PersonsModel::modelInitialized, &loop, [&](bool ok) {
            success = ok;
            loop.quit();
        });
        loop.exec();
    }
    // Monitors made from here on (a command asking a source directly) load
    // as the framework does by default: whole before they are returned.
    Sorevan::AllContactsMonitor::setBackgroundLoading(wasBackground);
    // The model shares these monitors, so asking for them again is cheap;
    // their maps are shared too, not copied.
    for (Sorevan::BasePersonsDataSource *source : sources) {
        m_sourceContacts.append(source->allContactsMonitor()->contacts());
    }
    if (verbose || timer.elapsed() > 1000) {
        err() << i18nc("persons, data sources, time", "Loaded %1 from %2 in %3 ms", i18np("%1 person", "%1 persons", m_model->rowCount()),
                       i18np("%1 data source", "%1 data sources", sources.size()), timer.elapsed())
              << Qt::endl;
    }
    if (!success) {
        warn(i18n("a data source could not load all of its contacts"));
    }
    return true;
}

QString Session::resolvePersonUri(const QString &uri) const
{
    if (uri.isEmpty() || !m_model) {
        return QString();
    }
    QString personUri = uri;
    if (!Sorevan::isPersonUri(uri)) {
        const QString stored = PersonManager::instance()->personUriForContact(uri);
        if (!stored.isEmpty()) {
            personUri = stored;
        }
    }
    return m_model->indexForPersonUri(personUri).isValid() ? personUri : QString();
}

bool Session::holds(const QString &contactUri) const
{
    for (const auto &contacts : m_sourceContacts) {
        if (contacts.contains(contactUri)) {
            return true;
        }
    }
    return false;
}

QStringList Session::contactUrisOf(const QString &personUri) const
{
    if (!Sorevan::isPersonUri(personUri)) {
        return holds(personUri) ? QStringList {personUri} : QStringList();
    }
    QStringList held;
    const QStringList stored = PersonManager::instance()->contactsForPersonUri(personUri);
    for (const QString &uri : stored) {
        if (holds(uri)) {
            held << uri;
        }
    }
    held.sort();
    return held;
}

Sorevan::AbstractContact::Ptr Session::contact(const QString &contactUri) const
{
    // A later source wins for a URI that two of them hold, as in the model.
    for (auto it = m_sourceContacts.crbegin(); it != m_sourceContacts.crend(); ++it) {
        const auto found = it->constFind(contactUri);
        if (found != it->cend()) {
            return found.value();
        }
    }
    return {};
}

QList<QPair<QString, Sorevan::AbstractContact::Ptr>> Session::contactsOfRow(const QString &personUri,
                                                                            const Sorevan::AbstractContact::Ptr &rowContact) const
{
    QList<QPair<QString, Sorevan::AbstractContact::Ptr>> contacts;
    if (!Sorevan::isPersonUri(personUri)) {
        if (rowContact) {
            contacts.append({personUri, rowContact});
        }
        return contacts;
    }
    const QStringList uris = contactUrisOf(personUri);
    contacts.reserve(uris.size());
    for (const QString &uri : uris) {
        contacts.append({uri, contact(uri)});
    }
    return contacts;
}
