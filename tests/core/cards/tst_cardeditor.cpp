// Field edits and details of contacts of the real vCard source: the file
// keeps every line the edit does not change, an edit of a card that another
// process wrote meanwhile is refused, new contacts get a UID, and a merged
// person's values know their contacts.

#include <abstractcardcontact.h>
#include <cardeditor.h>
#include <contactdetails.h>
#include <merging.h>
#include <persondata.h>
#include <personsmodel.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Sorevan;

namespace
{
// An unopenable file gives an empty array, the same result as an empty file, so a missing card
// shows up as a failed comparison or a failed contains() in the tests.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates what was there, and a short write counts as failure. The QFile goes out of
// scope on return, which closes it and hands the buffered bytes to the system.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Numbers written without a country code are read as British ones.
const bool britishLocale = [] {
    // Runs while the namespace's constants are initialised, before main() creates the application,
    // so the locale is in place before Qt or a plugin asks for it. Ada's two cards depend on it:
    // 07911 123456 in one has to match +44 7911 123456 in the other.
    qputenv("LC_ALL", "en_GB.UTF-8");
    return true;
}();

const QByteArray adaCard = "BEGIN:VCARD\r\n"
                           "VERSION:3.0\r\n"
                           "PRODID:-//Some Phone//EN\r\n"
                           "FN:Ada Lovelace\r\n"
                           "N:Lovelace;Ada;;;\r\n"
                           "item1.TEL;type=CELL:+44 7911 123456\r\n"
                           "item1.X-ABLabel:_$!<Mobile>!$_\r\n"
                           "ADR;TYPE=HOME:;;12 St James's Square;London;;SW1Y 4JH;United Kingdom\r\n"
                           "NOTE:A note that its writer folded at a place of its own choosing, not at\r\n"
                           "  seventy-five octets\r\n"
                           "BDAY:--1210\r\n"
                           "X-CUSTOM;X-UNKNOWN=\"a,b\":kept\r\n"
                           "END:VCARD\r\n";

// The same person in the older 2.1 syntax, with bare type parameters, no FN and the number in
// national form. The merge test needs this number to equal Ada's, and the refusal test replaces
// the word Programs.
const QByteArray adaWorkCard = "BEGIN:VCARD\r\n"
                               "VERSION:2.1\r\n"
                               "N:Lovelace;Ada\r\n"
                               "TEL;CELL:07911 123456\r\n"
                               "EMAIL;INTERNET:ada@analytical.example\r\n"
                               "ORG:Analytical Engines Ltd.;Programs\r\n"
                               "END:VCARD\r\n";
}

