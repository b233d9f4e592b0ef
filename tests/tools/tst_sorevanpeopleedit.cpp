// sorevan-people new, edit and show as a person uses them: fields set,
// added and removed on real files, the editor run, and every refusal
// leaving the card as it was.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Creates the parent directory first, so a test can name a file in a directory that does not exist
// yet. A short write counts as failure: true means the write took all of the bytes.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A file that cannot be opened reads as empty, so a missing card shows up as a failed comparison
// with its expected text.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Run
{
    // Stays outside the exit codes the tests expect (0, 1 and 2), so a crashed program passes for
    // none of them.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The starting card in vCard 2.1 form: bare types such as CELL, CRLF line ends, and a
// quoted-printable LABEL whose trailing "=" continues it on the "M=C3=BCnchen" line. Tests compare
// the file with this constant byte for byte to prove that nothing was written.
const QByteArray outlookCard = "BEGIN:VCARD\r\n"
                               "VERSION:2.1\r\n"
                               "N:Schmidt;Renate\r\n"
                               "FN:Renate Schmidt\r\n"
                               "TEL;WORK;VOICE:+49 (89) 1234-0\r\n"
                               "TEL;CELL;VOICE:0170 1234567\r\n"
                               "LABEL;WORK;ENCODING=QUOTED-PRINTABLE;CHARSET=utf-8:Leopoldstra=C3=9Fe 1=0D=0A=\r\n"
                               "M=C3=BCnchen\r\n"
                               "X-MS-OL-DESIGN;CHARSET=utf-8:<card/>\r\n"
                               "END:VCARD\r\n";
}

