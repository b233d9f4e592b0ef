/*
 * Tests an editor that changes single lines of a vCard and leaves the rest of its text alone,
 * using the converter that reads whole cards into records as the second opinion. The edit tests
 * follow one path: parse the text, change fields, stamp REV with a fixed time, convert the version
 * where needed, then compare the written text and often read it back. The corpus tests run the
 * same classes over real files, whose directories come from two macros the build must define. A
 * document holds one card plus the text after it, so files with several cards are walked through
 * the remainder.
 */
#include "addressee.h"
#include "vcardconverter.h"
#include "vcarddate.h"
#include "vcarddocument.h"
#include "vcardproperty.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

using namespace VyContacts;

namespace
{

// Cards in the tables are written with '|' for line ends, so that a row shows its layout.
QByteArray crlf(const char *text)
{
    // A '|' cannot stand for itself in a card written this way. A folded line shows as "| ", the
    // line end followed by the space that marks a continuation: "two lin| es" reads back as "two
    // lines".
    return QByteArray(text).replace('|', "\r\n");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that can't be opened looks like an empty one. corpus() fails on the empty text, so a
    // missing file does not pass unnoticed there.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The properties that the lines give, in order, photos left out (the
// record holds its first photo apart), and lines that give none (an empty
// name, which the record leaves out too).
VCardProperty::List lineProperties(const VCardDocument &doc)
{
    VCardProperty::List out;
    for (int i = 0; i < doc.count(); ++i) {
        // The index runs over the lines of the document, while the result holds fewer entries when
        // lines are skipped, so positions in the two do not correspond.
        const VCardProperty p = doc.property(i);
        if (!p.isNull() && p.name() != "PHOTO")
            out.append(p);
    }
    return out;
}

VCardProperty::List withoutPhotos(VCardProperty::List list)
{
    // The list is taken by value, so the removal works on a copy and the record it came from keeps
    // its photos.
    list.removeIf([](const VCardProperty &p) {
        return p.name() == "PHOTO";
    });
    return list;
}

// The time is in UTC and fixed so that the tables can spell out the result: it is written as
// REV:20270103T100000Z. Changing it means changing the expected texts too.
const QDateTime fixedNow = QDateTime(QDate(2027, 1, 3), QTime(10, 0, 0), Qt::UTC);

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row.
class VCardDocumentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void corpus_data();
    void corpus();
    void dates_data();
    void dates();
    void edits_data();
    void edits();
    void editKeepsOtherLinesAndUpdatesRev();
    void twoOneConvertsOnlyWhenNeeded();
    void createGivesUidAndRev();
    void lineEndsOfTheCardKept();
    void fourZeroWrittenAsThreeZero();
};

// Makes one row per file, named directory/file, so that a failure tells which card broke and equal
// file names in the two directories stay apart.
void VCardDocumentTest::corpus_data()
{
    QTest::addColumn<QString>("path");
    // Cards after the exports of phones, webmail and desktop programs, and the reader's own test cards.
    for (const char *dir : {SOREVAN_CARD_CORPUS, SOREVAN_FUZZ_CORPUS}) {
        const QDir d(QString::fromUtf8(dir));
        const QStringList files = d.entryList(QDir::Files, QDir::Name);
        // An empty directory or a wrong path fails here. Without this check the table would simply
        // have no rows from it.
        QVERIFY(!files.isEmpty());
        for (const QString &name : files)
            QTest::newRow(qPrintable(d.dirName() + QLatin1Char('/') + name)) << d.absoluteFilePath(name);
    }
}

// Walks the cards of one file in step with the reader's list: k counts cards, and rest shrinks to
// the text behind the card just handled. Each card is compared as read, after a full rewrite by
// the converter, and after a line-by-line rewrite by the document.
void VCardDocumentTest::corpus()
{
    QFETCH(QString, path);
    const QByteArray text = readFile(path);
    QVERIFY(!text.isEmpty());
    // UTF-16 text is edited as UTF-8, so only the cards of byte-wise text come back as they were.
    const bool utf16 = text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF");
    const Addressee::List cards = VCardConverter().parseVCards(text);
    QByteArray rest = text;
    QByteArray rebuilt;
    int k = 0;
    QByteArray consumed;
    for (;;) {
        // The walk ends when no further card is found in the rest, which is also how trailing text
        // or an exhausted file stops it.
        const VCardDocument doc = VCardDocument::fromText(rest);
        if (doc.isNull())
            break;
        // Must come before cards.at(k) below, which needs an index within the list.
        QVERIFY2(k < cards.size(), "the document finds more cards than the reader");
        // toText() gives the card together with everything after it, so it is compared with the
        // whole rest and not with one card's share.
        if (!utf16) {
            // Unchanged, a card's text is what was read, byte for byte.
            QCOMPARE(doc.toText(), rest);
        }
        // Every line gives the property the reader gives for it, in order.
        const Addressee &card = cards.at(k);
        QCOMPARE(lineProperties(doc), withoutPhotos(card.properties()));
        // The record keeps its first photo outside the property list. A card with two PHOTO lines
        // thus has one in properties("PHOTO") and one in photo(), 1 + 1 = 2; a card without any
        // gives 0 + 0.
        QCOMPARE(doc.indexesOf("PHOTO").size(), card.properties("PHOTO").size() + (card.photo().isEmpty() ? 0 : 1));
        // The record written in the card's own version reads back the same.
        const QByteArray written = VCardConverter().createVCard(card, doc.version());
        const Addressee again = VCardConverter().parseVCard(written);
        QCOMPARE(again.properties(), card.properties());
        QCOMPARE(again.photo(), card.photo());
        // Each line of the card, written anew alone, reads back the same property.
        VCardDocument rewritten = doc;
        // Replacing a line with its own property must not change the number of lines, since the
        // loop goes by index. Lines without a property are left as they are, having nothing to
        // write back.
        for (int i = 0; i < rewritten.count(); ++i) {
            const VCardProperty p = rewritten.property(i);
            if (!p.isNull())
                rewritten.replaceProperty(i, p);
        }
        QCOMPARE(lineProperties(rewritten), withoutPhotos(card.properties()));
        // lineProperties() leaves photos out, so the photo needs its own comparison.
        QCOMPARE(rewritten.addressee().photo(), card.photo());
        rest = doc.remainder();
        ++k;
    }
    // The check inside the loop catches a document that finds too many cards; this one catches too
    // few.
    QCOMPARE(k, cards.size());
}

// A part that the text does not give is 0, and the date is valid only when year, month and day
// form a real day. "1985-02-29" keeps its parts 1985, 2 and 29 but has no date, while "1985-13-01"
// loses all three parts because 13 is no month.
void VCardDocumentTest::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("date");
    QTest::newRow("extended") << "1985-04-12" << 1985 << 4 << 12 << QDate(1985, 4, 12);
    QTest::newRow("basic") << "19850412" << 1985 << 4 << 12 << QDate(1985, 4, 12);
    QTest::newRow("with time") << "19850412T101500Z" << 1985 << 4 << 12 << QDate(1985, 4, 12);
    QTest::newRow("no year") << "--0412" << 0 << 4 << 12 << QDate();
    QTest::newRow("no year, extended") << "--04-12" << 0 << 4 << 12 << QDate();
    QTest::newRow("year and month") << "1985-04" << 1985 << 4 << 0 << QDate();
    QTest::newRow("year") << "1985" << 1985 << 0 << 0 << QDate();
    QTest::newRow("day") << "---12" << 0 << 0 << 12 << QDate();
    QTest::newRow("text") << "circa 1800" << 0 << 0 << 0 << QDate();
    QTest::newRow("month out of range") << "1985-13-01" << 0 << 0 << 0 << QDate();
    QTest::newRow("29 February of no leap year") << "1985-02-29" << 1985 << 2 << 29 << QDate();
}

