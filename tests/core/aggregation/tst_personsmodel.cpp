/*
 * Drives the persons model from both of its inputs and checks the rows and row signals that come
 * out. Two in-memory sources report contacts that are added, changed or removed, and merges and
 * unmerges in the persons database decide which contacts share a row. A test typically fills the
 * sources and the database, calls createModel(), makes a change and then takes the recorded
 * signals, whose order matters as much as their content. Sources and database live as long as the
 * process, so cleanup() has to empty them between tests, after the model is gone.
 */
#include "modelfixture.h"

#include <personsmodel.h>

#include <QAbstractItemModelTester>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

using namespace Sorevan;
using ModelFixture::childNames;
using ModelFixture::merge;
using ModelFixture::personUris;

namespace
{
QString mem(const char *name)
{
    return QStringLiteral("memory:/") + QLatin1String(name);
}

// These URIs sort before those of mem(): after the common "memory" comes '2' here and ':' there,
// and '2' is the lower character. So memory2:/d precedes memory:/a, which several expected row
// orders depend on.
QString mem2(const char *name)
{
    return QStringLiteral("memory2:/") + QLatin1String(name);
}

// Every person row as its person URI with its contacts' names, in no row order.
QMap<QString, QStringList> persons(const QAbstractItemModel &model)
{
    QMap<QString, QStringList> result;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList names = childNames(model, row);
        // Sorted so that two models compare equal even if a person's contacts arrived in a
        // different order.
        names.sort();
        // Rows are keyed by person URI, so two rows with the same URI would show up as one entry.
        result.insert(model.index(row, 0).data(Qt::UserRole).toString(), names);
    }
    return result;
}

/// A second connection to the persons file inside a read transaction: no other connection can commit meanwhile.
class ReadLock
{
public:
    explicit ReadLock(const QString &path)
    {
        // The connection is registered by name, so it and its transaction outlive these local
        // handles; the destructor finds it again by that name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(path);
        QSqlQuery query(db);
        // In SQLite a plain BEGIN takes no lock yet; reading from the table is what takes the read
        // lock, so the SELECT is needed. The chain stops at the first failure and leaves ok false,
        // which the test must check before it relies on the lock.
        ok = db.open() && query.exec(QStringLiteral("BEGIN")) && query.exec(QStringLiteral("SELECT COUNT(*) FROM persons")) && query.next();
    }
    ~ReadLock()
    {
        {
            // The inner block ends the life of the handle before removeDatabase(), since Qt warns
            // about removing a connection that is still in use. Passing false looks the connection
            // up without opening it.
            QSqlDatabase db = QSqlDatabase::database(name(), false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name());
    }
    // One fixed name means one lock at a time: a second one alive together with the first would
    // replace its connection.
    static QString name() { return QStringLiteral("persons-model-test-lock"); }
    bool ok = false;
};
}

class PersonsModelTest : public QObject
{
    Q_OBJECT

private:
    // Holds the persons database file; the directory is deleted together with the test object.
    QTemporaryDir m_dir;
    // Both sources are looked up in initTestCase() and are not deleted here. The same objects
    // serve all the tests.
    QObject *m_memory = nullptr;
    QObject *m_memory2 = nullptr;
    // Declared before the tester and the recorder, which observe it: members are destroyed in
    // reverse order, so the observers go first.
    std::unique_ptr<PersonsModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<ModelFixture::SignalRecorder> m_recorder;

    // The recorder is attached after the model is built, so the rows of the initial load are not
    // recorded and the first take() shows just what the test did.
    void createModel()
    {
        m_model = std::make_unique<PersonsModel>();
        // In this mode a broken model rule, such as a row count that does not match the signals,
        // is reported as a failure of the running test.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_recorder = std::make_unique<ModelFixture::SignalRecorder>(m_model.get());
    }

