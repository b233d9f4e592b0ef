// DuplicateSuggestions and PersonHistory as QML makes them, over the
// in-memory test source and a persons database in a temporary directory:
// a suggestion merged, kept apart, and each undone through the history.

#include "qmltestsupport.h"

#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <testsupport.h>

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>

using namespace Sorevan;

// Calls merge, separate and undo by name on the QML objects, then compares their signals, roles
// and error texts with what PersonManager holds. Before each test init() fills the source with one
// matching pair and a stranger, builds a new root and waits until the search has settled, so every
// test finds the pair at row 0 of the suggestions. The persons database is shared by all the tests
// and outlives each root. That is why cleanup() takes back merges and separations, and why the
// history may already hold entries when a test begins.
class TestQmlSuggestions : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QQmlEngine *m_engine = nullptr;
    // The persons model, the suggestions and the history all belong to this root and go with it in
    // cleanup().
    std::unique_ptr<QObject> m_root;

    QObject *memory() const { return PersonPluginManager::dataSource(QStringLiteral("memory")); }
    // Null if the property does not hold a model. Tests also use the result as a plain QObject, to
    // call methods and read properties by name.
    QAbstractItemModel *model(const char *name) const { return m_root->property(name).value<QAbstractItemModel *>(); }
    QVariant at(const char *name, int row, const char *role) const
    {
        QAbstractItemModel *m = model(name);
        // An unknown role name becomes -1; the usual default of key() is 0, the display role,
        // whose text could hide a misspelling.
        return m->index(row, 0).data(m->roleNames().key(role, -1));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // The tests call this same instance directly, so they see the merges and separations made
        // through the QML objects.
        PersonManager::instance(m_dir.filePath(QStringLiteral("persondb")));
        TestSupport::useTestPlugins();
        QVERIFY(memory());
        m_engine = new QQmlEngine(this);
        QmlTestSupport::useBuildModule(m_engine);
    }

    void init()
    {
        // The contacts of the last test go first, since the same three URIs are added again below.
        TestSupport::clearContacts(memory());
        // Two cards of one woman (a shared personal address and mobile), and
        // someone else.
        TestSupport::addContact(
            memory(), QStringLiteral("memory:/ada1"),
            TestSupport::named(QStringLiteral("Ada Lovelace"),
                               {{QStringLiteral("email"), QStringLiteral("ada@analytical.example")},
                                {QStringLiteral("all-email"), QStringList {QStringLiteral("ada@analytical.example")}},
                                {QStringLiteral("all-phoneNumber"), QVariantList {QStringLiteral("+44 7700 900123")}}}));
        // Same name, address and phone as the first card, each written in another way. With
        // phoneRegion 'GB' the national 07700 900123 is the same number as +44 7700 900123;
        // without a region the leading 0 could not be resolved.
        TestSupport::addContact(memory(), QStringLiteral("memory:/ada2"),
                                TestSupport::named(QStringLiteral("ada lovelace"),
                                                   {{QStringLiteral("email"), QStringLiteral("ADA@analytical.example")},
                                                    {QStringLiteral("all-email"), QStringList {QStringLiteral("ADA@analytical.example")}},
                                                    {QStringLiteral("all-phoneNumber"), QVariantList {QStringLiteral("07700 900123")}}}));
        // Shares no name, address or number with the pair, so one suggestion is all the search may
        // find.
        TestSupport::addContact(memory(), QStringLiteral("memory:/other"), TestSupport::named(QStringLiteral("Bob Other")));
        m_root = QmlTestSupport::create(m_engine,
                                        "import QtQml 2.15\n"
                                        "import org.xol.people 1.0\n"
                                        "QtObject {\n"
                                        "  property PersonsModel persons: PersonsModel {}\n"
                                        "  property DuplicateSuggestions suggestions: DuplicateSuggestions {\n"
                                        "    sourceModel: persons; phoneRegion: 'GB' }\n"
                                        "  property PersonHistory history: PersonHistory {}\n"
                                        "}\n");
        QVERIFY(m_root);
        TestSupport::completeFetch(memory(), true);
        QTRY_COMPARE(model("suggestions")->rowCount(), 1);
        // One row alone is not enough to go on: a search still running could change the rows in
        // the middle of a test.
        QTRY_VERIFY(!model("suggestions")->property("running").toBool());
    }

    void cleanup()
    {
        // The models go first, so they do not react to the changes that follow.
        m_root.reset();
        // Leave no merge behind for the next test.
        for (const QString &person : PersonManager::instance()->allPersons().uniqueKeys()) {
            // uniqueKeys() returns its own list and names a person once however many contacts it
            // has, so unmerging during the loop is no problem.
            PersonManager::instance()->unmergeContact(person);
        }
        for (const auto &pair : PersonManager::instance()->separations()) {
            // A separation left in place would keep the pair out of the next search, and init()
            // would wait in vain for its one row.
            PersonManager::instance()->unseparateContacts(pair.first, pair.second);
        }
    }

    void suggestionInWords()
    {
        // Joined into one string, the two names also prove their order: the first card's name,
        // then the second's.
        QCOMPARE(at("suggestions", 0, "firstName").toString() + at("suggestions", 0, "secondName").toString(),
                 QStringLiteral("Ada Lovelaceada lovelace"));
        QCOMPARE(at("suggestions", 0, "strong").toBool(), true);
        QCOMPARE(at("suggestions", 0, "strengthText").toString(), QStringLiteral("Strong"));
        const QStringList evidence = at("suggestions", 0, "evidence").toStringList();
        // The evidence quotes both addresses as the cards write them, though they matched
        // regardless of case. On failure the whole list is printed.
        QVERIFY2(evidence.join(QLatin1Char('|')).contains(QStringLiteral("ada@analytical.example / ADA@analytical.example")),
                 qPrintable(evidence.join(QLatin1Char('|'))));
    }

    void mergeThenUndo()
    {
        QObject *suggestions = model("suggestions");
        QObject *history = model("history");
        QSignalSpy made(suggestions, SIGNAL(changeMade(QString, qint64)));
        // The journal keeps entries from earlier tests, undone ones included, so only the growth
        // by one can be checked.
        const int before = model("history")->rowCount();
        bool ok = false;
        // The macro sees only whether the method was found and called; whether the merge worked is
        // in `ok`, which starts as false.
        QVERIFY(QMetaObject::invokeMethod(suggestions, "merge", Q_RETURN_ARG(bool, ok), Q_ARG(int, 0)));
        QVERIFY(ok);
        // Taken out at once; no new search for our own change.
        QCOMPARE(model("suggestions")->rowCount(), 0);
        QCOMPARE(made.count(), 1);
        QCOMPARE(made.at(0).at(0).toString(), QStringLiteral("Merged Ada Lovelace and ada lovelace"));
        // The signal's second argument is the journal's number for the change. The history shows
        // the same number, and undo() takes it.
        const qint64 changeId = made.at(0).at(1).toLongLong();
        QVERIFY(changeId > 0);
        // A contact has a person URI only while it is merged; after the undo below the same
        // question gives an empty string.
        QVERIFY(!PersonManager::instance()->personUriForContact(QStringLiteral("memory:/ada1")).isEmpty());

        // The history has it on top, in words.
        QCOMPARE(model("history")->rowCount(), before + 1);
        QCOMPARE(at("history", 0, "changeId").toLongLong(), changeId);
        QCOMPARE(at("history", 0, "kind").toString(), QStringLiteral("merge"));
        QCOMPARE(at("history", 0, "text").toString(), QStringLiteral("Merged Ada Lovelace and ada lovelace"));
        QCOMPARE(history->property("canUndo").toBool(), true);

        QVERIFY(QMetaObject::invokeMethod(history, "undo", Q_RETURN_ARG(bool, ok), Q_ARG(qint64, changeId)));
        QVERIFY(ok);
        QVERIFY(PersonManager::instance()->personUriForContact(QStringLiteral("memory:/ada1")).isEmpty());
        // Undoing deletes nothing from the journal: it adds an entry of its own on top, and the
        // merge moves down to row 1, marked as undone.
        QCOMPARE(at("history", 0, "kind").toString(), QStringLiteral("undo"));
        QCOMPARE(at("history", 0, "text").toString(), QStringLiteral("Undid: Merged Ada Lovelace and ada lovelace"));
        QCOMPARE(at("history", 1, "undone").toBool(), true);
        // Undone elsewhere than in the suggestions: they search again, and the pair is back.
        QTRY_COMPARE(model("suggestions")->rowCount(), 1);

        // A second undo of the same change is refused, saying why.
        QVERIFY(QMetaObject::invokeMethod(history, "undo", Q_RETURN_ARG(bool, ok), Q_ARG(qint64, changeId)));
        // `ok` was still true from the first undo, so false here is the answer of this call.
        QVERIFY(!ok);
        QVERIFY(!history->property("lastError").toString().isEmpty());
    }

    // A program that installed no translator of its own: the module's texts come from the framework's catalogue.
    void inGermanWithoutATranslatorOfTheProgram()
    {
        // gettext ignores LANGUAGE under the plain C locale, so a real one has to be set as well.
        // Where the German locale is not installed, C.UTF-8 does.
        qputenv("LANGUAGE", "de");
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            QVERIFY(std::setlocale(LC_ALL, "C.UTF-8"));
        }
        QSignalSpy made(model("suggestions"), SIGNAL(changeMade(QString, qint64)));
        bool ok = false;
        QVERIFY(QMetaObject::invokeMethod(model("suggestions"), "merge", Q_RETURN_ARG(bool, ok), Q_ARG(int, 0)));
        // value() gives an empty default where at() would assert if no signal came, so the test
        // still gets to the lines that set the language back.
        const QString told = made.value(0).value(0).toString();
        const QString listed = at("history", 0, "text").toString();
        // Both texts were read in German, but they are compared only after the language is set
        // back: a failing check leaves the function at once, and later tests would run in German.
        qputenv("LANGUAGE", "");
        QVERIFY(std::setlocale(LC_ALL, "C.UTF-8"));
        QVERIFY(ok);
        QCOMPARE(told, QStringLiteral("Ada Lovelace und ada lovelace zusammengeführt"));
        QCOMPARE(listed, QStringLiteral("Ada Lovelace und ada lovelace zusammengeführt"));
        // Back in English, the same rows say so in English.
        QCOMPARE(at("history", 0, "text").toString(), QStringLiteral("Merged Ada Lovelace and ada lovelace"));
    }

    void notTheSamePersonThenUndo()
    {
        QObject *suggestions = model("suggestions");
        QSignalSpy made(suggestions, SIGNAL(changeMade(QString, qint64)));
        bool ok = false;
        QVERIFY(QMetaObject::invokeMethod(suggestions, "separate", Q_RETURN_ARG(bool, ok), Q_ARG(int, 0)));
        QVERIFY(ok);
        QCOMPARE(model("suggestions")->rowCount(), 0);
        QCOMPARE(made.at(0).at(0).toString(), QStringLiteral("Ada Lovelace and ada lovelace are not the same person"));
        // The decision is kept in the database for the two contact URIs, which is how a later
        // search can know of it.
        QVERIFY(PersonManager::instance()->areSeparated(QStringLiteral("memory:/ada1"), QStringLiteral("memory:/ada2")));
        // Asked again, the search keeps them apart.
        QMetaObject::invokeMethod(suggestions, "refresh");
        // Waits for the repeated search to end; counting the rows earlier would prove nothing
        // about its result.
        QTRY_VERIFY(!suggestions->property("running").toBool());
        QCOMPARE(model("suggestions")->rowCount(), 0);

        // A separation is undone by its change number in the same way as a merge, and the pair is
        // suggested again without a call to refresh().
        QVERIFY(QMetaObject::invokeMethod(model("history"), "undo", Q_RETURN_ARG(bool, ok), Q_ARG(qint64, made.at(0).at(1).toLongLong())));
        QVERIFY(ok);
        QTRY_COMPARE(model("suggestions")->rowCount(), 1);
    }

    void mergeOutsideTheList()
    {
        // Starts as true, so the refusal has to be written by the call. Row 5 is outside the list,
        // which has only row 0.
        bool ok = true;
        QVERIFY(QMetaObject::invokeMethod(model("suggestions"), "merge", Q_RETURN_ARG(bool, ok), Q_ARG(int, 5)));
        QVERIFY(!ok);
        QVERIFY(!model("suggestions")->property("lastError").toString().isEmpty());
        // A refused merge leaves the pair where it was and gives its reason in lastError.
        QCOMPARE(model("suggestions")->rowCount(), 1);
    }
};

QTEST_MAIN(TestQmlSuggestions)
#include "tst_qmlsuggestions.moc"