void VCardDocumentTest::dates()
{
    QFETCH(QString, text);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QDate, date);
    const VCardDate d(text);
    // The text is kept as given even where no date can be read from it, as with "circa 1800".
    QCOMPARE(d.text(), text);
    QCOMPARE(d.year(), year);
    QCOMPARE(d.month(), month);
    QCOMPARE(d.day(), day);
    QCOMPARE(d.date(), date);
    // One known part is enough to count as a date: "---12" does, with only its day.
    QCOMPARE(d.isDate(), year || month || day);
    // The next occurrence needs a month and a day but no year, so "--0412" is tested too. The row
    // for 29 February also gets here although its date() is null, so a valid day must come out for
    // it as well. The starting day itself is allowed.
    if (month && day) {
        const QDate next = d.nextOccurrence(QDate(2027, 5, 1));
        QVERIFY(next.isValid());
        QVERIFY(next >= QDate(2027, 5, 1));
    }
}

// Each row names a card, one edit, and the complete text expected afterwards, so a change to a
// line the edit should not touch fails as well. The REV line in the expected texts comes from
// fixedNow.
void VCardDocumentTest::edits_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("op"); // set, add or remove
    QTest::addColumn<QString>("field"); // NAME or NAME;TYPE=A,B
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    // Has what the rows need to tell apart: two TEL lines with different types, a folded NOTE, and
    // a REV that must be replaced where it stands.
    const QByteArray v30 = crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Smith|N:Smith;Ann;;;|TEL;TYPE=CELL:+49 170 1234567|"
                                "TEL;TYPE=HOME:030 123|EMAIL:ann@example.org|NOTE:A note folded over two lin|"
                                " es by its writer|REV:20200101T000000Z|END:VCARD|");
    const QByteArray rev = "REV:20270103T100000Z\r\n";
    QTest::newRow("set replaces the value in place")
        << v30 << "set"
        << "FN"
        << "Ann Jones"
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Jones|N:Smith;Ann;;;|TEL;TYPE=CELL:+49 170 1234567|TEL;TYPE=HOME:030 123|"
                "EMAIL:ann@example.org|NOTE:A note folded over two lin| es by its writer|REV:20270103T100000Z|END:VCARD|");
    // Types are matched without regard to case, so "cell" finds TYPE=CELL. The new line carries
    // the caller's spelling, and the HOME number stays.
    QTest::newRow("set with a type replaces only those values")
        << v30 << "set"
        << "TEL;TYPE=cell"
        << "+49 160 5551234"
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Smith|N:Smith;Ann;;;|TEL;TYPE=cell:+49 160 5551234|TEL;TYPE=HOME:030 123|"
                "EMAIL:ann@example.org|NOTE:A note folded over two lin| es by its writer|REV:20270103T100000Z|END:VCARD|");
    // The semicolons separate the parts of the name and are not escaped. FN is not derived from N:
    // it still says Ann Smith.
    QTest::newRow("set of a structured value")
        << v30 << "set"
        << "N"
        << "Jones;Ann;Marie;;"
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Smith|N:Jones;Ann;Marie;;|TEL;TYPE=CELL:+49 170 1234567|TEL;TYPE=HOME:030 123|"
                "EMAIL:ann@example.org|NOTE:A note folded over two lin| es by its writer|REV:20270103T100000Z|END:VCARD|");
    // The new line follows the last TEL, not the end of the card, and the list WORK,VOICE becomes
    // one TYPE parameter for each type.
    QTest::newRow("add after the same field, with types")
        << v30 << "add"
        << "TEL;TYPE=WORK,VOICE"
        << "+49 89 1234"
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Smith|N:Smith;Ann;;;|TEL;TYPE=CELL:+49 170 1234567|TEL;TYPE=HOME:030 123|"
                "TEL;TYPE=WORK;TYPE=VOICE:+49 89 1234|EMAIL:ann@example.org|NOTE:A note folded over two lin| es by its writer|"
                "REV:20270103T100000Z|END:VCARD|");
    // Semicolons divide the address into parts, while the comma inside "Hauptstraße 5, Hof" is
    // text and gets a backslash.
    QTest::newRow("add a new field before REV, escaped")
        << v30 << "add"
        << "ADR;TYPE=HOME"
        << ";;Hauptstraße 5, Hof;Berlin;;10115;Deutschland"
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Smith|N:Smith;Ann;;;|TEL;TYPE=CELL:+49 170 1234567|TEL;TYPE=HOME:030 123|"
                "EMAIL:ann@example.org|NOTE:A note folded over two lin| es by its writer|"
                "ADR;TYPE=HOME:;;Hauptstraße 5\\, Hof;Berlin;;10115;Deutschland|REV:20270103T100000Z|END:VCARD|");
    // Both spellings come down to the digits 491701234567. The other TEL has different digits and
    // stays, although no type was given to narrow the choice.
    QTest::newRow("remove one number, compared by digits")
        << v30 << "remove"
        << "TEL"
        << "+49 (170) 123-4567"
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Smith|N:Smith;Ann;;;|TEL;TYPE=HOME:030 123|EMAIL:ann@example.org|"
                "NOTE:A note folded over two lin| es by its writer|REV:20270103T100000Z|END:VCARD|");
    // An empty value matches whatever the line holds, so the type alone decides which TEL goes.
    QTest::newRow("remove a field with a type")
        << v30 << "remove"
        << "TEL;TYPE=HOME" << QString()
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Smith|N:Smith;Ann;;;|TEL;TYPE=CELL:+49 170 1234567|EMAIL:ann@example.org|"
                "NOTE:A note folded over two lin| es by its writer|REV:20270103T100000Z|END:VCARD|");
    QTest::newRow("remove an e-mail address in another case")
        << v30 << "remove"
        << "EMAIL"
        << "ANN@Example.ORG"
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Smith|N:Smith;Ann;;;|TEL;TYPE=CELL:+49 170 1234567|TEL;TYPE=HOME:030 123|"
                "NOTE:A note folded over two lin| es by its writer|REV:20270103T100000Z|END:VCARD|");
    // "NOTE:" and 70 letters fill the 75 characters of the first line; the other 30 follow after a
    // line end and a space. Both lines of the old folded note are replaced.
    QTest::newRow("a long value is folded")
        << v30 << "set"
        << "NOTE" << QString(QLatin1String("x")).repeated(100)
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Smith|N:Smith;Ann;;;|TEL;TYPE=CELL:+49 170 1234567|TEL;TYPE=HOME:030 123|"
                "EMAIL:ann@example.org|NOTE:"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx| "
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx|REV:20270103T100000Z|END:VCARD|");

    // The '=' at the end of the FN line is a quoted-printable soft break: "ller" on the next line
    // belongs to the value, without a leading space. The card has no REV, so the stamp adds one
    // before END.
    const QByteArray v21 = crlf("BEGIN:VCARD|VERSION:2.1|N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;|"
                                "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BC=|ller|TEL;CELL:0170 1234567|END:VCARD|");
    // The name and parameters take 43 characters, the value up to "d" takes 32, and the closing
    // '=' makes 76, the longest line quoted-printable allows.
    QTest::newRow("2.1: a quoted-printable value changed")
        << v21 << "set"
        << "FN"
        << "Jürgen Müller-Lüdenscheidt"
        << crlf("BEGIN:VCARD|VERSION:2.1|N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;|"
                "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller-L=C3=BCd=|enscheidt|TEL;CELL:0170 1234567|"
                "REV:20270103T100000Z|END:VCARD|");
    QTest::newRow("2.1: a type written the 2.1 way")
        << v21 << "add"
        << "TEL;TYPE=HOME"
        << "030 999"
        << crlf("BEGIN:VCARD|VERSION:2.1|N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;|"
                "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BC=|ller|TEL;CELL:0170 1234567|TEL;HOME:030 999|"
                "REV:20270103T100000Z|END:VCARD|");
    // The line after the soft break has to go too, or "ller" would be left behind as a broken
    // line.
    QTest::newRow("2.1: a quoted-printable line removed")
        << v21 << "remove"
        << "FN" << QString()
        << crlf("BEGIN:VCARD|VERSION:2.1|N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;|TEL;CELL:0170 1234567|"
                "REV:20270103T100000Z|END:VCARD|");
    // The whole card changes, not just the new line: quoted-printable values become plain UTF-8
    // and the bare CELL becomes TYPE=CELL.
    QTest::newRow("2.1: a field 2.1 lacks converts the card to 3.0")
        << v21 << "add"
        << "NICKNAME"
        << "Jogi"
        << crlf("BEGIN:VCARD|VERSION:3.0|N:Müller;Jürgen;;;|FN:Jürgen Müller|TEL;TYPE=CELL:0170 1234567|NICKNAME:Jogi|"
                "REV:20270103T100000Z|END:VCARD|");

    // The "\\n" is a backslash and an n in the card, not a line end. UID stands last, and the rows
    // below show new fields going in before it while REV goes after it.
    const QByteArray v40 = crlf("BEGIN:VCARD|VERSION:4.0|FN:Zoë|TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+81-90-1234-5678|"
                                "ADR;LABEL=\"Storgata 1\\nOslo\":;;Storgata 1;Oslo;;;|UID:urn:uuid:1|END:VCARD|");
    // The value is given as a bare number, and the tel: prefix is put back because the line is a
    // URI. With no types given, TYPE and PREF of the old line survive.
    QTest::newRow("4.0: a tel: URI stays one, its parameters kept")
        << v40 << "set"
        << "TEL"
        << "+81-90-0000-0000"
        << crlf("BEGIN:VCARD|VERSION:4.0|FN:Zoë|TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+81-90-0000-0000|"
                "ADR;LABEL=\"Storgata 1\\nOslo\":;;Storgata 1;Oslo;;;|UID:urn:uuid:1|REV:20270103T100000Z|END:VCARD|");
    QTest::newRow("4.0: a new field stays 4.0, pref as PREF=1")
        << v40 << "add"
        << "EMAIL;TYPE=pref"
        << "zoe@example.no"
        << crlf("BEGIN:VCARD|VERSION:4.0|FN:Zoë|TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+81-90-1234-5678|"
                "ADR;LABEL=\"Storgata 1\\nOslo\":;;Storgata 1;Oslo;;;|EMAIL;PREF=1:zoe@example.no|UID:urn:uuid:1|"
                "REV:20270103T100000Z|END:VCARD|");
    // The comma separates two categories here, so it is not escaped, and the space after it is
    // dropped.
    QTest::newRow("categories as a list")
        << v40 << "add"
        << "CATEGORIES"
        << "work, friends"
        << crlf("BEGIN:VCARD|VERSION:4.0|FN:Zoë|TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+81-90-1234-5678|"
                "ADR;LABEL=\"Storgata 1\\nOslo\":;;Storgata 1;Oslo;;;|CATEGORIES:work,friends|UID:urn:uuid:1|"
                "REV:20270103T100000Z|END:VCARD|");
    QTest::newRow("a URI's ';' and ',' stay as they are")
        << v30 << "add"
        << "URL"
        << "https://example.org/a;b,c"
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:Ann Smith|N:Smith;Ann;;;|TEL;TYPE=CELL:+49 170 1234567|TEL;TYPE=HOME:030 123|"
                "EMAIL:ann@example.org|NOTE:A note folded over two lin| es by its writer|URL:https://example.org/a;b,c|"
                "REV:20270103T100000Z|END:VCARD|");
    // The card has no photo, so this also shows that set adds a field that is missing.
    QTest::newRow("a photo given as a data: URI stays one")
        << v40 << "set"
        << "PHOTO"
        << "data:image/png;base64,iVBORw0KGgo="
        << crlf("BEGIN:VCARD|VERSION:4.0|FN:Zoë|TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+81-90-1234-5678|"
                "ADR;LABEL=\"Storgata 1\\nOslo\":;;Storgata 1;Oslo;;;|PHOTO;VALUE=uri:data:image/png;base64,iVBORw0KGgo=|"
                "UID:urn:uuid:1|REV:20270103T100000Z|END:VCARD|");
    Q_UNUSED(rev);
}

