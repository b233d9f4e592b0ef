#include <merging.h>
#include <personmanager.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The process-wide instance, in a process of its own: it is never deleted.
class TestPersonManagerInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void instanceUsesTheDefaultFileOnce()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevan");
        QDir(dir).removeRecursively();

        PersonManager *manager = PersonManager::instance();
        QVERIFY(manager);
        QVERIFY(QFile::exists(dir + QStringLiteral("/persondb")));

        QTemporaryDir other;
        QCOMPARE(PersonManager::instance(other.filePath(QStringLiteral("persondb"))), manager);
        QVERIFY(!QFile::exists(other.filePath(QStringLiteral("persondb"))));

        // The free functions go through the instance.
        QSignalSpy added(manager, &PersonManager::contactAddedToPerson);
        QSignalSpy removed(manager, &PersonManager::contactRemovedFromPerson);
        const QString person = Sorevan::mergeContacts({QStringLiteral("memory:/a"), QStringLiteral("memory:/b")});
        QCOMPARE(person, QStringLiteral("sorevan://1"));
        QCOMPARE(added.size(), 2);
        QCOMPARE(manager->contactsForPersonUri(person).size(), 2);
        QVERIFY(Sorevan::unmergeContact(person));
        QCOMPARE(removed.size(), 2);
        QVERIFY(manager->allPersons().isEmpty());
    }

    void instanceSyncsEveryCommit()
    {
        // The instance is the one connection of this process under the fixed name.
        PersonManager::instance();
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("sorevanPersonsManager"), false);
        QVERIFY(db.isOpen());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
        // A rollback journal: every commit lands in the file itself.
        QCOMPARE(query.value(0).toString(), QStringLiteral("delete"));
        // FULL (2): journal and file are synced at every commit, so a returned
        // merge survives a crash of the machine, not only of the process.
        QVERIFY(query.exec(QStringLiteral("PRAGMA synchronous")) && query.next());
        QCOMPARE(query.value(0).toInt(), 2);
        QVERIFY(query.exec(QStringLiteral("PRAGMA busy_timeout")) && query.next());
        QVERIFY(query.value(0).toInt() >= 1000);
    }
};

QTEST_GUILESS_MAIN(TestPersonManagerInstance)

#include "tst_personmanagerinstance.moc"
