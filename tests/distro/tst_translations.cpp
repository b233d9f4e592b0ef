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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.remove(QStringLiteral("LANGUAGE"));
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    } else {
        qWarning("de_DE.UTF-8 is not installed (./dev generates it); LANGUAGE=de on C.UTF-8 instead");
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void setMessagesLocale(const char *lang, const char *language)
{
    qputenv("LANGUAGE", language);
    // A new locale also makes gettext forget the translations it looked up.
    QVERIFY(std::setlocale(LC_ALL, lang) || std::setlocale(LC_ALL, "C.UTF-8"));
}
}

class TestTranslations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void libraryFallsBackToEnglish()
    {
        setMessagesLocale("C.UTF-8", "fr");
        QCOMPARE(Sorevan::GradedMatch::strengthText(Sorevan::GradedMatch::Strong), QStringLiteral("Strong"));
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
        setMessagesLocale("C.UTF-8", "");
    }

    void qtRequestsReachTheCatalogue()
    {
        setMessagesLocale("de_DE.UTF-8", "de");
        VyTranslator translator("sorevan6");
        QCOMPARE(translator.translate("AnyClass", "Strong", "duplicate strength"), QStringLiteral("Sicher"));
        // Unknown to the catalogue: left to Qt, which keeps the source text.
        QCOMPARE(translator.translate("AnyClass", "No such text"), QString());
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCOMPARE(QCoreApplication::translate("AnyClass", "Review", "duplicate strength"), QStringLiteral("Prüfen"));
        QCOMPARE(QCoreApplication::translate("AnyClass", "No such text"), QStringLiteral("No such text"));
        QCoreApplication::removeTranslator(&translator);
        setMessagesLocale("C.UTF-8", "");
    }

    void sortingFollowsTheLocale()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("sorevanvcard")));
        // German collation puts Ä with A; byte order would put it after B.
        for (const QString &name : {QStringLiteral("Birne"), QStringLiteral("Ärger"), QStringLiteral("Apfel")}) {
            QFile card(data.path() + QStringLiteral("/sorevanvcard/") + name + QStringLiteral(".vcf"));
            QVERIFY(card.open(QIODevice::WriteOnly));
            card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nEND:VCARD\r\n");
        }
        const Run listed = run(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), data.path(), QStringLiteral("list")},
                               germanEnvironment());
        QCOMPARE(listed.status, 0);
        const qsizetype apfel = listed.out.indexOf(QStringLiteral("Apfel"));
        const qsizetype aerger = listed.out.indexOf(QStringLiteral("Ärger"));
        const qsizetype birne = listed.out.indexOf(QStringLiteral("Birne"));
        QVERIFY2(apfel >= 0 && apfel < aerger && aerger < birne, qPrintable(listed.out));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