// Runs one row: split the field into name and types, apply the edit, stamp and convert, compare
// the text, then read it back with the converter.
void VCardDocumentTest::edits()
{
    QFETCH(QByteArray, card);
    QFETCH(QString, op);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    VCardDocument doc = VCardDocument::fromText(card);
    QVERIFY(!doc.isNull());
    // "TEL;TYPE=WORK,VOICE" gives the name TEL and the types WORK and VOICE. Parts that do not
    // start with TYPE= are ignored.
    QStringList parts = field.split(QLatin1Char(';'));
    const QByteArray name = parts.takeFirst().toUtf8();
    QStringList types;
    for (const QString &p : parts) {
        if (p.startsWith(QLatin1String("TYPE="), Qt::CaseInsensitive))
            types += p.mid(5).split(QLatin1Char(','));
    }
    if (op == QLatin1String("set"))
        doc.setField(name, types, {value});
    else if (op == QLatin1String("add"))
        doc.addValue(name, types, value);
    else
        QVERIFY(doc.removeValues(name, types, value) > 0);
    doc.touchRevision(fixedNow);
    // Belongs after the last edit, since a later one could again add a field that the card's
    // version lacks.
    doc.convertWhereNeeded();
    // Line by line, so that a failure shows the line.
    const QList<QByteArray> got = doc.toText().split('\n');
    const QList<QByteArray> want = expected.split('\n');
    // The shorter length bounds the loop; the size comparison after it catches missing or extra
    // lines. Splitting at '\n' leaves the '\r' on each line, so a wrong line end shows up too.
    for (qsizetype i = 0; i < qMin(got.size(), want.size()); ++i)
        QCOMPARE(got.at(i), want.at(i));
    QCOMPARE(got.size(), want.size());
    // And what was written reads as what was asked for.
    const Addressee read = VCardConverter().parseVCard(doc.toText());
    // A removed value, or an empty one, leaves nothing to look for.
    if (op != QLatin1String("remove") && !value.isEmpty()) {
        // Built without types, because only the parts and the text are compared. The looser match
        // on the end of the text also accepts a longer form, such as a number behind tel:. For a
        // photo, the base64 after the first comma of the data: URI is decoded and compared with
        // the bytes read.
        const VCardProperty wanted = VCardDocument::makeProperty(name, QStringList(), value);
        bool found = false;
        for (const VCardProperty &p : read.properties(name))
            found = found || p.components() == wanted.components() || p.text().endsWith(wanted.text());
        // The reader keeps the first photo apart from the other properties.
        if (name == "PHOTO")
            found =
                read.photo().isIntern() && read.photo().rawData() == QByteArray::fromBase64(value.section(QLatin1Char(','), 1).toLatin1());
        QVERIFY2(found, qPrintable(field));
    }
}

