/*
 * Exercises placeholder substitution and message lookup, from the plain string function up to a
 * real gettext catalogue. A table drives the substitution cases. The lookup tests use first a
 * domain without a catalogue, then one bound to a directory named at build time. Qt Test runs
 * slots in declaration order, so the locale and LANGUAGE that the last test sets for the whole
 * process do not reach the earlier ones.
 */
#include <vyi18n.h>

#include <QTest>

#include <clocale>

class TestVyI18n : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void substitute_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in order") << "%1 %2" << QStringList {"Ada", "Lovelace"} << "Ada Lovelace";
        QTest::newRow("reordered") << "%2, %1" << QStringList {"Ada", "Lovelace"} << "Lovelace, Ada";
        QTest::newRow("repeated") << "%1-%1" << QStringList {"x"} << "x-x";
        // Inserted text must not be scanned again: filling %1 and then searching the result for %2
        // would give "b b".
        QTest::newRow("argument holding a placeholder") << "%1 %2" << QStringList {"%2", "b"} << "%2 b";
        QTest::newRow("missing argument stays") << "%1 %3" << QStringList {"a"} << "a %3";
        QTest::newRow("literal percent") << "100% sure, %1" << QStringList {"ok"} << "100% sure, ok";
        QTest::newRow("two digits") << "%10/%1" << QStringList {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"} << "ten/1";
        // A second digit counts only if that many arguments exist. With ten, %10 is the tenth;
        // with one, %12 is %1 followed by a plain 2.
        QTest::newRow("two digits, fewer args") << "%12" << QStringList {"a"} << "a2";
        // Numbering starts at 1, so %0 is ordinary text.
        QTest::newRow("percent zero") << "%0 %1" << QStringList {"a"} << "%0 a";
        QTest::newRow("trailing percent") << "%1%" << QStringList {"a"} << "a%";
        QTest::newRow("no args") << "%1" << QStringList {} << "%1";
    }
    void substitute()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QCOMPARE(VyI18n::substitute(text, args), expected);
    }

    void untranslatedFallsBackToSource()
    {
        QCOMPARE(vyi18nd("sorevan-no-such-domain", "Hello %1", QStringLiteral("you")), QStringLiteral("Hello you"));
        QCOMPARE(vyi18ndc("sorevan-no-such-domain", "given-name family-name", "%1 %2", "Ada", "Lovelace"), QStringLiteral("Ada Lovelace"));
        QCOMPARE(vyi18ndc("sorevan-no-such-domain", "@title:column", "Name"), QStringLiteral("Name"));
        QCOMPARE(vyi18nd("sorevan-no-such-domain", "%1 items", 3), QStringLiteral("3 items"));
        QCOMPARE(vyi18nd("sorevan-no-such-domain", "Grüße"), QStringLiteral("Grüße"));
        // Without a catalogue, English's two forms.
        QCOMPARE(vyi18ndp("sorevan-no-such-domain", "%1 file", "%1 files", 1), QStringLiteral("1 file"));
        QCOMPARE(vyi18ndp("sorevan-no-such-domain", "%1 file", "%1 files", 0), QStringLiteral("0 files"));
        // The count takes %1, so the arguments after it start at %2.
        QCOMPARE(vyi18ndcp("sorevan-no-such-domain", "@info", "%1 card of %2", "%1 cards of %2", 2, "the export"),
                 QStringLiteral("2 cards of the export"));
    }

    void translatesFromCatalogue()
    {
#ifndef TEST_LOCALE_DIR
        QSKIP("msgfmt not available at build time");
#else
        // gettext only translates under a non-C locale; LANGUAGE then picks the catalogue.
        if (!std::setlocale(LC_ALL, "C.UTF-8") && !std::setlocale(LC_ALL, "C.utf8")) {
            QSKIP("no C.UTF-8 locale");
        }
        qputenv("LANGUAGE", "de");
        VyI18n::setLocaleDirectory("sorevantest", QStringLiteral(TEST_LOCALE_DIR));
        const QString plain = vyi18nd("sorevantest", "Name");
        // The lookup doubles as a probe: the catalogue's text for "Name" differs from the source,
        // so getting the source back means nothing was translated.
        if (plain == QLatin1String("Name")) {
            QSKIP("this C library does not translate under the C.UTF-8 locale");
        }
        QCOMPARE(plain, QStringLiteral("Name (de)"));
        QCOMPARE(vyi18ndc("sorevantest", "@title:column", "Name"), QStringLiteral("Spalte Name"));
        // A context without its own translation falls back to the source text, not the context-free one.
        QCOMPARE(vyi18ndc("sorevantest", "other context", "Name"), QStringLiteral("Name"));
        // The translation swaps the order: 3 still fills %1 and 7 fills %2, wherever they stand in
        // the text.
        QCOMPARE(vyi18nd("sorevantest", "%1 of %2", 3, 7), QStringLiteral("7: 3"));
        // The catalogue's plural rule picks the form; %1 is the number.
        QCOMPARE(vyi18ndp("sorevantest", "%1 file", "%1 files", 1), QStringLiteral("1 Datei"));
        QCOMPARE(vyi18ndp("sorevantest", "%1 file", "%1 files", 5), QStringLiteral("5 Dateien"));
        QCOMPARE(vyi18ndcp("sorevantest", "@info", "%1 card of %2", "%1 cards of %2", 1, "7"), QStringLiteral("1 Karte von 7"));
        QCOMPARE(vyi18ndcp("sorevantest", "@info", "%1 card of %2", "%1 cards of %2", 2, "7"), QStringLiteral("2 Karten von 7"));
        // A context the catalogue lacks: the source's forms, not another context's.
        QCOMPARE(vyi18ndcp("sorevantest", "other", "%1 card of %2", "%1 cards of %2", 1, "7"), QStringLiteral("1 card of 7"));
#endif
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestVyI18n)
#include "tst_vyi18n.moc"
