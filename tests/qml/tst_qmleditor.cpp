// PersonFields and ContactEditor with the real vCard plugin of the build
// tree: a card's every field with its actions, a card edited field by field
// (the rest of its lines untouched), an edit refused when another program
// changed the card, undone, a new contact written, a photo from a file.

#include "qmltestsupport.h"

#include <personsmodel.h>
#include <testsupport.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace Sorevan;

namespace
{
// Eleven properties and the closing line, ended by CRLF. N and FN make up the name and the seven
// lines from TEL to X-SPOUSE make the seven rows that everyFieldWithItsActions expects, in this
// order. The note holds an escaped comma, which must be shown without its backslash but kept with
// it on disk.
const QByteArray adaCard = "BEGIN:VCARD\r\n"
                           "VERSION:3.0\r\n"
                           "N:Lovelace;Ada;;;\r\n"
                           "FN:Ada Lovelace\r\n"
                           "TEL;TYPE=CELL:+44 7700 900123\r\n"
                           "EMAIL;TYPE=INTERNET:ada@analytical.example\r\n"
                           "ADR;TYPE=HOME:;;12 St James's Square;London;;SW1Y 4JH;United Kingdom\r\n"
                           "URL:https://analytical.example/ada\r\n"
                           "BDAY:1815-12-10\r\n"
                           "NOTE:Wrote the first program\\, for the Engine.\r\n"
                           "X-SPOUSE:William King\r\n"
                           "END:VCARD\r\n";

// Opened without text conversion, so the CRLF ends survive for comparisons byte for byte. A file
// that is missing or unreadable gives the same empty array as an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Drops the lines that begin with the given name. Splitting at '\n' leaves the '\r' on each line
// and an empty last piece, so two results are equal only if line ends and line order agree too.
QList<QByteArray> linesWithout(const QByteArray &card, const QByteArray &name)
{
    QList<QByteArray> lines = card.split('\n');
    lines.removeIf([&](const QByteArray &line) {
        return line.startsWith(name);
    });
    return lines;
}
}