void VCardDocumentTest::editKeepsOtherLinesAndUpdatesRev()
{
    // Every card of the corpus: one field changed, every other line byte for byte in its place.
    const QDir d(QString::fromUtf8(SOREVAN_CARD_CORPUS));
    for (const QString &name : d.entryList(QDir::Files)) {
        const QByteArray text = readFile(d.absoluteFilePath(name));
        VCardDocument doc = VCardDocument::fromText(text);
        QVERIFY(!doc.isNull());
        // Taken before the first edit; the comparisons below need the old lines, count and
        // remainder.
        const VCardDocument before = doc;
        doc.setField("TITLE", {}, QStringList {QStringLiteral("Chief Tester")});
        doc.touchRevision(fixedNow);
        doc.convertWhereNeeded();
        // TITLE and REV exist in all the versions, so this edit gives no reason to convert.
        QCOMPARE(doc.version(), before.version());
        int unchanged = 0;
        for (int i = 0; i < doc.count(); ++i) {
            if (doc.isChanged(i)) {
                QVERIFY2(doc.name(i) == "TITLE" || doc.name(i) == "REV", doc.name(i).constData());
                continue;
            }
            ++unchanged;
            // An unchanged line is one of the old lines, and they keep their order.
            bool found = false;
            for (int j = 0; j < before.count() && !found; ++j)
                found = before.lineText(j) == doc.lineText(i);
            QVERIFY2(found, doc.lineText(i).constData());
        }
        // The loop sees only lines that are still there, so the count has to show that none was
        // lost. With 10 lines, one TITLE and one REV, 8 must be unchanged; with neither of the
        // two, all 10.
        const int replaced = int(before.indexesOf("TITLE").size()) + int(before.indexesOf("REV").size());
        QCOMPARE(unchanged, before.count() - replaced);
        QCOMPARE(doc.addressee().property("TITLE").text(), QStringLiteral("Chief Tester"));
        QCOMPARE(doc.addressee().property("REV").text(), QStringLiteral("20270103T100000Z"));
        QCOMPARE(doc.remainder(), before.remainder());
    }
}

