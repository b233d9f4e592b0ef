// The contact editor's conflicts with the real vCard plugin: a save refused
// because another process wrote the card meanwhile shows both versions; the
// user keeps theirs or keeps mine, and a further change while choosing is
// refused again, never written over.

#include "qmltestsupport.h"

#include <personsmodel.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Sorevan;

namespace
{
// TEL is the first value after the names, which refusedSave relies on when it edits row 0. There
// is no TITLE, so a title found later can only come from the editor.
const QByteArray adaCard = "BEGIN:VCARD\r\n"
                           "VERSION:3.0\r\n"
                           "N:Lovelace;Ada;;;\r\n"
                           "FN:Ada Lovelace\r\n"
                           "TEL;TYPE=CELL:+44 7700 900123\r\n"
                           "EMAIL;TYPE=INTERNET:ada@analytical.example\r\n"
                           "NOTE:Wrote the first program\r\n"
                           "END:VCARD\r\n";

// Gives an empty array when the card cannot be opened, so a vanished card fails the comparisons
// with a real one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Used on both sides of a comparison to leave out REV, which differs from write to write.
// Everything else, line order included, still has to agree.
QList<QByteArray> linesWithout(const QByteArray &card, const QByteArray &name)
{
    QList<QByteArray> lines = card.split('\n');
    lines.removeIf([&](const QByteArray &line) {
        return line.startsWith(name);
    });
    return lines;
}

// "label: value" of each row, a '*' before those the other version lacks.
QStringList rowsOf(const QVariant &version)
{
    QStringList rows;
    for (const QVariant &row : version.toList()) {
        const QVariantMap map = row.toMap();
        // The parentheses around the choice are needed: + binds tighter than ?:, so without them
        // the label and value would be joined to the empty branch only, and a differing row would
        // be a bare "*".
        rows << (map.value(QStringLiteral("differs")).toBool() ? QStringLiteral("*") : QString())
                + map.value(QStringLiteral("label")).toString() + QStringLiteral(": ") + map.value(QStringLiteral("value")).toString();
    }
    return rows;
}
}