// Each test starts the built program as a separate process on a data directory below m_root, then
// checks exit status, output and the files on disk. The temporary directory lives as long as the
// test object, and init() puts back only renate.vcf, so other files a test writes are still there
// for the tests after it.
class TestSorevanPeopleEdit : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    QString m_data;
    QString m_card;

    // Puts --data-dir before the arguments, which keeps the program on the test's own cards. Tests
    // pass an environment of their own where the editor or the locale matters.
    Run run(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), QStringList {QStringLiteral("--data-dir"), m_data} + args);
        p.waitForFinished(120000);
        return Run {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
    }

    QString uri() const { return QStringLiteral("vcard:/") + m_card; }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so every one begins with the
    // unedited card.
    void init()
    {
        QVERIFY(m_root.isValid());
        m_data = m_root.filePath(QStringLiteral("data"));
        m_card = m_data + QStringLiteral("/sorevanvcard/renate.vcf");
        QVERIFY(writeFile(m_card, outlookCard));
    }

    void editSetsAddsAndRemovesInOrder()
    {
        // In "TEL;TYPE=CELL=0171 7654321" the first "=" belongs to the parameter and the second
        // starts the value. The number to remove is written +49 89 12340 but stands in the card as
        // +49 (89) 1234-0, so it has to match despite the different punctuation.
        const Run r = run({QStringLiteral("edit"), uri(), QStringLiteral("--set"), QStringLiteral("TEL;TYPE=CELL=0171 7654321"),
                           QStringLiteral("--add"), QStringLiteral("EMAIL;TYPE=WORK=renate@beispiel.example"), QStringLiteral("--remove"),
                           QStringLiteral("TEL=+49 89 12340"), QStringLiteral("--add"), QStringLiteral("TITLE=Leiterin Vertrieb")});
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(r.out, "edited " + uri().toUtf8() + "\n");
        const QByteArray text = readFile(m_card);
        // Splitting at the line feed leaves the carriage return on each line, so the comparisons
        // check the CRLF ends too. value() gives an empty array past the end, which makes a card
        // that is too short fail a comparison instead of stopping the run.
        QList<QByteArray> lines = text.split('\n');
        // The 2.1 card stays 2.1, its other lines (quoted-printable ones included) byte for byte.
        QCOMPARE(lines.value(0), QByteArray("BEGIN:VCARD\r"));
        QCOMPARE(lines.value(1), QByteArray("VERSION:2.1\r"));
        QCOMPARE(lines.value(2), QByteArray("N:Schmidt;Renate\r"));
        QCOMPARE(lines.value(3), QByteArray("FN:Renate Schmidt\r"));
        // The set number keeps its place, and moves up to index 4 only because the work number
        // before it is gone. TYPE=CELL from the command line is written as a bare CELL, as version
        // 2.1 has it.
        QCOMPARE(lines.value(4), QByteArray("TEL;CELL:0171 7654321\r"));
        QCOMPARE(lines.value(5), QByteArray("LABEL;WORK;ENCODING=QUOTED-PRINTABLE;CHARSET=utf-8:Leopoldstra=C3=9Fe 1=0D=0A=\r"));
        QCOMPARE(lines.value(6), QByteArray("M=C3=BCnchen\r"));
        QCOMPARE(lines.value(7), QByteArray("X-MS-OL-DESIGN;CHARSET=utf-8:<card/>\r"));
        // Added fields follow the existing ones in the order of their options, EMAIL before TITLE.
        QCOMPARE(lines.value(8), QByteArray("EMAIL;WORK:renate@beispiel.example\r"));
        QCOMPARE(lines.value(9), QByteArray("TITLE:Leiterin Vertrieb\r"));
        // Only the property name is compared, since the value differs from run to run.
        QVERIFY(lines.value(10).startsWith("REV:"));
        QCOMPARE(lines.value(11), QByteArray("END:VCARD\r"));

        // show sees every field, labelled, and --json with its documented keys.
        const Run shown = run({QStringLiteral("show"), uri()});
        QVERIFY2(shown.out.contains("    phone (cell): 0171 7654321\n"), shown.out.constData());
        QVERIFY2(shown.out.contains("    title: Leiterin Vertrieb\n"), shown.out.constData());
        // The label is decoded for display: =C3=9F becomes ß, the two physical lines are joined,
        // and the encoded line break is shown as a backslash and an n, which keeps the field on
        // one output line.
        QVERIFY2(shown.out.contains("    address label (work): Leopoldstraße 1\\nMünchen\n"), shown.out.constData());
        const QJsonObject json = QJsonDocument::fromJson(run({QStringLiteral("show"), uri(), QStringLiteral("--json")}).out).object();
        const QJsonObject details = json.value(QLatin1String("details")).toObject();
        QCOMPARE(details.value(QLatin1String("title")).toString(), QStringLiteral("Leiterin Vertrieb"));
        const QJsonArray phones = details.value(QLatin1String("phoneNumbers")).toArray();
        QCOMPARE(phones.size(), 1);
        QCOMPARE(phones.first().toObject().value(QLatin1String("types")).toArray().first().toString(), QStringLiteral("cell"));
    }

    // Each row gives the arguments after the card's URI, the exit status and a part of the error
    // text. Status 1 is for a well-formed request this card cannot meet, status 2 for arguments
    // that are wrong whatever the card holds.
    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("nothing to remove") << QStringList {QStringLiteral("--remove"), QStringLiteral("URL")} << 1
                                           << QByteArray("the card has no URL to remove; nothing was written");
        QTest::newRow("a value that is not there")
            << QStringList {QStringLiteral("--remove"), QStringLiteral("TEL=110")} << 1 << QByteArray("no TEL \"110\" to remove");
        QTest::newRow("BEGIN") << QStringList {QStringLiteral("--set"), QStringLiteral("BEGIN=x")} << 2
                               << QByteArray("no field that can be edited");
        QTest::newRow("a parameter other than TYPE")
            << QStringList {QStringLiteral("--add"), QStringLiteral("TEL;VALUE=uri=tel:1")} << 2 << QByteArray("only TYPE=");
        QTest::newRow("no value") << QStringList {QStringLiteral("--add"), QStringLiteral("NOTE")} << 2 << QByteArray("has no value");
        // The --set is valid by itself; it is the second URI after "--" that has to stop the
        // command before anything is written.
        QTest::newRow("two URIs") << QStringList {QStringLiteral("--set"), QStringLiteral("NOTE=x"), QStringLiteral("--"),
                                                  QStringLiteral("vcard://nowhere.vcf")}
                                  << 2 << QByteArray();
    }

    void refusalsWriteNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        const Run r = run(QStringList {QStringLiteral("edit"), uri()} + args);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(message), r.err.constData());
        QCOMPARE(readFile(m_card), outlookCard);
    }

    void editorChangesTheCard()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // VISUAL holds a command with arguments, and the program adds the file to edit at the end.
        // With no --set, --add or --remove given, edit runs this editor.
        env.insert(QStringLiteral("VISUAL"), QStringLiteral("sed -i s/Renate/Renata/"));
        const Run r = run({QStringLiteral("edit"), uri()}, env);
        QVERIFY2(r.status == 0, r.err.constData());
        const QByteArray text = readFile(m_card);
        QVERIFY(text.contains("\r\nFN:Renata Schmidt\r\n"));
        QVERIFY(text.contains("\r\nM=C3=BCnchen\r\n"));
        QVERIFY(text.contains("\r\nREV:"));
    }

    void editorTextThatIsNoCardKeepsTheOriginal()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With sh -c the first argument after the script becomes $0, so "$0" is the file the
        // program hands to its editor. This works only if the quotes in VISUAL are respected when
        // it is split.
        env.insert(QStringLiteral("VISUAL"), QStringLiteral("sh -c 'echo not a card > \"$0\"'"));
        const Run r = run({QStringLiteral("edit"), uri()}, env);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("is not one vCard"), r.err.constData());
        QVERIFY2(r.err.contains("the edited text is kept in"), r.err.constData());
        QCOMPARE(readFile(m_card), outlookCard);
    }

    // The card is written by another program while the editor is open: the edit is refused, theirs kept.
    void cardChangedWhileInTheEditorIsKept()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // replace() works in place, hence the copy of the constant. Only FN changes, because N
        // holds the name as "Schmidt;Renate".
        const QByteArray theirs = QByteArray(outlookCard).replace("Renate Schmidt", "R. Schmidt");
        const QString theirsFile = m_root.filePath(QStringLiteral("theirs.vcf"));
        QVERIFY(writeFile(theirsFile, theirs));
        // The script first edits the program's file, then copies the other version over the card
        // itself, so both have changed by the time the editor exits.
        env.insert(QStringLiteral("EDITOR"),
                   QStringLiteral("sh -c 'sed -i s/Renate/Renata/ \"$0\"; cp \"%1\" \"%2\"'").arg(theirsFile, m_card));
        // A VISUAL inherited from the tester's own environment could be run instead of the EDITOR
        // set here.
        env.remove(QStringLiteral("VISUAL"));
        const Run r = run({QStringLiteral("edit"), uri()}, env);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(m_card.toUtf8()) && r.err.contains("changed by another program"), r.err.constData());
        QCOMPARE(readFile(m_card), theirs);
    }

    // One person's two cards, the number written two ways, the address in two cases, a birthday each.
    void mergedExportHistoryAndSearch()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The country comes from the locale: with Germany, 01605551234 loses its leading 0 and
        // gains +49, giving +491605551234, the number in the second card.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        const QString a = m_data + QStringLiteral("/sorevanvcard/a.vcf");
        const QString b = m_data + QStringLiteral("/sorevanvcard/b.vcf");
        QVERIFY(writeFile(a,
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Max Muster\r\nTEL;TYPE=CELL:01605551234\r\nEMAIL:Max@Example.org\r\n"
                          "BDAY:1980-01-01\r\nEND:VCARD\r\n"));
        QVERIFY(writeFile(b,
                          "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Max Muster\r\nTEL;VALUE=uri:tel:+491605551234\r\nEMAIL:max@example.ORG\r\n"
                          "BDAY:--0101\r\nFN:Maxi\r\nEND:VCARD\r\n"));
        const Run merged = run({QStringLiteral("merge"), QStringLiteral("vcard:/") + a, QStringLiteral("vcard:/") + b}, env);
        QVERIFY2(merged.status == 0, merged.err.constData());
        const QString person = QString::fromUtf8(merged.out.trimmed());
        const Run exported = run({QStringLiteral("export"), person}, env);
        QVERIFY2(exported.status == 0, exported.err.constData());
        // The leading CRLF ties each count to the start of a line, so the same letters inside a
        // value do not count. The three FN lines of the two cards must also come down to one.
        QCOMPARE(exported.out.count("\r\nTEL"), 1);
        QCOMPARE(exported.out.count("\r\nEMAIL"), 1);
        QCOMPARE(exported.out.count("\r\nBDAY"), 1);
        QCOMPARE(exported.out.count("\r\nFN"), 1);

        const Run history = run({QStringLiteral("history")}, env);
        QVERIFY2(history.out.contains(QStringLiteral("vcard:/%1 \"Max Muster\"").arg(a).toUtf8()), history.out.constData());

        // In Germany the international form finds the national one, and the other way round.
        for (const char *text : {"+49 160 5551234", "0160 5551234", "01605551234"}) {
            const Run found = run({QStringLiteral("search"), QString::fromLatin1(text)}, env);
            QVERIFY2(found.out.contains("Max Muster"), text);
        }
        // The digits after the country code are the same, so a search that compared only the end
        // of the number would wrongly find him.
        QVERIFY(!run({QStringLiteral("search"), QStringLiteral("+43 160 5551234")}, env).out.contains("Max Muster"));
    }

    void importFailureIsAnError()
    {
        const QString notACard = m_root.filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeFile(notACard, "just some notes\n"));
        const Run r = run({QStringLiteral("import"), notACard});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("error:") && !r.err.contains("warning"), r.err.constData());
    }

    void newWritesACardWithUid()
    {
        const Run r =
            run({QStringLiteral("new"), QStringLiteral("--set"), QStringLiteral("N=Lovelace;Ada"), QStringLiteral("--add"),
                 QStringLiteral("TEL;TYPE=CELL=+44 7911 123456"), QStringLiteral("--add"), QStringLiteral("CATEGORIES=math, poetry")});
        QVERIFY2(r.status == 0, r.err.constData());
        // Drops the seven characters of "vcard:/" from the printed URI and leaves the absolute
        // path.
        const QString path = QString::fromUtf8(r.out.trimmed()).mid(7);
        QVERIFY2(path.startsWith(m_data + QStringLiteral("/sorevanvcard/own/")), qPrintable(path));
        const QByteArray text = readFile(path);
        // FN was not given and is built from N as "Ada Lovelace", while N is filled up to its five
        // parts with empty ones.
        QVERIFY(text.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nN:Lovelace;Ada;;;\r\n"));
        QVERIFY(text.contains("\r\nTEL;TYPE=CELL:+44 7911 123456\r\n"));
        // The comma separates two categories, and the space after it is dropped.
        QVERIFY(text.contains("\r\nCATEGORIES:math,poetry\r\n"));
        QVERIFY(text.contains("\r\nUID:urn:uuid:"));
        // Without any field there is no card to write, which counts as a usage error.
        QCOMPARE(run({QStringLiteral("new")}).status, 2);
        // A UID that is no plain name names no file.
        const Run hostile = run({QStringLiteral("new"), QStringLiteral("--set"), QStringLiteral("FN=Eve"), QStringLiteral("--set"),
                                 QStringLiteral("UID=../../escape")});
        QVERIFY2(hostile.status == 0, hostile.err.constData());
        const QString hostilePath = QString::fromUtf8(hostile.out.trimmed()).mid(7);
        // A file named after the UID, own/../../escape, would have a different parent directory.
        // The UID itself still has to stand unchanged in the card.
        QCOMPARE(QFileInfo(hostilePath).dir().absolutePath(), m_data + QStringLiteral("/sorevanvcard/own"));
        QVERIFY(readFile(hostilePath).contains("\r\nUID:../../escape\r\n"));
    }
};

// Runs without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestSorevanPeopleEdit)
#include "tst_sorevanpeopleedit.moc"
