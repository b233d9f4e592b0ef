// PersonListModel, the address book's view of the persons: sorted as the
// locale collates, filed under letters, searched, with initials of letters
// only and whether the avatar provider has a photo; and the same two facts
// on the PersonData element.

#include "qmltestsupport.h"

#include <abstractcontact.h>
#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <testsupport.h>

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QCollator>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Sorevan;

// Puts contacts into the in-memory source and checks what comes out at the far end, reading a
// PersonListModel over a PersonsModel by role and property name as QML would. initTestCase() sets
// up the database, the plugins and the one engine for all tests; init() then empties the source
// and builds a new root object for each test function and each data row, and cleanup() destroys
// it. Contacts enter through add(), which talks to the source and not to the model, and the
// results are read back with column(). Both rest on m_root, so the helpers work only between
// init() and cleanup().
class TestQmlListModel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Freed through its QObject parent, the test object. The objects it makes go earlier: m_root
    // in cleanup(), the elements at the end of their test.
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QObject> m_root;
    // Runs on through all the tests and is not set back by init(), so add() gives no URI twice,
    // even after the source was cleared.
    int m_next = 0;

    QObject *memory() const { return PersonPluginManager::dataSource(QStringLiteral("memory")); }
    // Asks the present root each time, so after manyNamesInTheCollatorsOrder() replaces m_root it
    // gives the new model. A pointer kept from before would dangle.
    QAbstractItemModel *listed() const { return m_root->property("listed").value<QAbstractItemModel *>(); }

    int role(const char *name) const
    {
        const QHash<int, QByteArray> roles = listed()->roleNames();
        // An unknown name gives -1. Without that default key() would return 0, which is
        // Qt::DisplayRole, and a misspelt role would quietly read the display text.
        return roles.key(name, -1);
    }

    // The properties in `more` go onto the card beside the name. The URI returned is the handle
    // for changing the contact later or looking up its row.
    QString add(const QString &name, const QVariantMap &more = {})
    {
        const QString uri = QStringLiteral("memory:/p%1").arg(m_next++);
        TestSupport::addContact(memory(), uri, TestSupport::named(name, more));
        return uri;
    }

    // One role down all the rows, in the model's order, so a single compare checks both values and
    // sorting. Values are turned into strings: a bool reads "true" or "false", as hasPhoto()
    // expects.
    QStringList column(const char *roleName) const
    {
        QStringList values;
        for (int row = 0; row < listed()->rowCount(); ++row) {
            values << listed()->index(row, 0).data(role(roleName)).toString();
        }
        return values;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sends the standard writable locations to test directories, so that a run does not touch
        // the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // The path is given before any plugin or QML object comes in, so the persons database lies
        // in the temporary directory and goes away with it.
        PersonManager::instance(m_dir.filePath(QStringLiteral("persondb")));
        TestSupport::useTestPlugins();
        QVERIFY(memory());
        m_engine = new QQmlEngine(this);
        QmlTestSupport::useBuildModule(m_engine);
    }

    void init()
    {
        // Emptied before the root is made: the new models start from no contacts, and row numbers
        // in a test count only what that test added.
        TestSupport::clearContacts(memory());
        m_root = QmlTestSupport::create(m_engine,
                                        "import QtQml 2.15\n"
                                        "import org.xol.people 1.0\n"
                                        "QtObject {\n"
                                        "  property PersonListModel listed: PersonListModel { sourceModel: PersonsModel {} }\n"
                                        "  property int shown: listed.count\n"
                                        "}\n");
        // Checked before listed(), which dereferences m_root. A failure here makes Qt Test skip
        // the test function itself.
        QVERIFY(m_root);
        QVERIFY(listed());
    }

    // Ends the models before the next init() clears the source, so they do not have to follow
    // those removals.
    void cleanup() { m_root.reset(); }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << QStringLiteral("Ada Lovelace") << QStringLiteral("AL");
        // Only the outer words count: "King" adds nothing, so three words still give two letters.
        QTest::newRow("first and last") << QStringLiteral("Ada King Lovelace") << QStringLiteral("AL");
        QTest::newRow("one word, lower case") << QStringLiteral("ada") << QStringLiteral("A");
        // No letters: no initials, the avatar shows a symbol.
        QTest::newRow("phone number") << QStringLiteral("+49 171 5550000") << QString();
        QTest::newRow("symbols") << QStringLiteral("*** ###") << QString();
        QTest::newRow("empty") << QString() << QString();
        // Words that do not begin with a letter give none.
        QTest::newRow("bracketed word") << QStringLiteral("(Work) Bob") << QStringLiteral("B");
        QTest::newRow("number and name") << QStringLiteral("221B Baker") << QStringLiteral("B");
        QTest::newRow("accented") << QStringLiteral("émile zola") << QStringLiteral("ÉZ");
        // The name holds E and U+0301 as two characters, the expected text the single character É:
        // the accent must neither be lost nor stay separate.
        QTest::newRow("combining accent") << QStringLiteral("E\u0301mile Zola") << QStringLiteral("ÉZ");
        QTest::newRow("stroke") << QStringLiteral("Łukasz Żak") << QStringLiteral("ŁŻ");
        // There is no blank to part the name, so it counts as one word and gives one initial.
        QTest::newRow("Chinese") << QStringLiteral("李小龍") << QStringLiteral("李");
        QTest::newRow("Cyrillic") << QStringLiteral("ярослав мудрый") << QStringLiteral("ЯМ");
        // A tab parts words just as a blank does, and the blanks at both ends make no empty words.
        QTest::newRow("tabs and blanks") << QStringLiteral("  Grace\tHopper ") << QStringLiteral("GH");
        // The first letter takes two UTF-16 units. Taking one QChar would cut it in half; the
        // expected text is three units long for two initials.
        QTest::newRow("outside the BMP") << QStringLiteral("\U0001D4D0da Byron") << QStringLiteral("\U0001D4D0B");
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        add(name);
        // Holds for the "empty" row too: a contact without a name is still listed.
        QCOMPARE(listed()->rowCount(), 1);
        QCOMPARE(listed()->index(0, 0).data(role("initials")).toString(), initials);

        // The same card, now asked for by its URI. add() has already counted m_next up, so the URI
        // just used ends in m_next - 1.
        const auto element = QmlTestSupport::create(
            m_engine, "import org.xol.people 1.0\nPersonData { personUri: 'memory:/p" + QByteArray::number(m_next - 1) + "' }");
        QVERIFY(element);
        QCOMPARE(element->property("initials").toString(), initials);
    }

    void sortedAndFiledByLetter()
    {
        // Watches the model from before the first insertion and reports inconsistent signals or
        // indexes as test failures. It is gone before cleanup() destroys the model.
        QAbstractItemModelTester tester(listed(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const QString &name :
             {QStringLiteral("Zoë Zwart"), QStringLiteral("émile Zola"), QStringLiteral("adam Smith"), QStringLiteral("+49 171 5550000"),
              QStringLiteral("Bob Brown"), QStringLiteral("Éa Eames"), QStringLiteral("Łukasz Nowak"), QStringLiteral("Lydia Lunch"),
              QStringLiteral("Luca Lee"), QStringLiteral("Ярослав"), QString()}) {
            add(name);
        }
        // As the locale collates: case and accents second, digits and
        // symbols first, Ł among the L's (in an English locale).
        QCOMPARE(column("display"),
                 (QStringList {QString(), QStringLiteral("+49 171 5550000"), QStringLiteral("adam Smith"), QStringLiteral("Bob Brown"),
                               QStringLiteral("Éa Eames"), QStringLiteral("émile Zola"), QStringLiteral("Luca Lee"),
                               QStringLiteral("Łukasz Nowak"), QStringLiteral("Lydia Lunch"), QStringLiteral("Zoë Zwart"),
                               QStringLiteral("Ярослав")}));
        // Each label once, in the list's order.
        QCOMPARE(column("section"),
                 (QStringList {QStringLiteral("#"), QStringLiteral("#"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E"),
                               QStringLiteral("E"), QStringLiteral("L"), QStringLiteral("L"), QStringLiteral("L"), QStringLiteral("Z"),
                               QStringLiteral("Я")}));

        // A new person takes its place at once; a renamed one moves.
        QSignalSpy counts(m_root.get(), SIGNAL(shownChanged()));
        // Goes behind the nameless row, the phone number, adam and Bob, which are rows 0 to 3, and
        // so lands on row 4. The eleven rows become twelve, and the count is told once for the one
        // insertion.
        const QString carl = add(QStringLiteral("Carl Czerny"));
        QCOMPARE(column("display").indexOf(QStringLiteral("Carl Czerny")), 4);
        QCOMPARE(m_root->property("shown").toInt(), 12);
        QCOMPARE(counts.count(), 1);
        TestSupport::changeContact(memory(), carl, TestSupport::named(QStringLiteral("Yann Young")));
        // With Carl gone from row 4, Éa to Lydia fill rows 4 to 8. Yann comes next at 9, and Zoë
        // stays at 10.
        QCOMPARE(column("display").indexOf(QStringLiteral("Yann Young")), 9);
        QCOMPARE(column("section").at(9), QStringLiteral("Y"));
    }

    // Thousands of names sorted at once: each comparison makes collation
    // keys, and the keys kept so far must stay valid while more are made.
    void manyNamesInTheCollatorsOrder()
    {
        QStringList names;
        const QStringList given {QStringLiteral("Ada"),     QStringLiteral("Émile"), QStringLiteral("łukasz"), QStringLiteral("Zoë"),
                                 QStringLiteral("Ярослав"), QStringLiteral("bob"),   QStringLiteral("Øyvind")};
        // 7919 and 3000 have no common factor, so each number from 0 to 2999 comes up exactly
        // once: n = 1 gives "Émile 1919", n = 2 gives "łukasz 838". No two names are equal, so the
        // expected order leaves no ties open.
        for (int n = 0; n < 3000; ++n) {
            names << QStringLiteral("%1 %2").arg(given.at(n % given.size())).arg((n * 7919) % 3000);
            TestSupport::addContactQuietly(memory(), QStringLiteral("memory:/many%1").arg(n), TestSupport::named(names.last()));
        }
        // A new model reads them all at once.
        m_root = QmlTestSupport::create(m_engine,
                                        "import QtQml 2.15\n"
                                        "import org.xol.people 1.0\n"
                                        "QtObject { property PersonListModel listed: PersonListModel { sourceModel: PersonsModel {} } }\n");
        QVERIFY(m_root);
        QTRY_COMPARE(listed()->rowCount(), int(names.size()));
        // The expected order is worked out apart from the model, with English rules whatever the
        // machine's locale is. The model has to collate in the same way for the lists to match.
        QCollator collator {QLocale(QLocale::English, QLocale::UnitedStates)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Must stay a strict "less than": std::sort has undefined behaviour if equal names compare
        // as true.
        std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
            return collator.compare(a, b) < 0;
        });
        QCOMPARE(column("display"), names);
    }

    void rowOfAndPersonUriAt()
    {
        const QString bob = add(QStringLiteral("Bob"));
        add(QStringLiteral("Ada"));
        // Neither of the two expected answers, so a call that leaves the variable unset cannot
        // pass. Bob was added first but sorts behind Ada, hence row 1.
        int row = -2;
        QVERIFY(QMetaObject::invokeMethod(listed(), "rowOf", Q_RETURN_ARG(int, row), Q_ARG(QString, bob)));
        QCOMPARE(row, 1);
        QVERIFY(QMetaObject::invokeMethod(listed(), "rowOf", Q_RETURN_ARG(int, row), Q_ARG(QString, QStringLiteral("memory:/nobody"))));
        QCOMPARE(row, -1);
        QString uri;
        QVERIFY(QMetaObject::invokeMethod(listed(), "personUriAt", Q_RETURN_ARG(QString, uri), Q_ARG(int, 1)));
        QCOMPARE(uri, bob);
        // Row 5 lies beyond the two rows. The variable still holds Bob's URI from the call before,
        // so an empty string can only come from this call.
        QVERIFY(QMetaObject::invokeMethod(listed(), "personUriAt", Q_RETURN_ARG(QString, uri), Q_ARG(int, 5)));
        QVERIFY(uri.isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // Found names stand in the list's sorted order, not in the order in which search() adds
        // them.
        QTest::newRow("empty: everyone") << QString() << QStringList {"Anne Müller", "Łukasz Nowak", "Zed"};
        QTest::newRow("case") << QStringLiteral("ANNE") << QStringList {"Anne Müller"};
        QTest::newRow("accents ignored") << QStringLiteral("muller") << QStringList {"Anne Müller"};
        QTest::newRow("stroke ignored") << QStringLiteral("lukasz") << QStringList {"Łukasz Nowak"};
        QTest::newRow("e-mail address") << QStringLiteral("@WORK.example") << QStringList {"Zed"};
        // Part of "+49 171 5550000". Zed's number, 0170 1234567, has no 171 in it.
        QTest::newRow("phone digits") << QStringLiteral("171 555") << QStringList {"Łukasz Nowak"};
        QTest::newRow("digits of the other number") << QStringLiteral("0170") << QStringList {"Zed"};
        QTest::newRow("nobody") << QStringLiteral("xyz") << QStringList();
        // The outer blanks must be dropped before matching, since no field contains them around
        // "zed".
        QTest::newRow("blanks around") << QStringLiteral("  zed ") << QStringList {"Zed"};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        // Added from last to first, so the compare below fails if filtering loses the sorting.
        add(QStringLiteral("Zed"),
            {{QStringLiteral("all-email"), QStringList {QStringLiteral("zed@work.example")}},
             {QStringLiteral("all-phoneNumber"), QVariantList {QStringLiteral("0170 1234567")}}});
        add(QStringLiteral("Łukasz Nowak"), {{QStringLiteral("all-phoneNumber"), QVariantList {QStringLiteral("+49 171 5550000")}}});
        add(QStringLiteral("Anne Müller"));
        QSignalSpy changed(listed(), SIGNAL(searchTextChanged()));
        listed()->setProperty("searchText", text);
        // Setting an empty text over the empty one is no change and must not be signalled; every
        // other row of the data is told once.
        QCOMPARE(changed.count(), text.isEmpty() ? 0 : 1);
        QCOMPARE(column("display"), found);
        // The bound count follows the filter, not the number of contacts in the source.
        QCOMPARE(m_root->property("shown").toInt(), found.size());
        listed()->setProperty("searchText", QString());
        QCOMPARE(listed()->rowCount(), 3);
    }

    // The names begin with A to F so that the contacts land on rows 0 to 5 in the order added.
    // Only an image with content and a local file that exists count as photos; a null image, a
    // missing file and a remote address do not.
    void hasPhoto()
    {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString withPhoto = add(QStringLiteral("A With"), {{AbstractContact::PictureProperty, picture}});
        add(QStringLiteral("B Null"), {{AbstractContact::PictureProperty, QImage()}});
        add(QStringLiteral("C Missing"),
            {{AbstractContact::PictureProperty, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("none.png")))}});
        add(QStringLiteral("D Remote"), {{AbstractContact::PictureProperty, QUrl(QStringLiteral("https://example.org/d.png"))}});
        // Written before the contact is added, so the file is there whenever the model first looks
        // for it.
        QVERIFY(picture.save(m_dir.filePath(QStringLiteral("e.png"))));
        add(QStringLiteral("E File"), {{AbstractContact::PictureProperty, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("e.png")))}});
        add(QStringLiteral("F None"));
        QCOMPARE(column("hasPhoto"),
                 (QStringList {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("false"), QStringLiteral("false"),
                               QStringLiteral("true"), QStringLiteral("false")}));
        // The image source only where there is a photo: one role, never half of a row's.
        const QStringList sources = column("photoSource");
        for (int row = 0; row < sources.size(); ++row) {
            // Rows 0 and 4 are "A With" and "E File". The two compares together demand an address
            // of the avatar provider there and an empty string in the other rows.
            QCOMPARE(sources.at(row).startsWith(QStringLiteral("image://sorevan-avatar/")), row == 0 || row == 4);
            QCOMPARE(sources.at(row).isEmpty(), !(row == 0 || row == 4));
        }

        // Starts without a person, which must read as no photo. The spy is set up before the URI,
        // so that setting it counts as the first signal.
        const auto element = QmlTestSupport::create(m_engine, "import org.xol.people 1.0\nPersonData {}");
        QVERIFY(element);
        QSignalSpy summary(element.get(), SIGNAL(summaryChanged()));
        QCOMPARE(element->property("hasPhoto").toBool(), false);
        element->setProperty("personUri", withPhoto);
        QCOMPARE(summary.count(), 1);
        QCOMPARE(element->property("hasPhoto").toBool(), true);
        QVERIFY(element->property("photoSource").toString().startsWith(QStringLiteral("image://sorevan-avatar/")));
        // The photo removed from the card: told, and gone.
        TestSupport::changeContact(memory(), withPhoto, TestSupport::named(QStringLiteral("A With")));
        // Exactly one more than before: the changed card reaches the element with no new personUri
        // being set, and is told once.
        QCOMPARE(summary.count(), 2);
        QCOMPARE(element->property("hasPhoto").toBool(), false);
        QVERIFY(element->property("photoSource").toString().isEmpty());
    }
};

QTEST_MAIN(TestQmlListModel)
#include "tst_qmllistmodel.moc"