// Most tests go through refusedSave first, which brings the editor into the conflict they then
// resolve.
class TestQmlEditorConflict : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QObject> m_root;
    QString m_path;

    // Looked up on each call because init builds a new m_root, and with it a new editor, for every
    // test.
    QObject *editor() const { return m_root->property("editor").value<QObject *>(); }
    // For methods without arguments that return bool. The result stays false when the call could
    // not be made.
    bool call(const char *method)
    {
        bool ok = false;
        QMetaObject::invokeMethod(editor(), method, Q_RETURN_ARG(bool, ok));
        return ok;
    }
    // Matches the displayed name exactly and gives an empty string while the person is not listed
    // yet.
    QString personUri(const QString &name) const
    {
        auto *persons = m_root->property("persons").value<QAbstractItemModel *>();
        for (int row = 0; row < persons->rowCount(); ++row) {
            if (persons->index(row, 0).data().toString() == name) {
                return persons->index(row, 0).data(PersonsModel::PersonUriRole).toString();
            }
        }
        return QString();
    }
    // Another program writes the card: a process of its own, as an editor or a sync would.
    void writeAsAnotherProgram(const QByteArray &card)
    {
        // Staged beside the address books, not inside one, so the half-written file does not lie
        // among the cards.
        const QString staged = m_data.filePath(QStringLiteral("staged.vcf"));
        QFile file(staged);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(card), card.size());
        // Closed before cp starts, or bytes still in the buffer would be missing from the copy.
        file.close();
        // execute() waits for the process to end, so the card is replaced by the time this
        // returns. A cp that cannot be started gives a negative value and fails here too.
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {staged, m_path}), 0);
        QCOMPARE(readFile(m_path), card);
    }
    // Edited and saved while another program had written @p theirs: refused, both versions kept.
    void refusedSave(const QByteArray &theirs)
    {
        // The order matters: the editor reads the card first, then the other program writes, and
        // only then comes the edit. Were the card written first, the editor would read the new
        // text and there would be no conflict.
        editor()->setProperty("personUri", personUri(QStringLiteral("Ada Lovelace")));
        QCOMPARE(editor()->property("name").toString(), QStringLiteral("Ada Lovelace"));
        writeAsAnotherProgram(theirs);
        editor()->setProperty("title", QStringLiteral("Countess"));
        // The phone is row 0 because it is the first value on the card, and the callers'
        // replacements leave it there.
        const int phone = 0;
        QMetaObject::invokeMethod(editor(), "setValue", Q_ARG(int, phone), Q_ARG(QString, QStringLiteral("+44 7700 900999")));
        QVERIFY(!call("save"));
        QVERIFY(editor()->property("inConflict").toBool());
        QVERIFY2(editor()->property("lastError").toString().contains(QStringLiteral("ada.vcf")),
                 qPrintable(editor()->property("lastError").toString()));
        // A refusal must not leave a trace on disk; the other program's text is still there in
        // full.
        QCOMPARE(readFile(m_path), theirs);
        // Unsaved still: the user's values stay in the form.
        QVERIFY(editor()->property("modified").toBool());
        QCOMPARE(editor()->property("title").toString(), QStringLiteral("Countess"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
        m_engine = new QQmlEngine(this);
        QmlTestSupport::useBuildModule(m_engine);
        QVERIFY(QDir().mkpath(m_data.filePath(QStringLiteral("sorevanvcard/book"))));
        m_path = m_data.filePath(QStringLiteral("sorevanvcard/book/ada.vcf"));
    }

    void init()
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(adaCard);
        file.close();
        // A new editor for each test starts without a conflict, an unsaved value or anything to
        // undo.
        m_root = QmlTestSupport::create(m_engine,
                                        "import QtQml 2.15\n"
                                        "import org.xol.people 1.0\n"
                                        "QtObject {\n"
                                        "  property PersonsModel persons: PersonsModel {}\n"
                                        "  property ContactEditor editor: ContactEditor {}\n"
                                        "}\n");
        QVERIFY(m_root);
        QTRY_VERIFY_WITH_TIMEOUT(!personUri(QStringLiteral("Ada Lovelace")).isEmpty(), 10000);
    }

    // Destroyed before init writes the next card, so the old editor does not take part in the next
    // test.
    void cleanup() { m_root.reset(); }

    void bothVersionsAsAPersonReadsThem()
    {
        const QByteArray theirs =
            QByteArray(adaCard).replace("EMAIL;TYPE=INTERNET:ada@analytical.example", "EMAIL:countess@lovelace.example");
        refusedSave(theirs);
        const QStringList their = rowsOf(editor()->property("theirVersion"));
        const QStringList mine = rowsOf(editor()->property("myVersion"));
        // A row is starred when the other side has no equal one. The phone differs because of the
        // user's edit and the e-mail because of the other program's; name and note agree and stay
        // plain.
        QCOMPARE(their,
                 QStringList({QStringLiteral("Name: Ada Lovelace"), QStringLiteral("*Phone (Mobile): +44 7700 900123"),
                              QStringLiteral("*E-mail: countess@lovelace.example"), QStringLiteral("Note: Wrote the first program")}));
        // One row more than theirs: the title exists on this side only, so it is starred here and
        // has no counterpart there.
        QCOMPARE(mine,
                 QStringList({QStringLiteral("Name: Ada Lovelace"), QStringLiteral("*Phone (Mobile): +44 7700 900999"),
                              QStringLiteral("*E-mail: ada@analytical.example"), QStringLiteral("*Title: Countess"),
                              QStringLiteral("Note: Wrote the first program")}));
        // No raw card lines anywhere.
        QVERIFY(!(their + mine).join(QLatin1Char('\n')).contains(QStringLiteral("TYPE=")));
    }

    void keepTheirsDropsOnlyTheUnsavedChanges()
    {
        const QByteArray theirs = QByteArray(adaCard).replace("NOTE:Wrote", "NOTE:Also wrote");
        refusedSave(theirs);
        // Returns nothing that is checked, so it is invoked directly and judged by the state it
        // leaves.
        QMetaObject::invokeMethod(editor(), "keepTheirs");
        QVERIFY(!editor()->property("inConflict").toBool());
        QVERIFY(!editor()->property("modified").toBool());
        QCOMPARE(editor()->property("lastError").toString(), QString());
        // Keeping theirs only changes the form. The card already holds the version chosen and is
        // not written again.
        QCOMPARE(readFile(m_path), theirs);
        QCOMPARE(editor()->property("note").toString(), QStringLiteral("Also wrote the first program"));
        // The unsaved title is gone, not carried over into the version that was just read.
        QCOMPARE(editor()->property("title").toString(), QString());
        // The next edit starts from their card, at once: no refusal for a change already seen.
        editor()->setProperty("title", QStringLiteral("Countess"));
        QVERIFY2(call("save"), qPrintable(editor()->property("lastError").toString()));
        // The expected card is theirs with one line put in before the end. As the lists are
        // compared in order, this also fixes where a new title goes.
        QCOMPARE(linesWithout(readFile(m_path), "REV"),
                 linesWithout(QByteArray(theirs).replace("END:VCARD", "TITLE:Countess\r\nEND:VCARD"), "REV"));
    }

    void keepMineWritesTheUnsavedVersionAndUndoes()
    {
        const QByteArray theirs = QByteArray(adaCard).replace("NOTE:Wrote", "NOTE:Also wrote");
        refusedSave(theirs);
        QVERIFY2(call("keepMine"), qPrintable(editor()->property("lastError").toString()));
        QVERIFY(!editor()->property("inConflict").toBool());
        QVERIFY(!editor()->property("modified").toBool());
        // The version the user saw as theirs, with its note: written whole, REV aside.
        const QByteArray mine = QByteArray(adaCard)
                                    .replace("TEL;TYPE=CELL:+44 7700 900123\r\n", "")
                                    .replace("END:VCARD", "TITLE:Countess\r\nTEL;TYPE=cell:+44 7700 900999\r\nEND:VCARD");
        // The note is "Wrote" again, so the other program's change is replaced and not merged. The
        // edited phone leaves its old place and is written after the new title, with its type in
        // lower case; the untouched lines stay where they were.
        QCOMPARE(linesWithout(readFile(m_path), "REV"), linesWithout(mine, "REV"));
        QCOMPARE(editor()->property("title").toString(), QStringLiteral("Countess"));
        // Undo puts their version back (as every write, with REV set anew).
        QVERIFY(editor()->property("canUndoSave").toBool());
        QVERIFY2(call("undoSave"), qPrintable(editor()->property("lastError").toString()));
        // Undo returns to what was on disk just before keepMine wrote, which is the other
        // program's card and not the one the editor first read.
        QCOMPARE(linesWithout(readFile(m_path), "REV"), linesWithout(theirs, "REV"));
    }

    void aThirdChangeWhileChoosingIsNeverOverwritten()
    {
        const QByteArray theirs = QByteArray(adaCard).replace("NOTE:Wrote", "NOTE:Also wrote");
        refusedSave(theirs);
        // Yet another write while the user reads the two versions.
        const QByteArray third = QByteArray(adaCard).replace("NOTE:Wrote", "NOTE:Then wrote");
        // Written after the conflict was recorded, so the version the user is looking at no longer
        // matches the card.
        writeAsAnotherProgram(third);
        // keepMine agrees to replace only the version that was shown. The third one was not, so
        // nothing is written and the conflict stays open.
        QVERIFY(!call("keepMine"));
        QCOMPARE(readFile(m_path), third);
        QVERIFY(editor()->property("inConflict").toBool());
        QVERIFY(editor()->property("lastError").toString().contains(QStringLiteral("ada.vcf")));
        // The choice is offered again against what is there now.
        QVERIFY2(rowsOf(editor()->property("theirVersion")).contains(QStringLiteral("*Note: Then wrote the first program")),
                 qPrintable(rowsOf(editor()->property("theirVersion")).join(QLatin1Char('|'))));
        // The user's own values have to survive the second refusal as well, or the next choice
        // would have nothing to keep.
        QVERIFY(rowsOf(editor()->property("myVersion")).contains(QStringLiteral("*Title: Countess")));
        // Goes through this time, because the card on disk is now the one last shown as theirs.
        QVERIFY2(call("keepMine"), qPrintable(editor()->property("lastError").toString()));
        QVERIFY(readFile(m_path).contains("TITLE:Countess\r\n"));
        // The note of the editor's own version, neither "Also wrote" nor "Then wrote".
        QVERIFY(readFile(m_path).contains("NOTE:Wrote the first program\r\n"));
        QVERIFY(call("undoSave"));
        // The third text comes back, since that is what the successful write replaced.
        QCOMPARE(linesWithout(readFile(m_path), "REV"), linesWithout(third, "REV"));
    }

    void noConflictWhenTheCardIsAsRead()
    {
        editor()->setProperty("personUri", personUri(QStringLiteral("Ada Lovelace")));
        // With no conflict open there is nothing to choose, so the call returns false and must not
        // write the card.
        QVERIFY(!call("keepMine"));
        QVERIFY(!editor()->property("inConflict").toBool());
        QCOMPARE(readFile(m_path), adaCard);
        // A card gone meanwhile offers no version to keep: the error only, the edit kept.
        QVERIFY(QFile::remove(m_path));
        editor()->setProperty("title", QStringLiteral("Countess"));
        QVERIFY(!call("save"));
        // A conflict needs a second version to show. With the file gone there is none, so the save
        // fails with a message and the form keeps what was typed.
        QVERIFY(!editor()->property("inConflict").toBool());
        QVERIFY(!editor()->property("lastError").toString().isEmpty());
        QCOMPARE(editor()->property("title").toString(), QStringLiteral("Countess"));
    }
};

QTEST_MAIN(TestQmlEditorConflict)

#include "tst_qmleditorconflict.moc"