    void add(QObject *source, const QString &uri, const QString &name) { TestSupport::addContact(source, uri, TestSupport::named(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(ModelFixture::openDatabase(m_dir));
        TestSupport::useTestPlugins();
        m_memory = PersonPluginManager::dataSource(QStringLiteral("memory"));
        m_memory2 = PersonPluginManager::dataSource(QStringLiteral("memory2"));
        // Qt Test skips the test functions when initTestCase() fails, so they can use both
        // pointers without checking them.
        QVERIFY(m_memory);
        QVERIFY(m_memory2);
    }

    // Runs after each test function, failed ones included. The model goes before the sources and
    // the database are emptied, so that it does not follow their clearing, and clearDatabase()
    // expects no living model.
    void cleanup()
    {
        m_recorder.reset();
        m_tester.reset();
        m_model.reset();
        for (QObject *source : {m_memory, m_memory2}) {
            TestSupport::clearContacts(source);
            // initialization() changes this setting on sources that outlive it; the later tests
            // expect fetches that complete at once and succeed.
            TestSupport::setCompleteOnCreation(source, true, true);
        }
        ModelFixture::clearDatabase();
    }

    // "Early" means that the source has completed its fetch by the time the model is created;
    // "success" is the result it reports. The rows mix early and late sources with good and failed
    // results.
    void initialization_data()
    {
        QTest::addColumn<bool>("firstEarly");
        QTest::addColumn<bool>("firstSuccess");
        QTest::addColumn<bool>("secondEarly");
        QTest::addColumn<bool>("secondSuccess");

        QTest::newRow("one complete before, one failing later") << true << true << false << false;
        QTest::newRow("both complete before") << true << true << true << true;
        QTest::newRow("both complete later") << false << true << false << true;
        QTest::newRow("one failed before, one succeeding later") << true << false << false << true;
    }

    void initialization()
    {
        QFETCH(bool, firstEarly);
        QFETCH(bool, firstSuccess);
        QFETCH(bool, secondEarly);
        QFETCH(bool, secondSuccess);

        // Set before createModel(), because the setting takes effect when the model is created.
        TestSupport::setCompleteOnCreation(m_memory, firstEarly, firstSuccess);
        TestSupport::setCompleteOnCreation(m_memory2, secondEarly, secondSuccess);
        add(m_memory, mem("a"), QStringLiteral("A"));

        createModel();
        // The spy is connected after the constructor has run and still sees the signal when both
        // sources were early. That works because the model announces itself from the event loop
        // and not from its constructor.
        QSignalSpy spy(m_model.get(), &PersonsModel::modelInitialized);
        // Rows do not wait for the fetches.
        QCOMPARE(m_model->rowCount(), 1);
        QVERIFY(!m_model->isInitialized());

        QCoreApplication::processEvents();
        // With one source still outstanding the count stays 0, even if the other one has already
        // failed.
        QCOMPARE(spy.count(), firstEarly && secondEarly ? 1 : 0);
        if (!firstEarly) {
            TestSupport::completeFetch(m_memory, firstSuccess);
        }
        if (!secondEarly) {
            // In the row where both are late, the first has just completed; the model must go on
            // waiting for the second.
            QCOMPARE(spy.count(), 0);
            QVERIFY(!m_model->isInitialized());
            TestSupport::completeFetch(m_memory2, secondSuccess);
        }

        QCOMPARE(spy.count(), 1);
        // The signal carries the joint result. In the last data row the first source failed early
        // and the second succeeds later, so the argument is false, yet the model counts as
        // initialized.
        QCOMPARE(spy.at(0).at(0).toBool(), firstSuccess && secondSuccess);
        QVERIFY(m_model->isInitialized());
        QVERIFY(m_model->property("isInitialized").toBool());

        // A source that reports again does not announce the model again.
        TestSupport::completeFetch(m_memory2, true);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
    }

    // Checks what is reachable by name through the meta-object: a read-only property with its
    // notify signal, a callable get() and the enumerator's number. Renaming or renumbering any of
    // these would still compile but fail here.
    void initializedProperty()
    {
        const QMetaObject &meta = PersonsModel::staticMetaObject;
        const QMetaProperty property = meta.property(meta.indexOfProperty("isInitialized"));
        QVERIFY(property.isValid());
        QVERIFY(!property.isWritable());
        QCOMPARE(property.notifySignal().name(), QByteArray("modelInitialized"));
        QVERIFY(meta.indexOfMethod("get(int,int)") >= 0);
        QCOMPARE(meta.enumerator(meta.indexOfEnumerator("Role")).keyToValue("PhotoImageProviderUri"), 261);
    }

    void populateOrder()
    {
        add(m_memory, mem("c"), QStringLiteral("C"));
        add(m_memory, mem("a"), QStringLiteral("A"));
        add(m_memory, mem("e"), QStringLiteral("E"));
        add(m_memory2, mem2("b"), QStringLiteral("B"));
        add(m_memory2, mem2("d"), QStringLiteral("D"));
        // Three stored persons with different numbers of loaded contacts: "both" has two,
        // "partial" has x, which is added below, and "absent" has none and therefore gets no row
        // at first.
        const QString both = merge({mem("e"), mem2("b")});
        const QString partial = merge({mem("x"), mem2("missing")});
        const QString absent = merge({mem("zz1"), mem2("zz2")});
        add(m_memory, mem("x"), QStringLiteral("X"));

        createModel();
        // Stored persons first (in no particular order), then unmerged contacts by URI.
        const QStringList uris = personUris(*m_model);
        QCOMPARE(uris.size(), 5);
        // Compared as a set, because the two stored persons may come in either order.
        QCOMPARE(QSet<QString>(uris.begin(), uris.begin() + 2), QSet<QString>({both, partial}));
        // Within the unmerged contacts memory2:/d comes first, as it sorts before the memory:/
        // URIs. The contacts e, b and x have no rows of their own because they belong to stored
        // persons.
        QCOMPARE(uris.mid(2), QStringList({mem2("d"), mem("a"), mem("c")}));
        QVERIFY(!m_model->indexForPersonUri(absent).isValid());

        const int bothRow = m_model->indexForPersonUri(both).row();
        // Loaded contacts of one person are ordered by URI as well: memory2:/b before memory:/e.
        QCOMPARE(childNames(*m_model, bothRow), QStringList({QStringLiteral("B"), QStringLiteral("E")}));
        QCOMPARE(childNames(*m_model, m_model->indexForPersonUri(partial).row()), QStringList {QStringLiteral("X")});

        // A stored contact arriving later joins its stored person, under the stored URI.
        add(m_memory, mem("zz1"), QStringLiteral("ZZ1"));
        // Rows 0 to 4 were taken, so the person appears as row 5. It is a single insert; the
        // contact it arrives with gets no signal of its own.
        QCOMPARE(m_recorder->take(), QStringList {QStringLiteral("insert root:[5,5]")});
        QCOMPARE(personUris(*m_model).last(), absent);
    }

    // One URI gives one row even if two sources hold it, and the contact of the source later in
    // the plugin list wins. The expected name is worked out from that list, so the test does not
    // depend on the order of the plugins.
    void sameUriInTwoSources()
    {
        const QString uri = QStringLiteral("shared:/u");
        add(m_memory, uri, QStringLiteral("from memory"));
        add(m_memory2, uri, QStringLiteral("from memory2"));
        const QList<BasePersonsDataSource *> sources = PersonPluginManager::dataSourcePlugins();
        QCOMPARE(sources.size(), 2);

        createModel();
        QCOMPARE(m_model->rowCount(), 1);
        const QString expected = sources.last() == m_memory ? QStringLiteral("from memory") : QStringLiteral("from memory2");
        QCOMPARE(m_model->index(0, 0).data().toString(), expected);
    }

    void structure()
    {
        add(m_memory, mem("a"), QStringLiteral("A"));
        add(m_memory, mem("b"), QStringLiteral("B"));
        add(m_memory, mem("c"), QStringLiteral("C"));
        const QString person = merge({mem("a"), mem("b")});
        createModel();

        const QModelIndex top = m_model->index(0, 0);
        // A person row is marked by the internal id -1, while a contact carries a number that
        // leads back to its person, 0 for the first one. parent() depends on this difference.
        QCOMPARE(top.internalId(), quintptr(-1));
        QVERIFY(!m_model->parent(top).isValid());
        const QModelIndex child = m_model->index(1, 0, top);
        QCOMPARE(child.internalId(), quintptr(0));
        QCOMPARE(m_model->parent(child), top);
        QCOMPARE(m_model->rowCount(top), 2);
        // The tree has two levels: a contact has no rows below it, though it still reports one
        // column.
        QCOMPARE(m_model->rowCount(child), 0);
        QVERIFY(!m_model->index(0, 0, child).isValid());
        QCOMPARE(m_model->columnCount(), 1);
        QCOMPARE(m_model->columnCount(top), 1);
        QCOMPARE(m_model->columnCount(child), 1);

        // The column is not checked against the column count.
        QVERIFY(m_model->index(0, 3).isValid());
        QVERIFY(!m_model->index(0, -1).isValid());
        QVERIFY(!m_model->index(-1, 0).isValid());
        // There are two persons and the first has two contacts, so row 2 is just past the end on
        // both levels.
        QVERIFY(!m_model->index(2, 0).isValid());
        QVERIFY(!m_model->index(2, 0, top).isValid());

        QCOMPARE(m_model->get(0, PersonsModel::PersonUriRole), QVariant(person));
        QCOMPARE(m_model->get(1, PersonsModel::PersonUriRole), QVariant(mem("c")));
        // A row out of range, negative ones included, gives an invalid value.
        QVERIFY(!m_model->get(2, PersonsModel::PersonUriRole).isValid());
        QVERIFY(!m_model->get(-1, PersonsModel::PersonUriRole).isValid());
        QCOMPARE(m_model->indexForPersonUri(mem("c")), m_model->index(1, 0));
        // The lookup goes by person URI. An unmerged contact is a person under its own URI, so c
        // is found above, but a now belongs to a merged person and its URI names no row.
        QVERIFY(!m_model->indexForPersonUri(mem("a")).isValid());
    }

    void addReports()
    {
        add(m_memory, mem("a"), QStringLiteral("A"));
        add(m_memory, mem("b"), QStringLiteral("B"));
        // Just b of the first person is loaded, and nothing of the second, so the model starts
        // with a row for p and none for q.
        const QString p = merge({mem("b"), mem("s")});
        const QString q = merge({mem("t"), mem("u")});
        createModel();
        QCOMPARE(personUris(*m_model), QStringList({p, mem("a")}));

        add(m_memory, mem("c"), QStringLiteral("C"));
        QCOMPARE(m_recorder->take(), QStringList {QStringLiteral("insert root:[2,2]")});

        add(m_memory, mem("s"), QStringLiteral("S"));
        // The contact row comes first and the change of the person row after it, since the
        // person's combined data may now differ.
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("insert 0:[1,1]"), QStringLiteral("change root:[0,0]")}));
        QCOMPARE(childNames(*m_model, 0), QStringList({QStringLiteral("B"), QStringLiteral("S")}));