// The tests share one model and one directory, and Qt Test runs the slots in the order they are
// declared. Later ones build on what earlier ones left: the merge test expects the ORG unit "Their
// change" written by the refusal test, and createdContactHasUid() counts three rows because
// nothing is merged yet.
class CardEditorTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QString m_dir;
    PersonsModel *m_model = nullptr;

    // Looks through the contact rows below each person row rather than the person rows themselves,
    // so a card is still found when its person has several contacts. Gives an invalid index when
    // no card lies at the path.
    QModelIndex rowOf(const QString &contactPath) const
    {
        const QString uri = QStringLiteral("vcard:/") + contactPath;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QModelIndex person = m_model->index(row, 0);
            for (int c = 0; c < m_model->rowCount(person); ++c) {
                const auto contact = m_model->index(c, 0, person).data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
                // The cast gives null for a contact that is not backed by a card, or for an empty
                // pointer; such rows are passed over.
                const auto *card = dynamic_cast<const AbstractCardContact *>(contact.data());
                if (card && card->cardLocation() == contactPath) {
                    return m_model->index(c, 0, person);
                }
            }
        }
        Q_UNUSED(uri)
        return QModelIndex();
    }

    // Asks the model again on each call, so the result is the contact as the model has it now,
    // while a pointer kept from earlier may carry older text. A path without a row gives a null
    // pointer, since an invalid index has no data.
    AbstractContact::Ptr contactOf(const QString &path) const
    {
        return rowOf(path).data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // The environment, the plugin path and both card files have to be in place before the
        // model is constructed, because m_dir lies below this data directory and the model loads
        // from there.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
        m_dir = m_data.path() + QStringLiteral("/sorevanvcard");
        QVERIFY(QDir().mkpath(m_dir));
        QVERIFY(writeFile(m_dir + QStringLiteral("/ada.vcf"), adaCard));
        QVERIFY(writeFile(m_dir + QStringLiteral("/ada-work.vcf"), adaWorkCard));
        m_model = new PersonsModel(this);
        QSignalSpy initialized(m_model, &PersonsModel::modelInitialized);
        // wait() succeeds on a signal that arrives while it runs, so the model has to finish
        // loading from the event loop and not inside its constructor.
        QVERIFY(initialized.wait(10000));
        QCOMPARE(m_model->rowCount(), 2);
    }

    void detailsOfAContact()
    {
        const QModelIndex row = rowOf(m_dir + QStringLiteral("/ada.vcf"));
        QVERIFY(row.isValid());
        const ContactDetails details = m_model->details(row);
        QCOMPARE(details.formattedName(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(details.phoneNumbers().size(), 1);
        QCOMPARE(details.phoneNumbers().first().types(), QStringList {QStringLiteral("cell")});
        // The label stands on a line of its own and is tied to the number by the shared item1
        // prefix; the _$!< and >!$_ around it are dropped.
        QCOMPARE(details.phoneNumbers().first().label(), QStringLiteral("Mobile"));
        // Parts are counted from 0 and empty ones keep their place: two empty parts, the street at
        // 2, the city at 3.
        QCOMPARE(details.addresses().first().parts().value(3), QStringLiteral("London"));
        QCOMPARE(details.addresses().first().value(), QStringLiteral("12 St James's Square, SW1Y 4JH London, United Kingdom"));
        QCOMPARE(details.birthday().value(), QStringLiteral("--1210"));
        QVERIFY(!details.birthday().hasYear());
        QCOMPARE(details.birthday().month(), 12);
        QCOMPARE(details.note(),
                 QStringLiteral("A note that its writer folded at a place of its own choosing, not at seventy-five octets"));
        // The comma inside the quoted parameter must not disturb where the value begins.
        QCOMPARE(details.field(QStringLiteral("X-CUSTOM")).value(), QStringLiteral("kept"));
        // The Part's keys answer as before.
        QCOMPARE(row.data(PersonsModel::PhoneNumberRole).toString(), QStringLiteral("+44 7911 123456"));
    }

    void editKeepsTheRestOfTheFile()
    {
        const QString path = m_dir + QStringLiteral("/ada.vcf");
        const AbstractContact::Ptr contact = contactOf(path);
        QVERIFY(CardEditor::canEdit(contact));
        QString error;
        QVERIFY2(
            CardEditor::editContact(contact, {CardChange::set(QStringLiteral("NOTE"), QStringLiteral("Wrote the first program"))}, &error),
            qPrintable(error));
        const QByteArray written = readFile(path);
        // Splitting at \n leaves the \r on the lines and an empty last element after the final
        // line break.
        QList<QByteArray> lines = written.split('\n');
        // Everything but NOTE stays, byte for byte; REV is added at the end.
        QList<QByteArray> expected = adaCard.split('\n');
        expected[8] = "NOTE:Wrote the first program\r";
        expected.removeAt(9);
        // From the end come the empty element, END:VCARD and then REV. Here 14 elements put REV at
        // 11. It is taken out before the comparison because the original card has no such line.
        const qsizetype revAt = lines.size() - 3;
        QVERIFY2(lines.at(revAt).startsWith("REV:"), lines.at(revAt).constData());
        lines.removeAt(revAt);
        QCOMPARE(lines, expected);

        // A second edit at once starts from the new text, before the watch has told anyone.
        QVERIFY2(CardEditor::editContact(contact, {CardChange::add(QStringLiteral("EMAIL"), QStringLiteral("ada@example.org"))}, &error),
                 qPrintable(error));
        QVERIFY(readFile(path).contains("\r\nEMAIL:ada@example.org\r\n"));
        QVERIFY(readFile(path).contains("NOTE:Wrote the first program\r\n"));
        // The model follows through the directory watch.
        QTRY_COMPARE_WITH_TIMEOUT(m_model->details(rowOf(path)).emails().value(0).value(), QStringLiteral("ada@example.org"), 10000);
    }

    void editOfACardChangedMeanwhileIsRefused()
    {
        const QString path = m_dir + QStringLiteral("/ada-work.vcf");
        const AbstractContact::Ptr contact = contactOf(path);
        QVERIFY(contact);
        // Another program writes the file after this one read it.
        const QByteArray theirs = QByteArray(adaWorkCard).replace("Programs", "Their change");
        QProcess writer;
        // The path is passed as $1, with "sh" filling $0, so the shell does not interpret
        // characters in it.
        writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat > \"$1\""), QStringLiteral("sh"), path});
        QVERIFY(writer.waitForStarted());
        writer.write(theirs);
        // Ends cat's input; without this the process would keep reading and waitForFinished()
        // would time out.
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitCode(), 0);

        QString error;
        // The contact was fetched before the other process wrote, so its text no longer matches
        // the file.
        QVERIFY(!CardEditor::editContact(contact, {CardChange::set(QStringLiteral("TITLE"), QStringLiteral("Countess"))}, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("changed")), qPrintable(error));
        QCOMPARE(readFile(path), theirs);
        // Once the source has read their version, the edit goes through on top of it.
        QTRY_VERIFY_WITH_TIMEOUT(CardEditor::cardText(contactOf(path)) == theirs, 10000);
        QVERIFY2(CardEditor::editContact(contactOf(path), {CardChange::set(QStringLiteral("TITLE"), QStringLiteral("Countess"))}, &error),
                 qPrintable(error));
        QVERIFY(readFile(path).contains("ORG:Analytical Engines Ltd.;Their change\r\n"));
        QVERIFY(readFile(path).contains("TITLE:Countess\r\n"));
        QVERIFY(readFile(path).startsWith("BEGIN:VCARD\r\nVERSION:2.1\r\n"));
    }

    // The first change could be made on its own, but the second removes a number the card does not
    // have. One failing change fails the whole list, and the file keeps its bytes.
    void failedChangeWritesNothing()
    {
        const QString path = m_dir + QStringLiteral("/ada-work.vcf");
        // Waits until the source has caught up with the previous test's edit, so that the refusal
        // below comes from the TEL change and not from an outdated text.
        QTRY_VERIFY_WITH_TIMEOUT(CardEditor::cardText(contactOf(path)) == readFile(path), 10000);
        const QByteArray before = readFile(path);
        QString error;
        QVERIFY(!CardEditor::editContact(contactOf(path),
                                         {CardChange::set(QStringLiteral("TITLE"), QStringLiteral("x")),
                                          CardChange::remove(QStringLiteral("TEL"), QStringLiteral("+1 555 0000"))},
                                         &error));
        QVERIFY2(error.contains(path) && error.contains(QLatin1String("TEL")), qPrintable(error));
        QCOMPARE(readFile(path), before);
    }

    void createdContactHasUid()
    {
        QByteArray card;
        QString error;
        QVERIFY2(CardEditor::createContact(
                     {CardChange::set(QStringLiteral("N"), QStringLiteral("Babbage;Charles;;;")),
                      CardChange::add(QStringLiteral("TEL"), QStringLiteral("+44 20 7946 0001"), {QStringLiteral("WORK")})},
                     &card, &error),
                 qPrintable(error));
        QVERIFY(card.contains("\r\nUID:urn:uuid:"));
        // FN was not passed in; it is built from N, so "Babbage;Charles;;;" gives "Charles
        // Babbage".
        QVERIFY(card.contains("\r\nFN:Charles Babbage\r\n"));
        QVERIFY(card.contains("\r\nTEL;TYPE=WORK:+44 20 7946 0001\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(m_model->rowCount(), 3, 10000);
        QVERIFY(!CardEditor::createContact({CardChange::remove(QStringLiteral("TEL"))}, nullptr, &error));
    }

    void mergedPersonValuesKnowTheirContacts()
    {
        const QString a = QStringLiteral("vcard:/") + m_dir + QStringLiteral("/ada.vcf");
        const QString b = QStringLiteral("vcard:/") + m_dir + QStringLiteral("/ada-work.vcf");
        const QString person = mergeContacts({a, b});
        QVERIFY(!person.isEmpty());
        PersonData data(person);
        QCOMPARE(data.contactUris().size(), 2);
        const ContactDetails details = data.details();
        // One number written two ways is one value of both contacts.
        const QList<ContactField> phones = details.phoneNumbers();
        QCOMPARE(phones.size(), 1);
        QCOMPARE(phones.first().contactUris().size(), 2);
        QCOMPARE(details.organization(), (QStringList {QStringLiteral("Analytical Engines Ltd."), QStringLiteral("Their change")}));
        // The merged field names the contact it came from: Ada's home card has no ORG and her work
        // card no ADR.
        QCOMPARE(details.field(QStringLiteral("ORG")).contactUris(), QStringList {b});
        QCOMPARE(details.field(QStringLiteral("ADR")).contactUris(), QStringList {a});
        // A split previewed: each contact's own fields.
        QCOMPARE(data.contactDetails(b).addresses().size(), 0);
        QCOMPARE(data.contactDetails(a).addresses().size(), 1);
        // Edits through the person, as QML makes them: one contact's card.
        QCOMPARE(data.setContactField(b, QStringLiteral("TITLE"), QStringLiteral("Analyst")), QString());
        QTRY_COMPARE_WITH_TIMEOUT(data.contactDetails(b).title(), QStringLiteral("Analyst"), 10000);
        // The person's edit methods return an error text, empty on success. Refused here are
        // removing a field the card lacks, editing a contact outside this person, and adding
        // BEGIN, which belongs to the card's frame.
        QVERIFY(!data.removeContactField(b, QStringLiteral("URL")).isEmpty());
        QVERIFY(data.setContactField(QStringLiteral("vcard:/elsewhere.vcf"), QStringLiteral("TITLE"), QStringLiteral("x"))
                    .contains(QLatin1String("no contact")));
        QVERIFY(!data.addContactField(a, QStringLiteral("BEGIN"), QStringLiteral("x")).isEmpty());
        // Through the meta-object, as QML reads it.
        const auto viaProperty = data.property("details").value<ContactDetails>();
        QCOMPARE(viaProperty.phoneNumbers().size(), 1);
        const QMetaObject &meta = ContactDetails::staticMetaObject;
        // The gadget property hands the numbers out as a list of variants, which is why each
        // element is unpacked to a ContactField before its own properties are read.
        const QVariantList list = meta.property(meta.indexOfProperty("phoneNumbers")).readOnGadget(&viaProperty).toList();
        QCOMPARE(list.size(), 1);
        const auto phone = list.first().value<ContactField>();
        // Both cards mark the number as CELL, and the merged value lists the type once, in lower
        // case.
        QCOMPARE(ContactField::staticMetaObject.property(ContactField::staticMetaObject.indexOfProperty("types"))
                     .readOnGadget(&phone)
                     .toStringList(),
                 QStringList {QStringLiteral("cell")});
    }
};

QTEST_MAIN(CardEditorTest)
#include "tst_cardeditor.moc"
