#include "session.h"

#include <personmanager.h>
#include <personpluginmanager.h>
#include <basepersonsdatasource.h>
#include <personsmodel.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTextStream>

#include <cstdio>

Session::Session() = default;

Session::~Session()
{
    delete m_model;
}

bool Session::load(bool verbose)
{
    QTextStream err(stderr);
    QElapsedTimer timer;
    timer.start();
    if (verbose) {
        err << "Loading contacts..." << Qt::endl;
    }
    const int sources = Sorevan::PersonPluginManager::dataSourcePlugins().size();
    m_model = new Sorevan::PersonsModel;
    bool success = true;
    if (sources > 0 && !m_model->isInitialized()) {
        QEventLoop loop;
        QObject::connect(m_model, &Sorevan::PersonsModel::modelInitialized, &loop, [&](bool ok) {
            success = ok;
            loop.quit();
        });
        loop.exec();
    }
    // The model shares these monitors, so asking for them again is cheap.
    const auto allSources = Sorevan::PersonPluginManager::dataSourcePlugins();
    for (Sorevan::BasePersonsDataSource *source : allSources) {
        const auto contacts = source->allContactsMonitor()->contacts();
        for (auto it = contacts.begin(); it != contacts.end(); ++it) {
            m_contacts.insert(it.key(), it.value());
        }
    }
    if (verbose || timer.elapsed() > 1000) {
        err << "Loaded " << m_model->rowCount() << " persons from " << sources << " data source(s) in "
            << timer.elapsed() << " ms" << Qt::endl;
    }
    if (!success) {
        err << "warning: a data source could not load all of its contacts" << Qt::endl;
    }
    return true;
}

QString Session::resolvePersonUri(const QString &uri) const
{
    if (uri.isEmpty() || !m_model) {
        return QString();
    }
    QString personUri = uri;
    if (!uri.startsWith(QLatin1String("sorevan://"))) {
        const QString stored = PersonManager::instance()->personUriForContact(uri);
        if (!stored.isEmpty()) {
            personUri = stored;
        }
    }
    return m_model->indexForPersonUri(personUri).isValid() ? personUri : QString();
}

QStringList Session::contactUrisOf(const QString &personUri) const
{
    if (!personUri.startsWith(QLatin1String("sorevan://"))) {
        return m_contacts.contains(personUri) ? QStringList{personUri} : QStringList();
    }
    QStringList held;
    const QStringList stored = PersonManager::instance()->contactsForPersonUri(personUri);
    for (const QString &uri : stored) {
        if (m_contacts.contains(uri)) {
            held << uri;
        }
    }
    held.sort();
    return held;
}

Sorevan::AbstractContact::Ptr Session::contact(const QString &contactUri) const
{
    return m_contacts.value(contactUri);
}