        add(m_memory, mem("t"), QStringLiteral("T"));
        // The first loaded contact of q creates its row, under the stored URI and not the
        // contact's own.
        QCOMPARE(m_recorder->take(), QStringList {QStringLiteral("insert root:[3,3]")});
        QCOMPARE(personUris(*m_model).at(3), q);

        add(m_memory2, mem2("z"), QStringLiteral("Z"));
        QCOMPARE(m_recorder->take(), QStringList {QStringLiteral("insert root:[4,4]")});

        // An add report for a contact already held warns and is handled as a change: the contact
        // row, then its person row, with no row inserted.
        QTest::ignoreMessage(QtWarningMsg, "Source emitted contactAdded for a contact we already know about  \"memory:/a\"");
        add(m_memory, mem("a"), QStringLiteral("A again"));
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("change 1:[0,0]"), QStringLiteral("change root:[1,1]")}));
        QCOMPARE(m_model->rowCount(), 5);
        QCOMPARE(m_model->rowCount(m_model->index(1, 0)), 1);
    }

    void changeReports()
    {
        add(m_memory, mem("a"), QStringLiteral("A"));
        add(m_memory, mem("b"), QStringLiteral("B"));
        add(m_memory, mem("c"), QStringLiteral("C"));
        const QString p = merge({mem("a"), mem("b")});
        // Adds a contact to p that is not loaded; the last part of this test needs a stored member
        // that the row does not hold.
        merge({p, mem("p2")});
        createModel();

        TestSupport::changeContact(m_memory, mem("b"), TestSupport::named(QStringLiteral("B2")));
        // The signals go from the inside out: first the contact's row within its person, then the
        // person.
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("change 0:[1,1]"), QStringLiteral("change root:[0,0]")}));
        QCOMPARE(childNames(*m_model, 0), QStringList({QStringLiteral("A"), QStringLiteral("B2")}));
        // The person's own name is still that of its first contact; b is second, so its new name
        // shows in the child row alone.
        QCOMPARE(m_model->index(0, 0).data().toString(), QStringLiteral("A"));

        TestSupport::changeContact(m_memory, mem("a"), TestSupport::named(QStringLiteral("A2")));
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("change 0:[0,0]"), QStringLiteral("change root:[0,0]")}));
        QCOMPARE(m_model->index(0, 0).data().toString(), QStringLiteral("A2"));

        TestSupport::changeContact(m_memory, mem("c"), TestSupport::named(QStringLiteral("C2")));
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("change 1:[0,0]"), QStringLiteral("change root:[1,1]")}));
        QCOMPARE(m_model->index(1, 0).data().toString(), QStringLiteral("C2"));

        // Reports about contacts that no row holds change nothing.
        TestSupport::addContactQuietly(m_memory, mem("q"), TestSupport::named(QStringLiteral("Q")));
        TestSupport::changeContact(m_memory, mem("q"), TestSupport::named(QStringLiteral("Q2")));
        TestSupport::addContactQuietly(m_memory, mem("p2"), TestSupport::named(QStringLiteral("P2")));
        // One warning is expected for two reports. The contact q belongs to no row, but p2 is
        // stored under p, whose row exists and does not contain it, so the attempt to update it
        // there warns.
        QTest::ignoreMessage(QtWarningMsg, "contact not part of the metacontact");
        TestSupport::changeContact(m_memory, mem("p2"), TestSupport::named(QStringLiteral("P2 changed")));
        QCOMPARE(m_recorder->take(), QStringList());
        QCOMPARE(m_model->rowCount(), 2);
    }

    void removeReports()
    {
        for (const char *name : {"a", "b", "c", "d", "e"}) {
            add(m_memory, mem(name), QString::fromLatin1(name).toUpper());
        }
        add(m_memory2, mem2("f"), QStringLiteral("F"));
        const QString p = merge({mem("a"), mem("b"), mem("c")});
        createModel();
        QCOMPARE(personUris(*m_model), QStringList({p, mem2("f"), mem("d"), mem("e")}));

        TestSupport::removeContact(m_memory, mem("b"));
        // Two contacts remain, so the person keeps its row and is reported as changed after the
        // child is gone.
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("remove 0:[1,1]"), QStringLiteral("change root:[0,0]")}));
        QCOMPARE(childNames(*m_model, 0), QStringList({QStringLiteral("A"), QStringLiteral("C")}));

        TestSupport::removeContact(m_memory, mem("d"));
        // When the last contact goes, its child row is removed first and then the person row,
        // without a change report in between.
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("remove 2:[0,0]"), QStringLiteral("remove root:[2,2]")}));
        // The rows below a removed one move up and must still be found by URI: e goes from 3 to 2
        // here, and to 1 once f is gone.
        QCOMPARE(m_model->indexForPersonUri(mem("e")).row(), 2);

        TestSupport::removeContact(m_memory2, mem2("f"));
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("remove 1:[0,0]"), QStringLiteral("remove root:[1,1]")}));
        QCOMPARE(m_model->indexForPersonUri(mem("e")).row(), 1);
        QCOMPARE(m_model->indexForPersonUri(p).row(), 0);

        TestSupport::removeContact(m_memory, mem("a"));
        TestSupport::removeContact(m_memory, mem("c"));
        QCOMPARE(m_recorder->take(),
                 QStringList({QStringLiteral("remove 0:[0,0]"), QStringLiteral("change root:[0,0]"), QStringLiteral("remove 0:[0,0]"),
                              QStringLiteral("remove root:[0,0]")}));
        QVERIFY(!m_model->indexForPersonUri(p).isValid());
        QCOMPARE(personUris(*m_model), QStringList {mem("e")});

        // The stored assignment survives removal: a returning contact joins its person again.
        add(m_memory, mem("b"), QStringLiteral("B"));
        // p lost its row when its last contact went, so it returns at the end, behind e, and not
        // at its former row 0.
        QCOMPARE(m_recorder->take(), QStringList {QStringLiteral("insert root:[1,1]")});
        QCOMPARE(personUris(*m_model), QStringList({mem("e"), p}));

        // Removal reports for contacts that no row holds change nothing.
        TestSupport::addContactQuietly(m_memory, mem("q"), {});
        TestSupport::removeContact(m_memory, mem("q"));
        // The contact a is still stored under p, which has a row again, but that row holds b
        // alone, so removing a has nothing to take out.
        TestSupport::addContactQuietly(m_memory, mem("a"), {});
        TestSupport::removeContact(m_memory, mem("a"));
        QCOMPARE(m_recorder->take(), QStringList());
        QCOMPARE(m_model->rowCount(), 2);
    }

    void mergeReports()
    {
        for (const char *name : {"a", "b", "c", "d", "e"}) {
            add(m_memory, mem(name), QString::fromLatin1(name).toUpper());
        }
        const QString p = merge({mem("a"), mem("b")});
        createModel();
        QCOMPARE(personUris(*m_model), QStringList({p, mem("c"), mem("d"), mem("e")}));

        // A one-contact person into an existing person.
        QCOMPARE(merge({p, mem("c")}), p);
        QCOMPARE(m_recorder->take(),
                 QStringList({QStringLiteral("remove 1:[0,0]"), QStringLiteral("remove root:[1,1]"), QStringLiteral("insert 0:[2,2]"),
                              QStringLiteral("change root:[0,0]")}));
        QCOMPARE(childNames(*m_model, 0), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));

        // A new person: the loaded contact moves to a new last row; the other one is only remembered.
        const QString q = merge({mem("d"), mem("x")});
        // Removing d's row leaves p and e at 0 and 1, so the new person lands at row 2.
        QCOMPARE(m_recorder->take(),
                 QStringList({QStringLiteral("remove 1:[0,0]"), QStringLiteral("remove root:[1,1]"), QStringLiteral("insert root:[2,2]")}));
        QCOMPARE(personUris(*m_model), QStringList({p, mem("e"), q}));
        add(m_memory, mem("x"), QStringLiteral("X"));
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("insert 2:[1,1]"), QStringLiteral("change root:[2,2]")}));

        const QString r = merge({mem("e"), mem("y")});
        // Drops the signals of this set-up step so that the next comparison sees the merge of the
        // two persons alone.
        m_recorder->take();
        QCOMPARE(personUris(*m_model), QStringList({p, q, r}));

        // A person into a person. Its unloaded contact y moves too, without any row signal.
        QCOMPARE(merge({q, r}), q);
        // The contact e moves in two steps. It leaves r, whose row 2 goes with it, and stands as a
        // person of its own in a new row 2; then it leaves that row too and becomes the third
        // contact of q at row 1.
        QCOMPARE(m_recorder->take(),
                 QStringList({QStringLiteral("remove 2:[0,0]"), QStringLiteral("remove root:[2,2]"), QStringLiteral("insert root:[2,2]"),
                              QStringLiteral("remove 2:[0,0]"), QStringLiteral("remove root:[2,2]"), QStringLiteral("insert 1:[2,2]"),
                              QStringLiteral("change root:[1,1]")}));
        QCOMPARE(personUris(*m_model), QStringList({p, q}));
        // Contacts that join a person with a row go to the end, so the order is that of arrival;
        // sorting by URI happens when a model is first filled.
        QCOMPARE(childNames(*m_model, 1), QStringList({QStringLiteral("D"), QStringLiteral("X"), QStringLiteral("E")}));

        add(m_memory, mem("y"), QStringLiteral("Y"));
        // y was never loaded while it belonged to r, yet it now joins q, which shows that the
        // merge moved its stored assignment too.
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("insert 1:[3,3]"), QStringLiteral("change root:[1,1]")}));
    }

    void failedCommitLeavesWhatTheFileHolds_data()
    {
        // "first" and "second" are placeholders: the URIs of the stored persons exist only once
        // the test has merged them, so the test fills them in.
        QTest::addColumn<QStringList>("ids");
        // Each row waits for the busy timeout once: two cover every way back.
        QTest::newRow("contacts into a new person") << QStringList {mem("c"), mem("d")};
        QTest::newRow("persons and contacts, one not loaded")
            << QStringList {QStringLiteral("first"), QStringLiteral("second"), mem("c"), mem("none")};
    }

    // The model follows the merge signals, which come before the commit; a
    // commit that fails must not leave it showing persons the file lacks.
    void failedCommitLeavesWhatTheFileHolds()
    {
        QFETCH(QStringList, ids);
        for (const char *name : {"a", "b", "c", "d", "e", "f"}) {
            add(m_memory, mem(name), QString::fromLatin1(name).toUpper());
        }
        const QString first = merge({mem("a"), mem("b")});
        const QString second = merge({mem("e"), mem("f")});
        ids.replaceInStrings(QStringLiteral("first"), first).replaceInStrings(QStringLiteral("second"), second);
        createModel();
        const QMap<QString, QStringList> before = persons(*m_model);
        // The two merged persons plus c and d, which have rows of their own.
        QCOMPARE(before.size(), 4);

        {
            // The lock has to be in place before the merge and is released at the end of this
            // block, as the merge further down must be able to commit.
            ReadLock lock(m_dir.filePath(QStringLiteral("persondb")));
            QVERIFY(lock.ok);
            // Both messages are announced before the merge, and a missing one fails the test, so
            // it is certain that the commit itself was what failed.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Statement failed: \"COMMIT\"")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Couldn't store the merge of")));
            QCOMPARE(PersonManager::instance()->mergeContacts(ids), QString());
        }
        // Signals did arrive: the model followed the merge and was then led back. Without this
        // check the comparison below would also pass if nothing had happened at all.
        QVERIFY(!m_recorder->take().isEmpty());
        // Going back may leave the rows in another order, so the comparison uses persons(), which
        // ignores the order of rows and contacts.
        QCOMPARE(persons(*m_model), before);
        // A model built now from the file agrees.
        PersonsModel fresh;
        // The fresh model knows just what is stored, so it shows that the failed merge left
        // nothing behind in the database either.
        QCOMPARE(persons(fresh), before);

        // And the merge goes through once nothing is in the way.
        QVERIFY(!merge(ids).isEmpty());
        QVERIFY(persons(*m_model) != before);
        PersonsModel after;
        // Following the signals must lead to the same persons as loading the finished merge from
        // the database.
        QCOMPARE(persons(*m_model), persons(after));
    }

    // A contact deleted through the registry and later added again under the
    // same URI (a new card at the same path) is a new contact: it does not
    // join the person the deleted one belonged to.
    void deleteThenAddAtTheSameUri()
    {
        for (const char *name : {"a", "b"}) {
            add(m_memory, mem(name), QString::fromLatin1(name).toUpper());
        }
        const QString p = merge({mem("a"), mem("b")});
        createModel();
        // Deleting through the registry also ends the stored assignment, which is why the lookup
        // below gives no person for a.
        QVERIFY(PersonPluginManager::deleteContact(mem("a")));
        // p stays a person with b as its one remaining contact; it is not dissolved.
        QCOMPARE(personUris(*m_model), QStringList({p}));
        QCOMPARE(childNames(*m_model, 0), QStringList({QStringLiteral("B")}));
        QVERIFY(PersonManager::instance()->personUriForContact(mem("a")).isEmpty());

        add(m_memory, mem("a"), QStringLiteral("New A"));
        // The new contact gets a row of its own at the end and does not slip back into p.
        QCOMPARE(personUris(*m_model), QStringList({p, mem("a")}));
        QCOMPARE(childNames(*m_model, 0), QStringList({QStringLiteral("B")}));

        // Gone by other means (a file removed by hand), it keeps its person.
        TestSupport::removeContact(m_memory, mem("b"));
        QCOMPARE(PersonManager::instance()->personUriForContact(mem("b")), p);
        add(m_memory, mem("b"), QStringLiteral("B again"));
        QCOMPARE(personUris(*m_model), QStringList({mem("a"), p}));
    }

    void unmergeReports()
    {
        for (const char *name : {"a", "b", "c", "d"}) {
            add(m_memory, mem(name), QString::fromLatin1(name).toUpper());
        }
        const QString p = merge({mem("a"), mem("b"), mem("c")});
        createModel();

        QVERIFY(PersonManager::instance()->unmergeContact(mem("b")));
        // The contact leaves its person before it appears as a new last row: p and d are at 0 and
        // 1, so b becomes row 2.
        QCOMPARE(m_recorder->take(),
                 QStringList({QStringLiteral("remove 0:[1,1]"), QStringLiteral("change root:[0,0]"), QStringLiteral("insert root:[2,2]")}));
        QCOMPARE(personUris(*m_model), QStringList({p, mem("d"), mem("b")}));

        // Dissolving a person: every contact becomes a person of its own, in the database's order.
        const QStringList order = PersonManager::instance()->contactsForPersonUri(p);
        QCOMPARE(QSet<QString>(order.begin(), order.end()), QSet<QString>({mem("a"), mem("c")}));
        // The row holds a at 0 and c at 1. Which one leaves first depends on the database's order,
        // so the expected position is derived from it.
        const int firstPosition = order.first() == mem("a") ? 0 : 1;
        QVERIFY(PersonManager::instance()->unmergeContact(p));
        // From the rows p, d, b the first contact leaves p and becomes row 3. The second leaves p
        // empty, so row 0 goes and the others move up to 0, 1 and 2; the second contact is then
        // again inserted as row 3.
        QCOMPARE(m_recorder->take(),
                 QStringList({QStringLiteral("remove 0:[%1,%1]").arg(firstPosition), QStringLiteral("change root:[0,0]"),
                              QStringLiteral("insert root:[3,3]"), QStringLiteral("remove 0:[0,0]"), QStringLiteral("remove root:[0,0]"),
                              QStringLiteral("insert root:[3,3]")}));
        QCOMPARE(personUris(*m_model), QStringList({mem("d"), mem("b"), order.at(0), order.at(1)}));
        QVERIFY(!m_model->indexForPersonUri(p).isValid());

        // Stored contacts that no row holds: only the assignment changes.
        const QString n = merge({mem("n1"), mem("n2")});
        // Neither contact is loaded, so no signal is due; the effect shows when they arrive. n1
        // then gets a row under its own URI, while n2 is still stored under n and brings that
        // person's row.
        QVERIFY(PersonManager::instance()->unmergeContact(mem("n1")));
        QCOMPARE(m_recorder->take(), QStringList());
        add(m_memory, mem("n1"), QStringLiteral("N1"));
        add(m_memory, mem("n2"), QStringLiteral("N2"));
        QCOMPARE(m_recorder->take(), QStringList({QStringLiteral("insert root:[4,4]"), QStringLiteral("insert root:[5,5]")}));
        QCOMPARE(personUris(*m_model).mid(4), QStringList({mem("n1"), n}));
    }
};

QTEST_MAIN(PersonsModelTest)

#include "tst_personsmodel.moc"
