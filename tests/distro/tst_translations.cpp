// The catalogues as a user meets them: a library and each program under a
// German locale speak German, under a language without a catalogue English,
// and sorting follows the locale. The catalogues are the build tree's own,
// found by the libraries themselves (no locale directory is set here).

#include <gradedmatch.h>
#include <vyi18n.h>
#include <vytranslator.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

namespace
{
/// The environment of a German session: LANG=de_DE.UTF-8 where that locale exists, else LANGUAGE=de on C.UTF-8.
QProcessEnvironment germanEnvironment()
{
    // Starts from the parent's environment so that paths and library settings carry over, then
    // removes the variables that would outrank the ones set below: LC_ALL and LC_MESSAGES beat
    // LANG, and gettext consults LANGUAGE before the locale's own language.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.remove(QStringLiteral("LANGUAGE"));
    // setlocale serves as the probe here: it returns null when the locale cannot be set. A success
    // switches this test process to German too, which is why the locale is put back to C.UTF-8
    // before returning.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    } else {
        qWarning("de_DE.UTF-8 is not installed (./dev generates it); LANGUAGE=de on C.UTF-8 instead");
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    // Lets the programs that use Qt's GUI start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

/// A language without a catalogue: French, on a UTF-8 locale that exists everywhere.
QProcessEnvironment frenchEnvironment()
{
    // Built on the German environment because the overriding variables are already gone from it.
    // The two inserts replace whatever LANG and LANGUAGE it chose, so the result is the same
    // whichever branch was taken there.
    QProcessEnvironment env = germanEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("fr"));
    return env;
}

// What a finished program left behind. A status of -1 stands for a program that did not start, did
// not finish in time or crashed, so comparing with an expected exit code fails in those cases as
// well.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Runs the program to its end and only then reads both channels, which QProcess buffers meanwhile.
// Output is decoded as UTF-8, matching the UTF-8 locales that both environments set.
Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    // Also false when the program could not be started. The second wait reaps a killed process, so
    // that QProcess is not destroyed while its child still runs. The result goes back with its
    // initial -1 and empty texts.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -1.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Switches the language of this process, for the tests that call the library directly. An empty
// language leaves the choice to the locale, since gettext treats an empty LANGUAGE like an unset
// one. Where lang is not installed, C.UTF-8 takes its place.
void setMessagesLocale(const char *lang, const char *language)
{
    qputenv("LANGUAGE", language);
    // A new locale also makes gettext forget the translations it looked up.
    QVERIFY(std::setlocale(LC_ALL, lang) || std::setlocale(LC_ALL, "C.UTF-8"));
}
}