// Adds first a field that 2.1 has and then one it lacks, with a conversion call after each, to
// show that only the second changes the version.
void VCardDocumentTest::twoOneConvertsOnlyWhenNeeded()
{
    const QByteArray text = readFile(QString::fromUtf8(SOREVAN_CARD_CORPUS) + QLatin1String("/android-2.1.vcf"));
    VCardDocument doc = VCardDocument::fromText(text);
    QCOMPARE(doc.version(), VCardConverter::v2_1);
    const Addressee before = doc.addressee();
    // EMAIL exists in 2.1, and the ü can be written there in an encoding, so neither the field nor
    // its value calls for 3.0.
    doc.addValue("EMAIL", {QStringLiteral("WORK")}, QStringLiteral("jürgen@firma.example"));
    doc.convertWhereNeeded();
    QCOMPARE(doc.version(), VCardConverter::v2_1);
    doc.addValue("CATEGORIES", {}, QStringLiteral("family"));
    doc.convertWhereNeeded();
    QCOMPARE(doc.version(), VCardConverter::v3_0);
    const QByteArray converted = doc.toText();
    QVERIFY(converted.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    // Converted properly: no 2.1 encodings or bare types left, every value and the photo kept.
    const VCardDocument head = VCardDocument::fromText(converted);
    // This document was read from the written text and covers its first card only, so lines of the
    // card behind it cannot trip the checks.
    for (int i = 0; i < head.count(); ++i) {
        QVERIFY2(!head.lineText(i).contains("QUOTED-PRINTABLE"), head.lineText(i).constData());
        QVERIFY2(!head.lineText(i).startsWith("TEL;CELL"), head.lineText(i).constData());
    }
    const Addressee after = VCardConverter().parseVCard(converted);
    QCOMPARE(after.realName(), before.realName());
    QCOMPARE(after.photo(), before.photo());
    QCOMPARE(after.property("ADR").components(), before.property("ADR").components());
    QCOMPARE(after.property("CATEGORIES").listValues(), QStringList {QStringLiteral("family")});
    // The second card of the file is left as it was.
    QCOMPARE(doc.remainder(), VCardDocument::fromText(text).remainder());
    // The written text still ends with the bytes of the second card: conversion stops at the end
    // of the card being edited.
    QVERIFY(converted.endsWith(VCardDocument::fromText(text).remainder()));
}

// Starts from properties instead of text. No FN is given, so the real name has to come from N,
// where the family name stands first.
void VCardDocumentTest::createGivesUidAndRev()
{
    VCardProperty::List props;
    props << VCardDocument::makeProperty("N", {}, QStringLiteral("Lovelace;Ada;;;"));
    props << VCardDocument::makeProperty("TEL", {QStringLiteral("CELL")}, QStringLiteral("+44 20 7946 0000"));
    const VCardDocument doc = VCardDocument::create(props, VCardConverter::v3_0, fixedNow);
    const Addressee a = VCardConverter().parseVCard(doc.toText());
    QCOMPARE(a.realName(), QStringLiteral("Ada Lovelace"));
    QVERIFY(a.uid().startsWith(QLatin1String("urn:uuid:")));
    QCOMPARE(a.property("REV").text(), QStringLiteral("20270103T100000Z"));
    QCOMPARE(a.phoneNumbers().value(0).number(), QStringLiteral("+44 20 7946 0000"));
    // The same properties and the same time must still give another UID, so it cannot be derived
    // from either.
    const VCardDocument other = VCardDocument::create(props, VCardConverter::v3_0, fixedNow);
    QVERIFY(VCardConverter().parseVCard(other.toText()).uid() != a.uid());
}

// The card ends its lines with a bare '\n', and the added line must do the same, or the file would
// mix two kinds of line end.
void VCardDocumentTest::lineEndsOfTheCardKept()
{
    const QByteArray text("BEGIN:VCARD\nVERSION:3.0\nFN:Kim\nEND:VCARD\n");
    VCardDocument doc = VCardDocument::fromText(text);
    doc.addValue("EMAIL", {}, QStringLiteral("kim@example.net"));
    QCOMPARE(doc.toText(), QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:Kim\nEMAIL:kim@example.net\nEND:VCARD\n"));
}

void VCardDocumentTest::fourZeroWrittenAsThreeZero()
{
    // A 4.0 card written as 3.0 (an import, an export) follows 3.0, not half of each.
    const Addressee card = VCardConverter().parseVCard(
        crlf("BEGIN:VCARD|VERSION:4.0|FN:Zoë|TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+81-90-1234-5678|EMAIL;PREF=2:z@example.org|"
             "ADR;TYPE=home;LABEL=\"Storgata 1\\nOslo\":;;Storgata 1;Oslo;;;|GEO:geo:59.91,10.75|END:VCARD|"));
    // PREF=1 becomes TYPE=PREF, while PREF=2 has no counterpart and is dropped. The tel: and geo:
    // prefixes go, with the comma in the coordinates turning into a semicolon, and the LABEL
    // parameter becomes a line of its own with the address's type. N is written with empty parts
    // because 3.0 requires it.
    const QByteArray written = VCardConverter().createVCard(card, VCardConverter::v3_0);
    QCOMPARE(written,
             crlf("BEGIN:VCARD|VERSION:3.0|N:;;;;|FN:Zoë|TEL;TYPE=cell;TYPE=PREF:+81-90-1234-5678|EMAIL:z@example.org|"
                  "ADR;TYPE=home:;;Storgata 1;Oslo;;;|LABEL;TYPE=home:Storgata 1\\nOslo|GEO:59.91;10.75|END:VCARD|"));
    // Written as 4.0 again, nothing is lost.
    QCOMPARE(VCardConverter().parseVCard(VCardConverter().createVCard(card, VCardConverter::v4_0)), card);
}

// Sets up a core application without a GUI, so the test runs where there is no display. The moc
// file is included after it because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(VCardDocumentTest)
#include "tst_vcarddocument.moc"