// Each test gets a fresh card and fresh QML objects from init, while the engine and the data
// directory are shared by all of them.
class TestQmlEditor : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    // A child of this object, so it is deleted after the members, and m_root never outlives the
    // engine that made it.
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QObject> m_root;
    QString m_path;

    // Persons, fields and editor are all item models, so this one lookup serves them all. Callers
    // that only need properties and methods keep the result as a QObject.
    QAbstractItemModel *model(const char *name) const { return m_root->property(name).value<QAbstractItemModel *>(); }
    QVariant at(const char *name, int row, const char *role) const
    {
        QAbstractItemModel *m = model(name);
        // Looks the role number up by its QML name, so the tests use the same names as a delegate
        // would. A name the model does not have asks for role -1.
        return m->index(row, 0).data(m->roleNames().key(role, -1));
    }
    // Gives the first matching row, or -1 when there is none. Callers look a row up right before
    // using it, since removing a value can move the rows behind it.
    int rowOf(const char *name, const char *role, const QString &value) const
    {
        for (int row = 0; row < model(name)->rowCount(); ++row) {
            if (at(name, row, role).toString() == value) {
                return row;
            }
        }
        return -1;
    }
    // Empty while the person is not listed, which is what init and newContactWithAPhoto poll for.
    QString personUri(const QString &name) const
    {
        QAbstractItemModel *persons = model("persons");
        for (int row = 0; row < persons->rowCount(); ++row) {
            if (persons->index(row, 0).data().toString() == name) {
                return persons->index(row, 0).data(PersonsModel::PersonUriRole).toString();
            }
        }
        return QString();
    }
    // Calls a bool method by name, as QML would. The result starts as false and stays so when Qt
    // finds no method that fits the name and arguments.
    bool call(const char *name, const char *method, QGenericArgument a = QGenericArgument(), QGenericArgument b = QGenericArgument())
    {
        bool ok = false;
        QMetaObject::invokeMethod(m_root->property(name).value<QObject *>(), method, Q_RETURN_ARG(bool, ok), a, b);
        return ok;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // The data directory and the plugin path are both set before the engine and the first
        // model exist, because the card source is looked for once they are used.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
        m_engine = new QQmlEngine(this);
        QmlTestSupport::useBuildModule(m_engine);
        QVERIFY(QDir().mkpath(m_data.filePath(QStringLiteral("sorevanvcard/book"))));
    }

    void init()
    {
        m_path = m_data.filePath(QStringLiteral("sorevanvcard/book/ada.vcf"));
        // The card is written and closed before the QML objects are made, so their first reading
        // finds it whole. Truncating removes whatever the test before left in it.
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(adaCard);
        file.close();
        m_root = QmlTestSupport::create(m_engine,
                                        "import QtQml 2.15\n"
                                        "import org.xol.people 1.0\n"
                                        "QtObject {\n"
                                        "  property PersonsModel persons: PersonsModel {}\n"
                                        "  property PersonFields fields: PersonFields {}\n"
                                        "  property ContactEditor editor: ContactEditor {}\n"
                                        "}\n");
        QVERIFY(m_root);
        // The persons arrive through the event loop, so a test may ask for Ada's URI only after
        // this wait.
        QTRY_VERIFY_WITH_TIMEOUT(!personUri(QStringLiteral("Ada Lovelace")).isEmpty(), 10000);
        // Listing the persons must not have touched the card. The tests compare it byte for byte
        // and need this known start.
        QTRY_COMPARE(readFile(m_path), adaCard);
    }

    // The models and the editor go before the next init rewrites the card, so none of them sees
    // that as a change, and no undo or unsaved value is carried over.
    void cleanup() { m_root.reset(); }

    void everyFieldWithItsActions()
    {
        QObject *fields = model("fields");
        // Setting the person fills the name and the rows at once; the checks below do not wait.
        fields->setProperty("personUri", personUri(QStringLiteral("Ada Lovelace")));
        QCOMPARE(fields->property("name").toString(), QStringLiteral("Ada Lovelace"));
        QStringList rows;
        for (int row = 0; row < model("fields")->rowCount(); ++row) {
            rows << at("fields", row, "section").toString() + QLatin1Char('|') + at("fields", row, "label").toString() + QLatin1Char('|')
                    + at("fields", row, "value").toString();
        }
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.at(0), QStringLiteral("Phone|Mobile|+44 7700 900123"));
        // TYPE=CELL gives the label "Mobile", while TYPE=INTERNET gives none, hence the two bars
        // with nothing between them.
        QCOMPARE(rows.at(1), QStringLiteral("E-mail||ada@analytical.example"));
        QVERIFY2(rows.at(2).startsWith(QStringLiteral("Address|Home|")) && rows.at(2).contains(QStringLiteral("London")),
                 qPrintable(rows.at(2)));
        QCOMPARE(rows.at(3), QStringLiteral("Web site||https://analytical.example/ada"));
        // The date is shown in a readable form, so only its year is checked. The editor, in
        // contrast, gives 1815-12-10 as on the card.
        QVERIFY2(rows.at(4).startsWith(QStringLiteral("Birthday||")) && rows.at(4).contains(QStringLiteral("1815")),
                 qPrintable(rows.at(4)));
        QCOMPARE(rows.at(5), QStringLiteral("Note||Wrote the first program, for the Engine."));
        QCOMPARE(rows.at(6), QStringLiteral("Other|X-SPOUSE|William King"));

        // The plugins' actions stand beside their values.
        QStringList phoneActions;
        for (const QVariant &action : at("fields", 0, "actions").toList()) {
            phoneActions << action.toMap().value(QStringLiteral("text")).toString();
        }
        // The order of the actions is part of what is compared, not only their presence.
        QCOMPARE(phoneActions, (QStringList {QStringLiteral("Call +44 7700 900123"), QStringLiteral("Send a message to +44 7700 900123")}));
        QCOMPARE(at("fields", 1, "actions").toList().size(), 2);
        QCOMPARE(at("fields", 2, "canMap").toBool(), true);
        QCOMPARE(at("fields", 3, "canOpen").toBool(), true);
        QString map;
        // Row 2 is the address. Its spaces become %20, while the apostrophe and the commas stay as
        // they are.
        QMetaObject::invokeMethod(fields, "mapUrl", Q_RETURN_ARG(QString, map), Q_ARG(int, 2));
        QVERIFY2(map.startsWith(QStringLiteral("https://www.openstreetmap.org/search?query=12%20St%20James's%20Square,%20London")),
                 qPrintable(map));
        // Row 0 is a phone number and has no place on a map. The string still holds the address's
        // URL from the call before, so its being empty shows that the call really returned
        // nothing.
        QMetaObject::invokeMethod(fields, "mapUrl", Q_RETURN_ARG(QString, map), Q_ARG(int, 0));
        QVERIFY(map.isEmpty());
    }

    void editKeepsTheRestOfTheCard()
    {
        QObject *editor = model("editor");
        editor->setProperty("personUri", personUri(QStringLiteral("Ada Lovelace")));
        QVERIFY(editor->property("canEdit").toBool());
        QCOMPARE(editor->property("name").toString(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(editor->property("birthday").toString(), QStringLiteral("1815-12-10"));
        const int tel = rowOf("editor", "field", QStringLiteral("TEL"));
        QVERIFY(tel >= 0);
        // The three ways to change a value are used before one save: a value replaced, one removed
        // and one added.
        QMetaObject::invokeMethod(editor, "setValue", Q_ARG(int, tel), Q_ARG(QString, QStringLiteral("+44 7700 900999")));
        QMetaObject::invokeMethod(editor, "removeValue", Q_ARG(int, rowOf("editor", "field", QStringLiteral("EMAIL"))));
        int added = -1;
        // addValue returns the row of the new value. Starting from -1 makes a call that did not
        // happen fail the check below.
        QMetaObject::invokeMethod(editor, "addValue", Q_RETURN_ARG(int, added), Q_ARG(QString, QStringLiteral("EMAIL")),
                                  Q_ARG(QString, QStringLiteral("ada@king.example")),
                                  Q_ARG(QStringList, QStringList {QStringLiteral("home")}));
        QVERIFY(added >= 0);
        editor->setProperty("name", QStringLiteral("Ada King"));
        QVERIFY(editor->property("modified").toBool());
        QVERIFY2(call("editor", "save"), qPrintable(editor->property("lastError").toString()));
        QVERIFY(!editor->property("modified").toBool());

        const QByteArray written = readFile(m_path);
        QVERIFY2(written.contains("FN:Ada King\r\n"), written.constData());
        // Only the display name was set, yet the structured name follows: the last word of "Ada
        // King" becomes the family name and the rest the given name.
        QVERIFY(written.contains("N:King;Ada;;;\r\n"));
        QVERIFY(written.contains("+44 7700 900999"));
        // The old number must be gone, which shows that the line was replaced and not joined by a
        // second one.
        QVERIFY(!written.contains("900123"));
        QVERIFY(!written.contains("ada@analytical.example"));
        QVERIFY(written.contains("ada@king.example"));
        // Untouched fields keep their lines byte for byte.
        for (const QByteArray &line :
             {QByteArray("ADR;TYPE=HOME:;;12 St James's Square;London;;SW1Y 4JH;United Kingdom\r\n"),
              QByteArray("NOTE:Wrote the first program\\, for the Engine.\r\n"), QByteArray("X-SPOUSE:William King\r\n"),
              QByteArray("BDAY:1815-12-10\r\n"), QByteArray("URL:https://analytical.example/ada\r\n")}) {
            // The escaped comma in the note is the telling case: a card taken apart and written
            // anew could easily change such a line.
            QVERIFY2(written.contains(line), line.constData());
        }

        // Undone: the card as it was, but for its revision stamp.
        QVERIFY(editor->property("canUndoSave").toBool());
        // Undoing is a write as well and can set REV, so such lines are left out on both sides.
        // All others must be back in their old order.
        QVERIFY2(call("editor", "undoSave"), qPrintable(editor->property("lastError").toString()));
        QCOMPARE(linesWithout(readFile(m_path), "REV"), linesWithout(adaCard, "REV"));
    }

    void editRefusedWhenTheCardChangedMeanwhile()
    {
        QObject *editor = model("editor");
        editor->setProperty("personUri", personUri(QStringLiteral("Ada Lovelace")));
        // Another program writes the card after the editor read it.
        const QByteArray theirs = QByteArray(adaCard).replace("NOTE:Wrote", "NOTE:Also wrote");
        {
            // The inner block closes the file at its end, so the other program's bytes are on disk
            // before the editor tries to save.
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(theirs);
        }
        editor->setProperty("title", QStringLiteral("Countess"));
        QVERIFY(!call("editor", "save"));
        const QString error = editor->property("lastError").toString();
        QVERIFY2(error.contains(QStringLiteral("ada.vcf")), qPrintable(error));
        // The refused save must leave the other program's card exactly as it was, not merged and
        // not cut short.
        QCOMPARE(readFile(m_path), theirs);
        // Read again, the edit goes through.
        QTRY_VERIFY_WITH_TIMEOUT(
            (QMetaObject::invokeMethod(editor, "reload"), editor->property("note").toString().startsWith(QStringLiteral("Also"))), 10000);
        // Set again because the reload takes the values from the card, which has no title.
        editor->setProperty("title", QStringLiteral("Countess"));
        QVERIFY2(call("editor", "save"), qPrintable(editor->property("lastError").toString()));
        QVERIFY(readFile(m_path).contains("TITLE:Countess\r\n"));
        // Both changes stand side by side: the title from the editor and the note from the other
        // program.
        QVERIFY(readFile(m_path).contains("NOTE:Also wrote"));
    }

    void newContactWithAPhoto()
    {
        QObject *editor = model("editor");
        // No person was set in this test, so the editor starts out with a new contact.
        QVERIFY(editor->property("isNew").toBool());
        QVERIFY(!call("editor", "save"));
        QCOMPARE(editor->property("lastError").toString(), QStringLiteral("A contact needs a name."));

        editor->setProperty("name", QStringLiteral("Nina Newcomer"));
        int row = -1;
        QMetaObject::invokeMethod(editor, "addValue", Q_RETURN_ARG(int, row), Q_ARG(QString, QStringLiteral("TEL")),
                                  Q_ARG(QString, QStringLiteral("+49 170 1234567")),
                                  Q_ARG(QStringList, QStringList {QStringLiteral("cell")}));
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString pictureFile = m_data.filePath(QStringLiteral("nina.png"));
        QVERIFY(picture.save(pictureFile));
        // A picture file that does not exist is refused, and the next call shows that a good one
        // is still accepted afterwards.
        QVERIFY(!call("editor", "setPhoto", Q_ARG(QUrl, QUrl::fromLocalFile(m_data.filePath(QStringLiteral("none.png"))))));
        QVERIFY(call("editor", "setPhoto", Q_ARG(QUrl, QUrl::fromLocalFile(pictureFile))));
        QVERIFY(editor->property("hasPhoto").toBool());
        QVERIFY2(call("editor", "save"), qPrintable(editor->property("lastError").toString()));

        // Written into own/, and found again as a contact (its URI is "vcard:/" and the path).
        QTRY_VERIFY_WITH_TIMEOUT(!editor->property("contactUri").toString().isEmpty(), 10000);
        const QString uri = editor->property("contactUri").toString();
        // New contacts go into own/, apart from the book directory the tests write their card to.
        QVERIFY2(uri.contains(QStringLiteral("/sorevanvcard/own/")), qPrintable(uri));
        const QByteArray card = readFile(uri.mid(7));
        QVERIFY(card.contains("FN:Nina Newcomer\r\n"));
        QVERIFY(card.contains("+49 170 1234567"));
        QVERIFY(card.contains("PHOTO"));
        QTRY_VERIFY_WITH_TIMEOUT(!personUri(QStringLiteral("Nina Newcomer")).isEmpty(), 10000);
        QVERIFY2(editor->property("hasPhoto").toBool(), card.mid(card.indexOf("PHOTO"), 80).constData());
        // A second reader, independent of the editor, must find the photo as well. It is given the
        // contact's URI where a person's is asked for.
        const auto data = QmlTestSupport::create(m_engine, "import org.xol.people 1.0\nPersonData {}");
        data->setProperty("personUri", uri);
        QVERIFY(data->property("hasPhoto").toBool());

        // Undone: the new card goes.
        QVERIFY(call("editor", "undoSave"));
        // There was no card before this save, so undoing it removes the file instead of restoring
        // an older text.
        QVERIFY(!QFile::exists(uri.mid(7)));
    }
};

QTEST_MAIN(TestQmlEditor)
#include "tst_qmleditor.moc"