// The first tests call the library in this process and change its global locale, so each sets the
// language it needs before looking anything up. The later ones start the real programs as children
// and pass the language through their environment instead.
class TestTranslations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void libraryFallsBackToEnglish()
    {
        setMessagesLocale("C.UTF-8", "fr");
        QCOMPARE(Sorevan::GradedMatch::strengthText(Sorevan::GradedMatch::Strong), QStringLiteral("Strong"));
        // The number chooses between the two source forms and then fills %1: 3 takes the plural,
        // giving "3 persons".
        QCOMPARE(vyi18ndp("sorevan6", "%1 person", "%1 persons", 3), QStringLiteral("3 persons"));
    }

    void librarySpeaksGerman()
    {
        setMessagesLocale("de_DE.UTF-8", "de");
        QCOMPARE(Sorevan::GradedMatch::strengthText(Sorevan::GradedMatch::Strong), QStringLiteral("Sicher"));
        QCOMPARE(Sorevan::GradedMatch::strengthText(Sorevan::GradedMatch::Review), QStringLiteral("Prüfen"));
        // The same text in two contexts, translated apart.
        QCOMPARE(vyi18ndc("sorevan6", "@title:column", "E-mail"), QStringLiteral("E-Mail"));
        QCOMPARE(vyi18ndc("sorevan6", "E-mail field label", "E-mail"), QStringLiteral("E-Mail"));
        // The locale belongs to the whole process, so it goes back to the neutral one for the
        // tests that follow.
        setMessagesLocale("C.UTF-8", "");
    }

    void qtRequestsReachTheCatalogue()
    {
        setMessagesLocale("de_DE.UTF-8", "de");
        VyTranslator translator("sorevan6");
        // The class name is an arbitrary one: the entry is found all the same, with the
        // disambiguation text given as the third argument.
        QCOMPARE(translator.translate("AnyClass", "Strong", "duplicate strength"), QStringLiteral("Sicher"));
        // Unknown to the catalogue: left to Qt, which keeps the source text.
        QCOMPARE(translator.translate("AnyClass", "No such text"), QString());
        // From here on the same requests go through QCoreApplication, the way tr() makes them. An
        // empty answer from the translator makes Qt fall back to the source text.
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCOMPARE(QCoreApplication::translate("AnyClass", "Review", "duplicate strength"), QStringLiteral("Prüfen"));
        QCOMPARE(QCoreApplication::translate("AnyClass", "No such text"), QStringLiteral("No such text"));
        QCoreApplication::removeTranslator(&translator);
        setMessagesLocale("C.UTF-8", "");
    }

    // Qt's "%n ...(s)" texts: the German catalogue's plural forms, and without a catalogue English ones, not "1 person(s)".
    void qtPluralsByNumber_data()
    {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English, one") << QByteArray("C.UTF-8") << QByteArray() << 1 << QStringLiteral("1 person");
        // Zero takes the plural in English, so a test for "more than one" would get this row
        // wrong.
        QTest::newRow("English, none") << QByteArray("C.UTF-8") << QByteArray() << 0 << QStringLiteral("0 persons");
        QTest::newRow("English, many") << QByteArray("C.UTF-8") << QByteArray() << 12 << QStringLiteral("12 persons");
        QTest::newRow("German, one") << QByteArray("de_DE.UTF-8") << QByteArray("de") << 1 << QStringLiteral("1 Person");
        QTest::newRow("German, many") << QByteArray("de_DE.UTF-8") << QByteArray("de") << 12 << QStringLiteral("12 Personen");
    }
    void qtPluralsByNumber()
    {
        QFETCH(QByteArray, lang);
        QFETCH(QByteArray, language);
        QFETCH(int, n);
        QFETCH(QString, expected);
        // An empty QByteArray still yields a valid empty string from constData(), so the English
        // rows set LANGUAGE to an empty value.
        setMessagesLocale(lang.constData(), language.constData());
        VyTranslator translator("sorevan-people-quick");
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The text is kept and compared only after the translator and the locale have been undone,
        // because a failing QCOMPARE returns at once and would leave both in place for the next
        // row.
        const QString shown = QCoreApplication::translate("PersonList", "%n person(s)", "", n);
        QCoreApplication::removeTranslator(&translator);
        setMessagesLocale("C.UTF-8", "");
        QCOMPARE(shown, expected);
    }

    void programsSpeakGerman_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        // Each row pairs a German phrase from the help with its English source. The German run
        // must show the first and not the second, which also catches a help text that is only
        // partly translated at that spot.
        QTest::newRow("sorevan-people") << QStringLiteral(SOREVAN_PEOPLE_BIN) << QStringList {QStringLiteral("--help")}
                                        << QStringLiteral("Befehle:") << QStringLiteral("Commands:");
        QTest::newRow("sorevan-contacts") << QStringLiteral(SOREVAN_CONTACTS_BIN) << QStringList {QStringLiteral("--help")}
                                          << QStringLiteral("Adressbuch") << QStringLiteral("Address book");
        QTest::newRow("sorevan-people-quick") << QStringLiteral(SOREVAN_PEOPLE_QUICK_BIN) << QStringList {QStringLiteral("--help")}
                                              << QStringLiteral("Adressbuch") << QStringLiteral("Address book");
    }
    void programsSpeakGerman()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, german);
        QFETCH(QString, english);
        // The status is checked first, so a program that crashed or hung is reported as such and
        // not as a missing translation.
        const Run inGerman = run(program, arguments, germanEnvironment());
        QCOMPARE(inGerman.status, 0);
        QVERIFY2(inGerman.out.contains(german), qPrintable(inGerman.out));
        QVERIFY2(!inGerman.out.contains(english), qPrintable(inGerman.out));
        const Run inFrench = run(program, arguments, frenchEnvironment());
        QCOMPARE(inFrench.status, 0);
        QVERIFY2(inFrench.out.contains(english), qPrintable(inFrench.out));
    }

    void germanErrorsAndSorting()
    {
        // A data directory of its own keeps the user's contacts out of the listing, so the counts
        // below are exact. It is removed when the test function ends.
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("sorevanvcard")));
        // German collation puts Ä with A; byte order would put it after B.
        for (const QString &name : {QStringLiteral("Birne"), QStringLiteral("Ärger"), QStringLiteral("Apfel")}) {
            QFile card(data.path() + QStringLiteral("/sorevanvcard/") + name + QStringLiteral(".vcf"));
            QVERIFY(card.open(QIODevice::WriteOnly));
            // One file per card, written in an order (Birne, Ärger, Apfel) that differs from the
            // expected one, so the creation order cannot pass for sorting.
            card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nEND:VCARD\r\n");
        }
        const Run listed = run(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), data.path(), QStringLiteral("list")},
                               germanEnvironment());
        QCOMPARE(listed.status, 0);
        const qsizetype apfel = listed.out.indexOf(QStringLiteral("Apfel"));
        const qsizetype aerger = listed.out.indexOf(QStringLiteral("Ärger"));
        const qsizetype birne = listed.out.indexOf(QStringLiteral("Birne"));
        // indexOf gives -1 for a missing name. Requiring apfel >= 0 and a strictly rising chain
        // therefore proves that all three were listed, too.
        QVERIFY2(apfel >= 0 && apfel < aerger && aerger < birne, qPrintable(listed.out));
        // The report under the listing comes from the catalogue too, in its plural form.
        QVERIFY2(listed.out.endsWith(QStringLiteral("\n3 Personen\n")), qPrintable(listed.out));
        const Run untranslated = run(QStringLiteral(SOREVAN_PEOPLE_BIN),
                                     {QStringLiteral("--data-dir"), data.path(), QStringLiteral("list")}, frenchEnvironment());
        QVERIFY2(untranslated.out.endsWith(QStringLiteral("\n3 persons\n")), qPrintable(untranslated.out));
        // One of the three cards matches, so the report must switch to the singular form.
        const Run searched =
            run(QStringLiteral(SOREVAN_PEOPLE_BIN),
                {QStringLiteral("--data-dir"), data.path(), QStringLiteral("search"), QStringLiteral("Apfel")}, germanEnvironment());
        QVERIFY2(searched.out.endsWith(QStringLiteral("\n1 Person\n")), qPrintable(searched.out));

        // An unknown command must end with status 2 and put its message, translated, on standard
        // error and not among the normal output.
        const Run wrong = run(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("no-such-command")}, germanEnvironment());
        QCOMPARE(wrong.status, 2);
        QVERIFY2(wrong.err.contains(QStringLiteral("unbekannter Befehl")), qPrintable(wrong.err));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
