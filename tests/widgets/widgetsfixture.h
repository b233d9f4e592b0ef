#ifndef SOREVAN_TEST_WIDGETSFIXTURE_H
#define SOREVAN_TEST_WIDGETSFIXTURE_H

// Set-up shared by the widgets tests: the persons database in a temporary
// directory, the in-memory test sources and the test field plugins.

#include "testsupport.h"

#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>

#include <QIcon>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace WidgetsFixture
{
/// Opens the persons database in @p dir and points plugin discovery at the test plugins.
inline bool setUp(const QTemporaryDir &dir)
{
    QStandardPaths::setTestModeEnabled(true);
    if (!dir.isValid()) {
        return false;
    }
    PersonManager::instance(dir.filePath(QStringLiteral("persondb")));
    TestSupport::useTestPlugins();
    // The offscreen platform names no icon theme and knows no system theme directory.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    return true;
}

inline QObject *memory()
{
    return Sorevan::PersonPluginManager::dataSource(QStringLiteral("memory"));
}

inline QString uri(const QString &id)
{
    return QStringLiteral("memory:/") + id;
}

/// Forgets every test contact and dissolves every stored person.
inline void reset()
{
    if (QObject *source = memory()) {
        TestSupport::clearContacts(source);
        TestSupport::setCompleteOnCreation(source, true, true);
    }
    PersonManager *manager = PersonManager::instance();
    const QList<QString> persons = manager->allPersons().uniqueKeys();
    for (const QString &person : persons) {
        manager->unmergeContact(person);
    }
}
}

#endif
