#ifndef SOREVAN_TEST_PEOPLEFIXTURE_H
#define SOREVAN_TEST_PEOPLEFIXTURE_H

// Set-up shared by the person data, duplicates and actions tests: the
// persons database in a temporary directory and the in-memory test sources.

#include "testsupport.h"

#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace PeopleFixture
{
/// Opens the process-wide persons database in @p dir and points plugin discovery at the test plugins.
inline bool setUp(const QTemporaryDir &dir)
{
    QStandardPaths::setTestModeEnabled(true);
    if (!dir.isValid()) {
        return false;
    }
    PersonManager::instance(dir.filePath(QStringLiteral("persondb")));
    TestSupport::useTestPlugins();
    return true;
}

inline QObject *memory()
{
    return Sorevan::PersonPluginManager::dataSource(QStringLiteral("memory"));
}

inline QObject *memory2()
{
    return Sorevan::PersonPluginManager::dataSource(QStringLiteral("memory2"));
}

/// Forgets every test contact and dissolves every stored person.
inline void reset()
{
    for (QObject *source : {memory(), memory2()}) {
        if (source) {
            TestSupport::clearContacts(source);
            TestSupport::setCompleteOnCreation(source, true, true);
        }
    }
    PersonManager *manager = PersonManager::instance();
    const QList<QString> persons = manager->allPersons().uniqueKeys();
    for (const QString &person : persons) {
        manager->unmergeContact(person);
    }
}

inline QString merge(const QStringList &uris)
{
    const QString person = PersonManager::instance()->mergeContacts(uris);
    if (person.isEmpty()) {
        qWarning() << "merge failed for" << uris;
    }
    return person;
}
}

#endif
