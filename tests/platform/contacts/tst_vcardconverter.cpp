/*
 * Exercises the vCard converter and reader through QTest: card text goes in as bytes, becomes an
 * Addressee, and is checked through its accessors, its raw properties, or by writing it out and
 * reading it again. Tests with a table get their rows from the slot of the same name ending in
 * _data, and share the small helpers at the top for line ends, sample images and the layout of
 * written text. Round trips carry much of the weight: a card that was read must come back equal
 * after createVCard() and parseVCard(), even when the input was damaged. VCardReader is also
 * driven directly, where next() must run first and problem() then speaks of the card it just
 * delivered. Nothing is shared between the test functions, so they can run alone or in another
 * order.
 */
#include "addressee.h"
#include "phonenumber.h"
#include "picture.h"
#include "vcardconverter.h"
#include "vcardproperty.h"
#include "vcardreader.h"

#include <QBuffer>
#include <QImage>
#include <QStringDecoder>
#include <QTest>
#include <QUrl>

using namespace VyContacts;

// QTest stores table cells as QVariant, so addColumn and QFETCH need this type to be known to the
// meta-type system. The declaration has to stand at global scope, ahead of its first use in
// phoneTypes_data().
Q_DECLARE_METATYPE(VyContacts::PhoneNumber::Type)

namespace
{

// Cards in the tables are written with '|' for line ends, so that a row shows
// its layout; crlf() and lf() turn them into real text.
QByteArray crlf(const char *text)
{
    // The conversion from const char * stops at the first NUL, so rows that hold NUL bytes cannot
    // go through here and give QByteArray an explicit length instead. A row that needs a literal
    // '|' cannot use this helper either.
    return QByteArray(text).replace('|', "\r\n");
}

QByteArray lf(const char *text)
{
    return QByteArray(text).replace('|', "\n");
}

// Encodes a plain one-colour image in memory, so that the photo tests need no image files on disk.
// The small, unequal default sides let a test notice swapped width and height.
QByteArray imageBytes(const char *format, const QSize &size = QSize(4, 3), QColor color = Qt::red)
{
    // A new QImage has undefined pixels, so fill() must come before save(), or the colour check in
    // photos() would compare chance values.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes straight into bytes, which is why bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Reduces phone numbers to their text, in list order, so that a row can state them as strings and
// leave the types to phoneTypes().
QStringList numbers(const PhoneNumber::List &list)
{
    QStringList out;
    for (const PhoneNumber &n : list)
        out.append(n.number());
    return out;
}

// Goes through the property's decoded text, with escapes and charset already resolved, and not
// through rawValue(), which keeps the written form.
QString propertyText(const Addressee &a, const QByteArray &name)
{
    return a.property(name).text();
}

// Every physical line of written vCard text: CRLF ends, at most 75 octets,
// each line valid UTF-8 on its own (a fold never splits a character).
void checkWrittenLines(const QByteArray &text)
{
    // QVERIFY2 returns only from this helper when it fails. The failure is recorded for the
    // running test, but the caller carries on with its next statement.
    QVERIFY2(text.endsWith("\r\n"), text.right(20).constData());
    // The final CRLF is cut off first, so that splitting at LF gives no empty piece at the end. Of
    // "A\r\nB\r\n" remain "A\r" and "B": the last line is then the one piece without its CR.
    const QList<QByteArray> lines = text.left(text.size() - 2).split('\n');
    for (const QByteArray &l : lines) {
        // The last line is recognised by its address and not by its content, because an earlier
        // line may hold the same text and must still end in CR.
        QVERIFY2(l.endsWith('\r') || &l == &lines.last(), l.constData());
        QByteArray line = l;
        if (line.endsWith('\r'))
            line.chop(1);
        // With the CR of the line end removed, a CR that is left would be a bare one inside the
        // line, which some readers take for a line break.
        QVERIFY2(!line.contains('\r'), line.constData());
        QVERIFY2(line.size() <= 75, line.constData());
        // A broken sequence does not survive the trip through QString. A line ending in a lone C3
        // octet decodes to the replacement character, which encodes as EF BF BD, so the comparison
        // fails.
        QVERIFY2(QString::fromUtf8(line).toUtf8() == line, line.constData());
    }
}

} // namespace

// QTest finds the tests through the private slots and calls a slot ending in _data once to fill
// the table, then the slot without that ending once per row. A renamed test needs its _data slot
// renamed with it, or it runs without its rows.
class TestVCardConverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readNames_data();
    void readNames();
    void namePartsAsComponents_data();
    void namePartsAsComponents();
    void readEmailsAndPhones_data();
    void readEmailsAndPhones();
    void phoneTypes_data();
    void phoneTypes();
    void textValues_data();
    void textValues();
    void severalCards();
    void notAVCard_data();
    void notAVCard();
    void brokenInput_data();
    void brokenInput();
    void limits();
    void readerSaysWhatWasLeftOut_data();
    void readerSaysWhatWasLeftOut();
    void limitsHoldPerCard();
    void deviceReadsAsTheTextDoes();
    void photos_data();
    void photos();
    void photoUrlIsNotFetched();
    void roundTrip_data();
    void roundTrip();
    void writtenText();
    void writeOtherVersions_data();
    void writeOtherVersions();
    void separatorsOf21In30_data();
    void separatorsOf21In30();
    void editing();
};

void TestVCardConverter::readNames_data()
{
    // The column names and types here must match the QFETCH lines in readNames() exactly. A
    // mismatch shows only when the test runs, not when it is compiled.
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("realName");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("family");

    // N lists the family name first and the given name second, the reverse of the order in FN. The
    // row expects "John" and "Doe" from "Doe;John", so a swap of the two parts is noticed.
    QTest::newRow("3.0 crlf") << crlf("BEGIN:VCARD|VERSION:3.0|N:Doe;John;Q;Dr.;Jr.|FN:John Doe|END:VCARD|") << "John Doe"
                              << "John"
                              << "Doe";
    QTest::newRow("2.1") << crlf("BEGIN:VCARD|VERSION:2.1|N:Doe;John|FN:John Doe|END:VCARD|") << "John Doe"
                         << "John"
                         << "Doe";
    QTest::newRow("4.0") << crlf("BEGIN:VCARD|VERSION:4.0|FN:John Doe|N:Doe;John;;;|END:VCARD|") << "John Doe"
                         << "John"
                         << "Doe";
    QTest::newRow("lf") << lf("BEGIN:VCARD|VERSION:3.0|FN:Ann Lee|N:Lee;Ann|END:VCARD|") << "Ann Lee"
                        << "Ann"
                        << "Lee";
    // A bare CR as line end is written out directly, since crlf() and lf() produce only the other
    // two forms.
    QTest::newRow("cr only") << QByteArray("BEGIN:VCARD\rVERSION:3.0\rFN:Ann Lee\rN:Lee;Ann\rEND:VCARD\r") << "Ann Lee"
                             << "Ann"
                             << "Lee";
    QTest::newRow("no final line end") << QByteArray("BEGIN:VCARD\nFN:Ann\nEND:VCARD") << "Ann"
                                       << ""
                                       << "";
    // The three-octet mark stands before BEGIN and must not become part of the first property
    // name, or the card would not be recognised at all.
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + crlf("BEGIN:VCARD|VERSION:3.0|FN:J\xC3\xBCrgen|END:VCARD|")
                               << QString::fromUtf8("J\xC3\xBCrgen") << ""
                               << "";
    {
        // The text holds only characters of one UTF-16 unit, and the size in octets is twice the
        // number of units. The bytes are copied in the host's order, which the FF FE mark in front
        // names as little-endian.
        const QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:J\u00FCrgen \u20AC\r\nEND:VCARD\r\n");
        QByteArray le("\xFF\xFE");
        le.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QTest::newRow("utf-16le bom") << le << QStringLiteral("J\u00FCrgen \u20AC") << ""
                                      << "";
    }
    QTest::newRow("lower-case names") << lf("begin:vcard|version:3.0|fn:Ann Lee|n:Lee;Ann|end:vcard|") << "Ann Lee"
                                      << "Ann"
                                      << "Lee";
    QTest::newRow("mixed-case names") << lf("Begin:VCard|Version:3.0|Fn:Ann Lee|N:Lee;Ann|End:VCard|") << "Ann Lee"
                                      << "Ann"
                                      << "Lee";
    // The group is whatever stands before the last dot, so "a.b.N" is still the property N.
    QTest::newRow("grouped") << lf("BEGIN:VCARD|VERSION:3.0|item1.FN:Ann Lee|a.b.N:Lee;Ann|END:VCARD|") << "Ann Lee"
                             << "Ann"
                             << "Lee";
    // Unfolding removes the line end and exactly one white-space character. "Jo" and "  hn Doe"
    // therefore join to "Jo hn Doe", while "Do" and " e" join to "Doe".
    QTest::newRow("folded with space") << crlf("BEGIN:VCARD|VERSION:3.0|FN:Jo|  hn Doe|N:Do| e;John|END:VCARD|") << "Jo hn Doe"
                                       << "John"
                                       << "Doe";
    QTest::newRow("folded with tab") << crlf("BEGIN:VCARD|VERSION:3.0|FN:John|\t Doe|END:VCARD|") << "John Doe"
                                     << ""
                                     << "";
    // The fold separates the octets C3 and BC of one character. Lines must be joined as bytes
    // before they are decoded, since either half alone is not valid UTF-8.
    QTest::newRow("folded inside utf-8 sequence")
        << crlf("BEGIN:VCARD|VERSION:3.0|FN:J\xC3| \xBCrgen|END:VCARD|") << QString::fromUtf8("J\xC3\xBCrgen") << ""
        << "";
    // A fold may also fall inside a parameter name, so the head cannot be taken apart before its
    // lines are joined.
    QTest::newRow("folded head") << crlf("BEGIN:VCARD|VERSION:3.0|N;LANGUA| GE=en:Lee;Ann|END:VCARD|") << ""
                                 << "Ann"
                                 << "Lee";
    // An escaped ';' belongs to the part it stands in: "O\;Neil;Mary\, Ann" has two parts, not
    // three. Splitting therefore has to come before unescaping.
    QTest::newRow("escaped separators") << crlf("BEGIN:VCARD|VERSION:3.0|FN:Doe\\, John\\; Jr.|N:O\\;Neil;Mary\\, Ann|END:VCARD|")
                                        << "Doe, John; Jr."
                                        << "Mary, Ann"
                                        << "O;Neil";
    // A '=' at the end of a line continues the value on the next line, which has no indent here.
    // The parameters come in both orders, so charset and encoding must be collected before the
    // value is decoded.
    QTest::newRow("qp soft line breaks") << crlf(
        "BEGIN:VCARD|VERSION:2.1|N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=|=C3=B6rg|"
        "FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:J=C3=B6rg M=|=C3=BCller|END:VCARD|")
                                         << QString::fromUtf8("J\xC3\xB6rg M\xC3\xBCller") << QString::fromUtf8("J\xC3\xB6rg")
                                         << QString::fromUtf8("M\xC3\xBCller");
    // After a soft break the next line is taken as it is. The space in front of "Dupont" is text,
    // not fold indent, and dropping it would give "ReneeDupont" with the accent in place but no
    // gap.
    QTest::newRow("qp bare 2.1 parameters") << crlf("BEGIN:VCARD|VERSION:2.1|FN;QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Ren=E9e=|"
                                                    " Dupont|END:VCARD|")
                                            << QStringLiteral("Ren\u00E9e Dupont") << ""
                                            << "";
    // The trailing '=' asks for a continuation, but the next line is the card's END. It must still
    // close the card, or the name would run on into "END:VCARD" and the card beyond it.
    QTest::newRow("qp soft break before END") << crlf("BEGIN:VCARD|VERSION:2.1|FN;ENCODING=QUOTED-PRINTABLE:Ann=|END:VCARD|"
                                                      "BEGIN:VCARD|FN:Second|END:VCARD|")
                                              << "Ann"
                                              << ""
                                              << "";
    // The literal is split after \xE9 because a hex escape in C++ takes as many hex digits as
    // follow, and the 'e' of the name is one. Other rows here are split for the same reason.
    QTest::newRow("latin-1 charset") << crlf("BEGIN:VCARD|VERSION:2.1|FN;CHARSET=ISO-8859-1:Ren\xE9"
                                             "e|END:VCARD|")
                                     << QStringLiteral("Ren\u00E9e") << ""
                                     << "";
    // The octets 93, 94, 80 and 9C are printable only in windows-1252. In ISO-8859-1 they are
    // control characters, so the row tells the two charsets apart.
    QTest::newRow("windows-1252 charset") << crlf("BEGIN:VCARD|VERSION:2.1|FN;CHARSET=windows-1252:\x93"
                                                  "Bob\x94 \x80 \x9C|END:VCARD|")
                                          << QStringLiteral("\u201CBob\u201D \u20AC \u0153") << ""
                                          << "";
    // A4 and BD mean the euro sign and the oe ligature here, but a currency sign and one half in
    // ISO-8859-1. The charset name is quoted, and the quotes must be gone before it is looked up.
    QTest::newRow("iso-8859-15 charset") << crlf("BEGIN:VCARD|VERSION:3.0|FN;CHARSET=\"ISO-8859-15\":\xA4 \xBD|END:VCARD|")
                                         << QStringLiteral("\u20AC \u0153") << ""
                                         << "";
    // E9 followed by a plain letter is not valid UTF-8, so the value falls back to a one-byte
    // charset. The 80 read as a euro sign shows that this is windows-1252 and not ISO-8859-1.
    QTest::newRow("no charset, not utf-8") << crlf("BEGIN:VCARD|VERSION:2.1|FN:Ren\xE9"
                                                   "e \x80|END:VCARD|")
                                           << QStringLiteral("Ren\u00E9e \u20AC") << ""
                                           << "";
    // The bytes contradict their label. The value is still read as the one-byte text it is, with
    // no replacement character in the name.
    QTest::newRow("utf-8 label on latin-1 bytes") << crlf("BEGIN:VCARD|VERSION:3.0|FN;CHARSET=UTF-8:Ren\xE9"
                                                          "e|END:VCARD|")
                                                  << QStringLiteral("Ren\u00E9e") << ""
                                                  << "";
    // This charset comes from Qt's own decoders, which depend on how Qt was built. readNames()
    // looks for this row by its exact name, so the two strings must change together.
    QTest::newRow("koi8-r through qt") << crlf("BEGIN:VCARD|VERSION:2.1|FN;CHARSET=KOI8-R:\xE9\xD7\xC1\xCE|END:VCARD|")
                                       << QStringLiteral("\u0418\u0432\u0430\u043D") << ""
                                       << "";
    QTest::newRow("leading junk") << lf("From: someone|Subject: card||BEGIN:VCARD|VERSION:3.0|FN:Ann|END:VCARD|") << "Ann"
                                  << ""
                                  << "";
    QTest::newRow("blank lines inside") << lf("BEGIN:VCARD||VERSION:3.0|  |FN:Ann||END:VCARD|") << "Ann"
                                        << ""
                                        << "";
    // The end of the data closes the card here, even though the last line has neither a line end
    // nor an END after it.
    QTest::newRow("missing END") << lf("BEGIN:VCARD|VERSION:3.0|FN:Ann|N:Lee;Ann") << "Ann"
                                 << "Ann"
                                 << "Lee";
    // Lines that cannot be split into a name and a value are passed over without ending the card.
    // The quote in the N line never closes, so its colon still counts as the start of the value
    // and "Lee;Ann" is read.
    QTest::newRow("garbage lines skipped") << lf("BEGIN:VCARD|VERSION:3.0|this is no property|:no name|bad name:x|FN:Ann|"
                                                 "N;TYPE=\"unclosed:Lee;Ann|END:VCARD|")
                                           << "Ann"
                                           << "Ann"
                                           << "Lee";
    // The embedded card has its own BEGIN, names and END. Its END must not close the outer card,
    // or the N line that follows would be lost, and its FN must not replace "Boss".
    QTest::newRow("agent card skipped") << lf("BEGIN:VCARD|VERSION:2.1|FN:Boss|AGENT:|BEGIN:VCARD|VERSION:2.1|FN:Assistant|"
                                              "N:Asst;Al|END:VCARD|N:Boss;Big|END:VCARD|")
                                        << "Boss"
                                        << "Big"
                                        << "Boss";
}

void TestVCardConverter::readNames()
{
    QFETCH(QByteArray, card);
    QFETCH(QString, realName);
    QFETCH(QString, given);
    QFETCH(QString, family);
    // The tag is wrapped in a QByteArray so that its content is compared and not the pointer.
    // Skipping affects only this row.
    if (QByteArray(QTest::currentDataTag()) == "koi8-r through qt" && !QStringDecoder("KOI8-R").isValid())
        QSKIP("this Qt has no KOI8-R decoder");

    const Addressee a = VCardConverter().parseVCard(card);
    // Checked first, so that a card not recognised at all is reported as such and not as a wrong
    // name.
    QVERIFY(!a.isEmpty());
    QCOMPARE(a.realName(), realName);
    QCOMPARE(a.givenName(), given);
    QCOMPARE(a.familyName(), family);
}

void TestVCardConverter::namePartsAsComponents_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("all five") << QByteArray("Doe;John;Quincy;Dr.;Jr.");
    QTest::newRow("two") << QByteArray("Doe;John");
    QTest::newRow("one") << QByteArray("Doe");
    // The empty parts in front must be kept when splitting, or the suffix would move up and be
    // taken for the family name.
    QTest::newRow("only a suffix") << QByteArray(";;;;Jr.");
    // Only the first five parts have an accessor. The suffix here is "e", and the parts after it
    // must not shift or extend it.
    QTest::newRow("more than five") << QByteArray("a;b;c;d;e;f;g");
    QTest::newRow("escaped separator") << QByteArray("Doe\\;Smith;Ann\\,Marie");
    // In the card this reads as two backslashes and a ';'. The pair stands for one backslash, so
    // the ';' is a real separator and "Ann" is the second part.
    QTest::newRow("escaped backslash before a separator") << QByteArray("Doe\\\\;Ann");
    // The backslash has nothing after it to escape. The accessor and components() must treat such
    // an ending alike.
    QTest::newRow("trailing backslash") << QByteArray("Doe;Ann\\");
    QTest::newRow("spaces around parts") << QByteArray("  Doe ; Ann ;;;");
    QTest::newRow("escapes of lines") << QByteArray("Doe;Ann\\nLine");
}

void TestVCardConverter::namePartsAsComponents()
{
    // Each name part is the N property's component of its place, trimmed.
    QFETCH(QByteArray, value);
    const Addressee a = VCardConverter().parseVCard("BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + value + "\r\nEND:VCARD\r\n");
    // The expected names come from components() and not from the table, so this test proves that
    // the two ways of reading agree, while readNames() holds the literal results. value() gives an
    // empty string for a missing part, which lets the shorter rows use the same five checks.
    const QStringList parts = a.property("N").components();
    QCOMPARE(a.familyName(), parts.value(0).trimmed());
    QCOMPARE(a.givenName(), parts.value(1).trimmed());
    QCOMPARE(a.additionalName(), parts.value(2).trimmed());
    QCOMPARE(a.prefix(), parts.value(3).trimmed());
    QCOMPARE(a.suffix(), parts.value(4).trimmed());
}

void TestVCardConverter::readEmailsAndPhones_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QStringList>("emails");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QStringList>("phones");

    QTest::newRow("none") << lf("BEGIN:VCARD|VERSION:3.0|FN:Ann|END:VCARD|") << QStringList() << QString() << QStringList();
    // Without a mark of preference the first address in card order is the preferred one, whatever
    // its other types are.
    QTest::newRow("first is default") << lf("BEGIN:VCARD|VERSION:3.0|EMAIL:a@x.org|EMAIL;TYPE=WORK:b@x.org|END:VCARD|")
                                      << QStringList {"a@x.org", "b@x.org"} << "a@x.org" << QStringList();
    // PREF stands inside a comma list and not in a parameter of its own, so the list must be split
    // before the types are compared.
    QTest::newRow("3.0 TYPE=pref") << lf("BEGIN:VCARD|VERSION:3.0|EMAIL;TYPE=INTERNET:a@x.org|EMAIL;TYPE=INTERNET,PREF:b@x.org|END:VCARD|")
                                   << QStringList {"a@x.org", "b@x.org"} << "b@x.org" << QStringList();
    QTest::newRow("3.0 repeated TYPE") << lf(
        "BEGIN:VCARD|VERSION:3.0|EMAIL;TYPE=INTERNET:a@x.org|EMAIL;TYPE=INTERNET;TYPE=pref:b@x.org|END:VCARD|")
                                       << QStringList {"a@x.org", "b@x.org"} << "b@x.org" << QStringList();
    // Quotes normally protect a comma, but in TYPE the quoted text is still a list. "work,pref"
    // therefore gives two types, and the second makes this address the preferred one.
    QTest::newRow("quoted type list") << lf("BEGIN:VCARD|VERSION:3.0|EMAIL:a@x.org|EMAIL;TYPE=\"work,pref\":b@x.org|END:VCARD|")
                                      << QStringList {"a@x.org", "b@x.org"} << "b@x.org" << QStringList();
    QTest::newRow("2.1 bare PREF") << crlf("BEGIN:VCARD|VERSION:2.1|EMAIL;INTERNET:a@x.org|EMAIL;PREF;INTERNET:b@x.org|"
                                           "TEL;CELL;PREF:+49 170 1|TEL;HOME;VOICE:030 2|END:VCARD|")
                                   << QStringList {"a@x.org", "b@x.org"} << "b@x.org" << QStringList {"+49 170 1", "030 2"};
    // In 4.0 the lowest PREF number wins, and an address without a number ranks behind those that
    // have one. Of 3, none and 1 the last is chosen, while emails() keeps the card's order. The
    // "tel:" scheme is not part of the phone number.
    QTest::newRow("4.0 PREF numbers") << lf("BEGIN:VCARD|VERSION:4.0|EMAIL;PREF=3:a@x.org|EMAIL:b@x.org|EMAIL;PREF=1:c@x.org|"
                                            "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-0100|END:VCARD|")
                                      << QStringList {"a@x.org", "b@x.org", "c@x.org"} << "c@x.org" << QStringList {"+1-555-0100"};
    // The label lines share a group with the address and the number but are properties of their
    // own, so they add nothing to either list.
    QTest::newRow("grouped with labels") << lf("BEGIN:VCARD|VERSION:3.0|item1.EMAIL;type=INTERNET:a@x.org|item1.X-ABLabel:_$!<Other>!$_|"
                                               "item2.TEL:555|item2.X-ABLabel:Pager|END:VCARD|")
                                         << QStringList {"a@x.org"} << "a@x.org" << QStringList {"555"};
    // Values are trimmed, and the blank EMAIL line adds no entry, which is why one address is
    // expected from two lines.
    QTest::newRow("spaces around values") << lf("BEGIN:VCARD|VERSION:3.0|EMAIL:  a@x.org |EMAIL:|TEL: 555 |END:VCARD|")
                                          << QStringList {"a@x.org"} << "a@x.org" << QStringList {"555"};
    // One fold cuts the type PREF in two and another cuts the address, so both the head and the
    // value depend on the lines being joined first.
    QTest::newRow("folded email") << crlf("BEGIN:VCARD|VERSION:3.0|EMAIL;TYPE=INTERNET;TYPE=HOME;TYPE=PR| EF:someone.with.a.long|"
                                          " .address@example.org|END:VCARD|")
                                  << QStringList {"someone.with.a.long.address@example.org"} << "someone.with.a.long.address@example.org"
                                  << QStringList();
}

void TestVCardConverter::readEmailsAndPhones()
{
    QFETCH(QByteArray, card);
    QFETCH(QStringList, emails);
    QFETCH(QString, preferred);
    QFETCH(QStringList, phones);

    const Addressee a = VCardConverter().parseVCard(card);
    QCOMPARE(a.emails(), emails);
    QCOMPARE(a.preferredEmail(), preferred);
    // Only the numbers are compared here, since types have a table of their own in phoneTypes().
    QCOMPARE(numbers(a.phoneNumbers()), phones);
}

void TestVCardConverter::phoneTypes_data()
{
    QTest::addColumn<QByteArray>("telLine");
    QTest::addColumn<PhoneNumber::Type>("type");

    QTest::newRow("none") << QByteArray("TEL:1") << PhoneNumber::Type();
    QTest::newRow("2.1 bare") << QByteArray("TEL;CELL;PREF:1") << PhoneNumber::Type(PhoneNumber::Cell | PhoneNumber::Pref);
    QTest::newRow("3.0 list") << QByteArray("TEL;TYPE=WORK,FAX:1") << PhoneNumber::Type(PhoneNumber::Work | PhoneNumber::Fax);
    QTest::newRow("3.0 repeated lower") << QByteArray("tel;type=home;type=voice:1")
                                        << PhoneNumber::Type(PhoneNumber::Home | PhoneNumber::Voice);
    // The flag Pref comes from the separate PREF parameter here and not from the type list, and
    // joins the two types to make three flags.
    QTest::newRow("4.0 quoted and PREF") << QByteArray("TEL;VALUE=uri;PREF=1;TYPE=\"text,cell\":tel:1")
                                         << PhoneNumber::Type(PhoneNumber::Text | PhoneNumber::Cell | PhoneNumber::Pref);
    // An unknown type sets no flag and does not disturb the ones next to it. The property itself
    // keeps it, as editing() checks with X-LABEL.
    QTest::newRow("unknown kept out") << QByteArray("TEL;TYPE=X-CUSTOM;TYPE=PAGER:1") << PhoneNumber::Type(PhoneNumber::Pager);
    // "mobile" has no flag of its own and counts as another spelling of CELL.
    QTest::newRow("mobile spelling") << QByteArray("TEL;TYPE=mobile:1") << PhoneNumber::Type(PhoneNumber::Cell);
}

void TestVCardConverter::phoneTypes()
{
    QFETCH(QByteArray, telLine);
    QFETCH(PhoneNumber::Type, type);

    // The rows written in 2.1 and 4.0 style are placed in a 3.0 card as well, so these notations
    // have to be understood whatever version the card states.
    const Addressee a = VCardConverter().parseVCard("BEGIN:VCARD\nVERSION:3.0\n" + telLine + "\nEND:VCARD\n");
    // The size is checked before first() is called, since first() must not be used on an empty
    // list.
    QCOMPARE(a.phoneNumbers().size(), 1);
    QCOMPARE(a.phoneNumbers().first().number(), QStringLiteral("1"));
    QCOMPARE(a.phoneNumbers().first().type(), type);
}

void TestVCardConverter::textValues_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");

    // Both \n and \N give a line break, and a doubled backslash gives one. "c\\d" in the card
    // therefore becomes "c\d", with no further escape read from the result.
    QTest::newRow("escapes") << lf("BEGIN:VCARD|VERSION:3.0|NOTE:a\\nb\\Nc\\\\d\\,e\\;f|END:VCARD|") << QByteArray("NOTE")
                             << "a\nb\nc\\d,e;f";
    // \t is not an escape of vCard, so the backslash stays along with its letter, and a Windows
    // path survives.
    QTest::newRow("unknown escape kept") << lf("BEGIN:VCARD|VERSION:3.0|NOTE:C:\\temp|END:VCARD|") << QByteArray("NOTE") << "C:\\temp";
    // In 2.1 only "\;" is an escape. The "\n" of "\new" stays as two characters, where a 3.0 card
    // would have a line break there.
    QTest::newRow("2.1 backslash is text") << lf("BEGIN:VCARD|VERSION:2.1|NOTE:C:\\new\\;x|END:VCARD|") << QByteArray("NOTE")
                                           << "C:\\new;x";
    // An encoded CR LF pair and an encoded LF alone both become one '\n' in the text. The soft
    // break after "line " adds nothing, so "line two" ends up on one line.
    QTest::newRow("qp line breaks") << crlf(
        "BEGIN:VCARD|VERSION:2.1|NOTE;ENCODING=QUOTED-PRINTABLE:line one=0D=0Aline =|two=0Athree|END:VCARD|")
                                    << QByteArray("NOTE") << "line one\nline two\nthree";
    // "=3d" decodes to '=' although its hex digits are in lower case. "=zz" is no escape and stays
    // as it is, while the last '=' is a soft break before END and disappears.
    QTest::newRow("qp lower-case hex, stray =")
        << crlf("BEGIN:VCARD|VERSION:2.1|NOTE;ENCODING=QUOTED-PRINTABLE:a=3db =zz=|END:VCARD|") << QByteArray("NOTE") << "a=b =zz";
    QTest::newRow("3.0 qp") << crlf("BEGIN:VCARD|VERSION:3.0|ORG;ENCODING=QUOTED-PRINTABLE;CHARSET=utf-8:Caf=C3=A9|END:VCARD|")
                            << QByteArray("ORG") << QStringLiteral("Caf\u00E9");
    // Property names are stored in upper case, so the lookup uses "X-CUSTOM-THING" for a name
    // written in mixed case.
    QTest::newRow("unknown x- property") << lf("BEGIN:VCARD|VERSION:3.0|X-Custom-Thing;X-P=1:value|END:VCARD|")
                                         << QByteArray("X-CUSTOM-THING") << "value";
    // Only the first colon outside quotes ends the head. The later colons and the ';' belong to
    // the address and must not be cut off.
    QTest::newRow("colon in value") << lf("BEGIN:VCARD|VERSION:3.0|URL:http://example.org:8080/a;b|END:VCARD|") << QByteArray("URL")
                                    << "http://example.org:8080/a;b";
    // The colon in the quoted label must not end the head. text() of a compound value gives the
    // whole value with its separators, not just one part.
    QTest::newRow("quoted parameter with colon") << lf("BEGIN:VCARD|VERSION:4.0|ADR;LABEL=\"1 Main St.:Town\":;;1 Main St.;Town|END:VCARD|")
                                                 << QByteArray("ADR") << ";;1 Main St.;Town";
}

void TestVCardConverter::textValues()
{
    QFETCH(QByteArray, card);
    QFETCH(QByteArray, name);
    QFETCH(QString, text);

    const Addressee a = VCardConverter().parseVCard(card);
    // property() gives a null property when the card has none of that name. Checking this first
    // keeps a missing property apart from an empty value.
    QVERIFY2(!a.property(name).isNull(), name.constData());
    QCOMPARE(propertyText(a, name), text);
}

void TestVCardConverter::severalCards()
{
    const QByteArray text = lf("BEGIN:VCARD|VERSION:3.0|FN:One|END:VCARD|"
                               "BEGIN:VCARD|VERSION:2.1|FN:Two|END:VCARD|"
                               "BEGIN:VCARD|VERSION:4.0|FN:Three|"
                               "BEGIN:VCARD|VERSION:3.0|FN:Four|END:VCARD|");
    const VCardConverter converter;
    // parseVCard() stops at the first card, so the same text with four cards still gives "One".
    QCOMPARE(converter.parseVCard(text).realName(), QStringLiteral("One"));
    const Addressee::List all = converter.parseVCards(text);
    QCOMPARE(all.size(), 4);
    QCOMPARE(all.at(1).realName(), QStringLiteral("Two"));
    // The third card lacks its END: it stops where the next begins.
    QCOMPARE(all.at(2).realName(), QStringLiteral("Three"));
    QCOMPARE(all.at(3).realName(), QStringLiteral("Four"));
    // The cards came from three versions and one lacked its END. Written together in one version,
    // they must still compare equal to what was read.
    QCOMPARE(converter.parseVCards(converter.createVCards(all)), all);
}

void TestVCardConverter::notAVCard_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("just some notes\nFN:not inside a card\n");
    QTest::newRow("vcalendar") << lf("BEGIN:VCALENDAR|VERSION:2.0|BEGIN:VEVENT|SUMMARY:x|END:VEVENT|END:VCALENDAR|");
    // The explicit length of 16 is needed because the bytes contain NULs: eight octets of
    // signature, four of length and four letters.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("bom only") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("empty card") << lf("BEGIN:VCARD|VERSION:3.0|END:VCARD|");
    // The properties are present but blank. Such a card counts as empty, just like one without
    // properties, and this is also what the writer produces for an empty record.
    QTest::newRow("only blank name fields") << lf("BEGIN:VCARD|VERSION:3.0|FN:|N:;;;;|END:VCARD|");
}

void TestVCardConverter::notAVCard()
{
    QFETCH(QByteArray, data);
    const Addressee a = VCardConverter().parseVCard(data);
    // The record must be empty as a whole, and the accessors below must work on it without a card
    // behind them.
    QVERIFY(a.isEmpty());
    QVERIFY(a.realName().isEmpty());
    QVERIFY(a.emails().isEmpty());
    QVERIFY(a.photo().isEmpty());
}

void TestVCardConverter::brokenInput_data()
{
    QTest::addColumn<QByteArray>("data");
    // These rows state no expected result. They have to end without a crash, and whatever was read
    // must survive being written, which brokenInput() checks for each of them.
    QTest::newRow("begin only") << QByteArray("BEGIN:VCARD");
    QTest::newRow("fold at start") << QByteArray(" \n\t\n BEGIN:VCARD\n END:VCARD");
    QTest::newRow("separators only") << lf("BEGIN:VCARD|;;;:|:|;|=|\"|END:VCARD|");
    QTest::newRow("unterminated quotes") << lf("BEGIN:VCARD|TEL;TYPE=\"a;b:1|EMAIL;X=\"\"\":a@b|END:VCARD|");
    // The value ends inside a chain of soft breaks, so the reader has to stop at the end of the
    // data while still waiting for a continuation.
    QTest::newRow("qp at end") << QByteArray("BEGIN:VCARD\nNOTE;QUOTED-PRINTABLE:a=\n=\n=");
    QTest::newRow("qp truncated escape") << QByteArray("BEGIN:VCARD\nNOTE;QUOTED-PRINTABLE:=4");
    QTest::newRow("base64 garbage") << lf("BEGIN:VCARD|PHOTO;ENCODING=b;TYPE=JPEG:!!!!****|LOGO;BASE64:====|END:VCARD|");
    QTest::newRow("photo not an image") << lf("BEGIN:VCARD|PHOTO;ENCODING=b;TYPE=PNG:aGVsbG8gd29ybGQ=|END:VCARD|");
    QTest::newRow("data uri garbage") << lf("BEGIN:VCARD|PHOTO:data:|PHOTO:data:image/png;base64|PHOTO:data:,|END:VCARD|");
    // Two hundred embedded cards are opened and none is closed, so the depth grows to the end of
    // the data. A reader that calls itself for each one would need stack to match.
    QTest::newRow("deep agents") << QByteArray("BEGIN:VCARD\n") + QByteArray("AGENT:\nBEGIN:VCARD\n").repeated(200);
    // The length counts 30 octets, with a NUL after the first line's text, one inside the name and
    // one at the very end. Without it the array would stop at the first NUL.
    QTest::newRow("nul bytes") << QByteArray("BEGIN:VCARD\0\nFN:a\0b\nEND:VCARD\0", 30);
    // Two octets of mark, 22 for the eleven letters of the first line and a single octet for its
    // LF make 25. The last UTF-16 unit is thus only half there.
    QTest::newRow("utf-16 odd length") << QByteArray("\xFF\xFE"
                                                     "B\0E\0G\0I\0N\0:\0V\0C\0A\0R\0D\0\n",
                                                     25);
    // The value mixes complete caret escapes with a lone '^' at its end, which has no character
    // left to combine with.
    QTest::newRow("caret escapes") << lf("BEGIN:VCARD|X-A;P=^^^n^'^:x|END:VCARD|");
    QTest::newRow("many parameters") << QByteArray("BEGIN:VCARD\nTEL") + QByteArray(";CELL").repeated(500) + ":1\nEND:VCARD\n";
}

void TestVCardConverter::brokenInput()
{
    QFETCH(QByteArray, data);
    const VCardConverter converter;
    const Addressee a = converter.parseVCard(data);
    // Whatever was read must survive writing and reading again.
    const Addressee again = converter.parseVCard(converter.createVCard(a));
    // Equality is asked for and not a certain content. Anything the reader lets in has to be
    // something the writer can express, even from input as odd as this.
    QCOMPARE(again, a);
    (void)a.photo().data();
    (void)converter.parseVCards(data);
}

void TestVCardConverter::limits()
{
    const VCardConverter converter;
    // A card with absurdly many properties is cut, not grown without end.
    const QByteArray many =
        "BEGIN:VCARD\n" + QByteArray("X-A:1\n").repeated(VCardReader::maxPropertiesPerCard() + 10) + "FN:Late\nEND:VCARD\n";
    // The input has ten X-A lines more than the limit and then the FN. The card keeps the first
    // ones up to the limit, so the name falls behind the cut and realName() is empty.
    const Addressee a = converter.parseVCard(many);
    QCOMPARE(a.properties().size(), VCardReader::maxPropertiesPerCard());
    QVERIFY(a.realName().isEmpty());
    // A card already at the limit must not lose a property when it is written and read once more.
    QCOMPARE(converter.parseVCard(converter.createVCard(a)), a);

    // Inputs built to make a careless reader quadratic still read in one pass.
    const QList<QByteArray> pathological = {
        "BEGIN:VCARD\nVERSION:2.1\nX-A;QUOTED-PRINTABLE" + QByteArray(";=\n ").repeated(300000) + ":v\nEND:VCARD\n",
        "BEGIN:VCARD\nVERSION:2.1\nNOTE:x" + QByteArray("\n  ").repeated(300000) + "\nEND:VCARD\n",
        "BEGIN:VCARD\nVERSION:2.1\nPHOTO;ENCODING=BASE64" + QByteArray("\nAAAA").repeated(300000) + "\n\nEND:VCARD\n",
        "BEGIN:VCARD\rVERSION:3.0\r" + QByteArray("FN:a\r").repeated(300000) + "END:VCARD\r",
        "BEGIN:VCARD\nNOTE;ENCODING=QUOTED-PRINTABLE:" + QByteArray("=\n").repeated(300000) + "END:VCARD\n",
        QByteArray("BEGIN:VCARD\n").repeated(200000),
    };
    // No time is measured here. A reader that starts over for each continuation line would take so
    // long on 300000 of them that the test would run into QTest's time limit.
    for (const QByteArray &text : pathological) {
        const Addressee::List cards = converter.parseVCards(text);
        QVERIFY(!cards.isEmpty());
    }

    // Parameters beyond the limit are dropped.
    const Addressee b = converter.parseVCard("BEGIN:VCARD\nTEL" + QByteArray(";TYPE=X").repeated(500) + ":1\nEND:VCARD\n");
    QCOMPARE(b.phoneNumbers().size(), 1);
    // The card has 500 parameters and 64 are kept. The number is written out here and also in the
    // rows of roundTrip_data() that fill the last slot, so a new limit means changing both.
    QCOMPARE(b.property("TEL").parameters().size(), 64);
    const Addressee c = converter.parseVCard("BEGIN:VCARD\nTEL;TYPE=" + QByteArray("X,").repeated(100) + "Y:1\nEND:VCARD\n");
    // One TYPE parameter with 101 list values is counted by its values, since each becomes an
    // entry of its own. A limit on the parameters as written would let this line through whole.
    QCOMPARE(c.property("TEL").parameters().size(), 64);
    QCOMPARE(converter.parseVCard(converter.createVCard(c)), c);
    // A binary property with every parameter slot taken keeps its encoding.
    const Addressee full = converter.parseVCard("BEGIN:VCARD\nLOGO;ENCODING=b" + QByteArray(";X-P=1").repeated(100) + ":AAEC\nEND:VCARD\n");
    QCOMPARE(full.property("LOGO").parameters().size(), 64);
    // Without its encoding the value would turn into plain text, and the comparison after writing
    // would no longer be between the same bytes.
    QVERIFY(full.property("LOGO").isBinary());
    QCOMPARE(converter.parseVCard(converter.createVCard(full)), full);
}

void TestVCardConverter::readerSaysWhatWasLeftOut_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("problems"); // of each card, in order
    // A complete card that is placed before or after a damaged one, to show that the damage is
    // reported for the right card and does not carry over.
    const QByteArray whole = "BEGIN:VCARD\r\nFN:Ada\r\nEND:VCARD\r\n";
    QTest::newRow("whole cards") << whole + whole << QList<int> {VCardReader::NoProblem, VCardReader::NoProblem};
    // The data breaks off inside a value and no END follows, so the last card is Truncated while
    // the one before it stays without a problem.
    QTest::newRow("last card truncated") << whole + "BEGIN:VCARD\r\nFN:Bob\r\nEMAIL:bob@exa"
                                         << QList<int> {VCardReader::NoProblem, VCardReader::Truncated};
    // A card without its END before the next BEGIN is a card, not a truncated file.
    QTest::newRow("END missing before the next card")
        << "BEGIN:VCARD\r\nFN:Ada\r\n" + whole << QList<int> {VCardReader::NoProblem, VCardReader::NoProblem};
    // One property more than allowed is enough to be reported. The reader must still find this
    // card's END and start the next card with a clean state.
    QTest::newRow("too many properties") << "BEGIN:VCARD\r\n"
            + QByteArray("EMAIL:a@example.org\r\n").repeated(VCardReader::maxPropertiesPerCard() + 1) + "END:VCARD\r\n"
            + whole << QList<int> {VCardReader::TooManyProperties, VCardReader::NoProblem};
}

void TestVCardConverter::readerSaysWhatWasLeftOut()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, problems);
    VCardReader reader(text);
    QList<int> got;
    Addressee card;
    while (reader.next(card)) {
        // problem() belongs to the card that next() has just returned, so it has to be read before
        // the loop calls next() again.
        got << reader.problem();
        // The text is empty for NoProblem and only then, so callers can show it without a case of
        // their own.
        QCOMPARE(reader.problemText(reader.problem()).isEmpty(), reader.problem() == VCardReader::NoProblem);
    }
    QCOMPARE(got, problems);
    // After next() has returned false the position is the size of the text, so nothing was left
    // unread behind the last card.
    QCOMPARE(reader.position(), text.size());
}

// A file of many cards reads whole, however many properties they have in
// all; a photo line far beyond 32 MiB reads whole too.
void TestVCardConverter::limitsHoldPerCard()
{
    QByteArray text;
    // With FN, 18 addresses and a NOTE each card has 20 properties, which makes 1200000 in the
    // file. A limit counted over the whole file and not per card would show here.
    const int cards = 60000;
    for (int i = 0; i < cards; ++i) {
        text += "BEGIN:VCARD\r\nFN:Card " + QByteArray::number(i) + "\r\n" + QByteArray("EMAIL:x@example.org\r\n").repeated(18)
            + "NOTE:last\r\nEND:VCARD\r\n";
    }
    VCardReader reader(text);
    Addressee card;
    int read = 0;
    while (reader.next(card)) {
        QCOMPARE(reader.problem(), VCardReader::NoProblem);
        // NOTE is the last property of the card, so finding it proves that nothing was cut off
        // before it.
        QCOMPARE(card.property("NOTE").text(), QStringLiteral("last"));
        ++read;
    }
    QCOMPARE(read, cards);

    // The length is a multiple of four and needs no padding. Four characters give three bytes, so
    // the 40 MiB of text become 30 MiB of data, the size expected below. The bytes are no image,
    // which rawData() does not mind.
    const QByteArray photo(40 * 1024 * 1024, 'A');
    const Addressee big = VCardConverter().parseVCard("BEGIN:VCARD\r\nFN:Big\r\nPHOTO;ENCODING=b;TYPE=PNG:" + photo + "\r\nEND:VCARD\r\n");
    QCOMPARE(big.photo().rawData().size(), photo.size() / 4 * 3);
}

// Read from a device in pieces, cards that straddle two pieces (folded,
// unindented base64, a missing END, junk between) read as from the text.
void TestVCardConverter::deviceReadsAsTheTextDoes()
{
    const QByteArray kinds[] = {
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Folded\r\nNOTE:a long note that is\r\n  folded over\r\n  three lines\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\nVERSION:2.1\nFN:Base64\nPHOTO;ENCODING=BASE64;TYPE=PNG:AAAA\nBBBB\nCCCC\n\nEND:VCARD\n",
        "BEGIN:VCARD\r\nFN:No end\r\n",
        "some junk between cards\r\n",
        "BEGIN:VCARD\rVERSION:3.0\rFN:CR only\rEMAIL:cr@example.org\rEND:VCARD\r",
        "BEGIN:VCARD\nVERSION:2.1\nNOTE;ENCODING=QUOTED-PRINTABLE:soft=\n break\nFN:QP\nEND:VCARD\n",
    };
    // The mark stands only at the very start, so it has to be removed from the first piece and not
    // looked for in later ones.
    QByteArray text = "\xEF\xBB\xBF";
    // The size of 10 MiB is meant to need several reads from the device, so that cards of
    // different kinds fall across the borders between pieces.
    for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) {
        // Since 7 leaves the remainder 1 when divided by 6, the kinds follow one another in the
        // order of the array. The card without END is therefore usually followed by the junk line,
        // and that by the card with bare CRs.
        text += kinds[(i * 7) % 6];
        if (i % 1000 == 0) {
            // A single line of 300000 characters, so that a line as well as a card can reach from
            // one piece into the next.
            text += "BEGIN:VCARD\r\nFN:Long " + QByteArray::number(i) + "\r\nNOTE:" + QByteArray(300000, 'x') + "\r\nEND:VCARD\r\n";
        }
    }
    text += "BEGIN:VCARD\r\nFN:Truncated at the end\r\n";
    // The text read in one go is the measure for the device. This test says nothing about whether
    // the cards are right in themselves, which the other tests do.
    const Addressee::List expected = VCardConverter().parseVCards(text);

    // QBuffer works on this very array and does not own it, so text must stay alive and unchanged
    // while the reader uses the buffer.
    QBuffer buffer(&text);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    VCardReader reader(&buffer);
    Addressee card;
    qsizetype i = 0;
    while (reader.next(card)) {
        // Checked before at(), which must not be called past the end. It also catches a reader
        // that splits a card into two at a piece border.
        QVERIFY(i < expected.size());
        QCOMPARE(card, expected.at(i));
        // Only the last card is cut off by the end of the data. A Truncated earlier on would mean
        // that the end of a piece was taken for the end of the file.
        QCOMPARE(reader.problem() == VCardReader::Truncated, i == expected.size() - 1);
        ++i;
    }
    // The loop alone would also pass if the reader stopped too early, so the count has to be
    // compared as well.
    QCOMPARE(i, expected.size());
    // next() returns false both at the end and after a failed read, and readFailed() tells the two
    // apart.
    QVERIFY(!reader.readFailed());
}

void TestVCardConverter::photos_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QSize>("size");

    const QByteArray png = imageBytes("PNG").toBase64();
    const QByteArray jpeg = imageBytes("JPEG", QSize(16, 8)).toBase64();
    // Cuts base64 into lines of the given width, each with the indent in front and CRLF behind.
    // With a width of 40, 100 characters become lines of 40, 40 and 20, since mid() stops at the
    // end of the data.
    const auto fold = [](const QByteArray &b64, const char *indent, int width) {
        QByteArray out;
        for (int i = 0; i < b64.size(); i += width)
            out += indent + b64.mid(i, width) + "\r\n";
        return out;
    };

    // The value starts on the line after the head and is closed by an empty line. The TEL line
    // behind it must be read as a property and not as more base64.
    QTest::newRow("2.1 base64 indented") << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"
            + fold(jpeg, "  ", 40) + "\r\nTEL:1\r\nEND:VCARD\r\n"
                                         << "jpeg" << QSize(16, 8);
    // The lines have no indent, so ordinary unfolding would not join them. Only the encoding tells
    // the reader that they continue the value, up to the empty line.
    QTest::newRow("2.1 base64 unindented") << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nPHOTO;JPEG;ENCODING=BASE64:" + fold(jpeg, "", 60)
            + "\r\nTEL:1\r\nEND:VCARD\r\n"
                                           << "jpeg" << QSize(16, 8);
    QTest::newRow("2.1 bare BASE64") << "BEGIN:VCARD\nVERSION:2.1\nPHOTO;PNG;BASE64:" + png + "\nEND:VCARD\n"
                                     << "png" << QSize(4, 3);
    // The first ten characters stand on the PHOTO line and the rest is folded by one space, giving
    // lines of at most 75 octets. There is no empty line here: the unindented TEL line ends the
    // value.
    QTest::newRow("3.0 ENCODING=b folded") << "BEGIN:VCARD\r\nVERSION:3.0\r\nPHOTO;ENCODING=b;TYPE=image/png:" + png.left(10) + "\r\n"
            + fold(png.mid(10), " ", 74) + "TEL:1\r\nEND:VCARD\r\n"
                                           << "png" << QSize(4, 3);
    // With no TYPE in the card, "jpeg" has to be found out from the image data itself.
    QTest::newRow("3.0 no type given") << "BEGIN:VCARD\nVERSION:3.0\nphoto;encoding=B:" + jpeg + "\nEND:VCARD\n"
                                       << "jpeg" << QSize(16, 8);
    QTest::newRow("4.0 data uri") << "BEGIN:VCARD\nVERSION:4.0\nPHOTO:data:image/png;base64," + png + "\nEND:VCARD\n"
                                  << "png" << QSize(4, 3);
    // Scheme and encoding are in upper case, and the property carries a group and a parameter.
    // None of this may keep the data from being recognised as an embedded image.
    QTest::newRow("4.0 data uri, grouped") << "BEGIN:VCARD\nVERSION:4.0\nitem3.PHOTO;PREF=1:DATA:image/jpeg;BASE64," + jpeg
            + "\nEND:VCARD\n"
                                           << "jpeg" << QSize(16, 8);
    // The first PHOTO has no data and is passed over. Of the two that remain the earlier one is
    // taken, as the PNG type and the size of 4 by 3 show.
    QTest::newRow("first usable wins") << "BEGIN:VCARD\nVERSION:3.0\nPHOTO;ENCODING=b:\nPHOTO;ENCODING=b;TYPE=PNG:" + png
            + "\nPHOTO;ENCODING=b;TYPE=JPEG:" + jpeg + "\nEND:VCARD\n"
                                       << "png" << QSize(4, 3);
}

void TestVCardConverter::photos()
{
    QFETCH(QByteArray, card);
    QFETCH(QString, type);
    QFETCH(QSize, size);

    const VCardConverter converter;
    const Addressee a = converter.parseVCard(card);
    const Picture photo = a.photo();
    // True when the image itself is held in the card, as opposed to a photo that is only a link,
    // which photoUrlIsNotFetched() covers.
    QVERIFY(photo.isIntern());
    QCOMPARE(photo.type(), type);
    const QImage image = photo.data();
    QCOMPARE(image.size(), size);
    // JPEG does not keep colours exactly, so the red of 255 that went in is only asked to stay
    // above 200.
    QCOMPARE(QColor(image.pixel(0, 0)).red() > 200, true);
    // Properties after the photo are still read.
    if (card.contains("TEL:1"))
        QCOMPARE(numbers(a.phoneNumbers()), QStringList {"1"});

    // The photo goes out as base64 with ENCODING=b and comes back the same.
    const QByteArray written = converter.createVCard(a);
    QVERIFY(written.contains("PHOTO;") && written.contains(";ENCODING=b"));
    const Addressee b = converter.parseVCard(written);
    QCOMPARE(b, a);
    // Comparing the encoded bytes shows that the image was passed through and not decoded and
    // compressed again, which would cost a JPEG quality each time.
    QCOMPARE(b.photo().rawData(), photo.rawData());
    QCOMPARE(b.photo().data(), image);
}

void TestVCardConverter::photoUrlIsNotFetched()
{
    // A file that exists must not be read through a URL either.
    const QByteArray localFile = QUrl::fromLocalFile(QFINDTESTDATA("tst_vcardconverter.cpp")).toEncoded();
    const VCardConverter converter;
    // The two web links point to the local machine, so the test needs no network. The links are
    // given as VALUE=uri, as VALUE=URL, and with no VALUE at all.
    const QList<QByteArray> cards = {
        "BEGIN:VCARD\nVERSION:3.0\nPHOTO;VALUE=uri:" + localFile + "\nEND:VCARD\n",
        "BEGIN:VCARD\nVERSION:2.1\nPHOTO;VALUE=URL;TYPE=JPEG:http://127.0.0.1:9/p.jpg\nEND:VCARD\n",
        "BEGIN:VCARD\nVERSION:4.0\nPHOTO;MEDIATYPE=image/png:https://127.0.0.1:9/p.png\nEND:VCARD\n",
    };
    for (const QByteArray &card : cards) {
        const Addressee a = converter.parseVCard(card);
        // A linked photo is not an empty one: the link is kept and can be asked for, but data()
        // and rawData() have nothing to give because no image was loaded.
        QVERIFY(!a.photo().isEmpty());
        QVERIFY(!a.photo().isIntern());
        QVERIFY(a.photo().url().contains(QLatin1String("://")));
        QVERIFY(a.photo().data().isNull());
        QVERIFY(a.photo().rawData().isEmpty());
        const Addressee b = converter.parseVCard(converter.createVCard(a));
        QCOMPARE(b.photo().url(), a.photo().url());
        QCOMPARE(b, a);
    }
}

void TestVCardConverter::roundTrip_data()
{
    QTest::addColumn<QByteArray>("card");

    // Covers the usual properties along with groups, escaped separators, lists and a quoted
    // parameter holding all three separators. The last is written back correctly only if the
    // quotes are added again.
    QTest::newRow("3.0 full") << crlf("BEGIN:VCARD|VERSION:3.0|PRODID:-//Some Program//EN|N:Doe;John;Quincy;Dr.;Jr.|FN:Dr. John Q. Doe Jr.|"
                                      "NICKNAME:Johnny,JD|ORG:Example\\, Inc.;Research;Lab 3|TITLE:Chief\\; Tester|BDAY:1970-01-31|"
                                      "ADR;TYPE=WORK,POSTAL:;Suite 5;1 Main St.;Springfield;IL;62701;USA|"
                                      "LABEL;TYPE=WORK:1 Main St.\\nSpringfield|NOTE:Line one\\nLine two\\, with comma\\\\backslash|"
                                      "EMAIL;TYPE=INTERNET;TYPE=PREF:john@example.org|EMAIL;TYPE=INTERNET:jd@example.net|"
                                      "TEL;TYPE=CELL:+1 555 0100|TEL;TYPE=WORK,FAX:+1 555 0101|URL:https://example.org/~john|"
                                      "CATEGORIES:friends,work|UID:urn:uuid:1234|REV:2024-01-01T00:00:00Z|"
                                      "item1.X-ABLabel:_$!<Anniversary>!$_|item1.X-ABDATE;type=pref:2000-05-05|"
                                      "X-EVOLUTION-FILE-AS:Doe\\, John|X-CUSTOM;X-PARAM=\"a,b;c:d\";X-OTHER=plain:custom value|"
                                      "GEO:37.386013;-122.082932|TZ:-05:00|END:VCARD|");
    // This card has no 4.0 mark, so roundTrip() writes it as 3.0. The run of empty parts at the
    // end of the X- value must survive in full number, since rawValue() is compared.
    QTest::newRow("2.1 phone export") << crlf(
        "BEGIN:VCARD|VERSION:2.1|N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=B6rg;;;|"
        "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg M=C3=BCller|TEL;CELL;PREF:+491701234|TEL;HOME:0301234|"
        "EMAIL;INTERNET:j@example.de|ADR;HOME;CHARSET=ISO-8859-1:;;Stra\xDF"
        "e 1;Berlin;;10115;DE|"
        "NOTE;ENCODING=QUOTED-PRINTABLE:first=0D=0Asecond=|line|X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;JM;1;;;;;;;;;;;;;|"
        "END:VCARD|");
    // The quoted label holds commas and an escaped line break, and the phone number has a ';'
    // after the scheme. Both would be damaged if they were split or escaped like ordinary text.
    QTest::newRow("4.0") << crlf(
        "BEGIN:VCARD|VERSION:4.0|KIND:individual|FN:Jane Roe|N:Roe;Jane;;;|GENDER:F|LANG;PREF=1:en|"
        "EMAIL;TYPE=work;PREF=1:jane@example.com|TEL;VALUE=uri;TYPE=\"voice,home\":tel:+1-555-555-5555;ext=5555|"
        "IMPP;PREF=1:xmpp:jane@example.com|ANNIVERSARY:19960415|CLIENTPIDMAP:1;urn:uuid:3df403f4-5924-4bb7-b077-3c711d9eb34b|"
        "ADR;LABEL=\"Mr. John Q. Public, Esq.\\nMail Drop: TNE QB\\n123 Main Street\";TYPE=home:;;123 Main Street;Any "
        "Town;CA;91921-1234;U.S.A.|"
        "END:VCARD|");
    // The properties are compared by place, so the photo has to return between FN and NOTE, with
    // its group and its own X-CROP parameter.
    QTest::newRow("photo in the middle") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P\r\nitem9.PHOTO;X-CROP=1;ENCODING=b;TYPE=PNG:"
            + imageBytes("PNG").toBase64() + "\r\nNOTE:after\r\nEND:VCARD\r\n";
    // The media type contains a tab, spaces, a second "image/" and upper-case letters. Whatever
    // type the reader makes of it has to be one the writer can put into a parameter.
    QTest::newRow("odd photo type") << "BEGIN:VCARD\nVERSION:4.0\nPHOTO:data:image/\t image/PNG ;base64," + imageBytes("PNG").toBase64()
            + "\nEND:VCARD\n";
    QTest::newRow("binary and uri") << lf("BEGIN:VCARD|VERSION:3.0|FN:K|KEY;ENCODING=b:AAECAwQ=|SOUND;VALUE=uri:http://x/s.wav|"
                                          "PHOTO;VALUE=uri:http://x/p.jpg|LOGO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=|END:VCARD|");
    // TYPE is read as a list; a photo type holding a comma must not be cut there.
    QTest::newRow("photo type with a comma") << lf("BEGIN:VCARD|PHOTO;MEDIATYPE=N,:P|END:VCARD|");
    // The writer puts the photo's type after all the parameters the line kept.
    QTest::newRow("photo with the most parameters, data uri")
        << "BEGIN:VCARD\nPHOTO" + QByteArray(";X=1").repeated(64) + ":data:image/png;base64,QUFB\nEND:VCARD\n";
    // Here 63 parameters and the TYPE make up the 64 slots. In the row before, all 64 are taken
    // and the type comes from the data URI, so it has to be written in addition to them.
    QTest::newRow("photo with the most parameters, uri")
        << "BEGIN:VCARD\nPHOTO" + QByteArray(";X=1").repeated(63) + ";TYPE=GIF:http://x\nEND:VCARD\n";
    // Other charsets' decoders can make line breaks or unpaired surrogates
    // out of the bytes of one line.
    QTest::newRow("ebcdic line break") << lf("BEGIN:VCARD|FN;CHARSET=IBM037:\xC1\x25\xC2|END:VCARD|");
    // The bytes 00 D8 form the unit D800, the first half of a pair, and the 'a' after it is no
    // second half. The length of 47 is given because the value contains NULs.
    QTest::newRow("utf-16 unpaired surrogate") << QByteArray("BEGIN:VCARD\nFN;CHARSET=UTF-16LE:\x00\xD8"
                                                             "a\x00\nEND:VCARD\n",
                                                             47);
    // Folded after "= ", the head read so far (quotes not yet closed, read
    // without them) could look quoted-printable and the break soft.
    QTest::newRow("no fold after = and space") << "BEGIN:VCARD\nNOTE;TYPE=\"x;QUOTED-PRINTABLE;a:" + QByteArray(41, 'a')
            + "= b\":v\nEND:VCARD\n";
    // The run of 200 is longer than a line of 75 octets, so a fold between two '=' cannot be
    // avoided. The lines must still be joined to the same value.
    QTest::newRow("run of = in an open quote") << "BEGIN:VCARD\nNOTE;TYPE=\"x;QUOTED-PRINTABLE;a:" + QByteArray(200, '=')
            + "\":v\nEND:VCARD\n";
    // The 30 euro signs take 90 octets and have to be folded. After "X-LONG:" a cut at 75 octets
    // would fall into the 23rd sign, so the writer must fold earlier. END:AGENDA and BEGIN:FOO are
    // ordinary properties here and do not end the card.
    QTest::newRow("odd but kept") << lf("BEGIN:VCARD|VERSION:3.0|FN:  spaced  |EMAIL;TYPE=:a@b|X-EMPTY:|X-P;Q=:v|"
                                        "X-CARET;P=a^^b^nc^'d:v|X-LONG:"
                                        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                                        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                                        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                                        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                                        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC|N:;;;;|END:AGENDA|BEGIN:FOO|END:VCARD|");
}

void TestVCardConverter::roundTrip()
{
    QFETCH(QByteArray, card);
    const VCardConverter converter;
    const Addressee a = converter.parseVCard(card);
    QVERIFY(!a.isEmpty());
    // Each card in its own version: 3.0 has no words for some of 4.0's forms.
    const VCardConverter::Version version = card.contains("VERSION:4.0") ? VCardConverter::v4_0 : VCardConverter::v3_0;
    const QByteArray written = converter.createVCard(a, version);
    checkWrittenLines(written);
    const Addressee b = converter.parseVCard(written);
    // The sizes must agree before the loop, which uses the places of one list to read from the
    // other.
    QCOMPARE(b.properties().size(), a.properties().size());
    // The comparison goes part by part first, so that a failure names the part that changed. The
    // check of the whole records after the loop would only say that they differ.
    for (int i = 0; i < a.properties().size(); ++i) {
        const VCardProperty pa = a.properties().at(i);
        const VCardProperty pb = b.properties().at(i);
        QCOMPARE(pb.group(), pa.group());
        QCOMPARE(pb.name(), pa.name());
        QCOMPARE(pb.rawValue(), pa.rawValue());
        QCOMPARE(pb.binaryValue(), pa.binaryValue());
        QCOMPARE(pb.parameters().size(), pa.parameters().size());
    }
    QCOMPARE(b, a);
    // Writing the card that was read back gives the same bytes again. A card that is loaded and
    // stored repeatedly thus does not grow or drift.
    QCOMPARE(converter.createVCard(b, version), written);
}

void TestVCardConverter::writtenText()
{
    const VCardConverter converter;
    // The 3.0 parts that keep a record of what the card held.
    const Addressee full =
        converter.parseVCard(crlf("BEGIN:VCARD|VERSION:2.1|N:Doe;John|FN:John Doe|ADR;HOME:;;1 Main St.;Town|ORG:ACME|BDAY:19700131|"
                                  "NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab|item1.X-FOO;X-Bar=Baz:qux|TEL;CELL:1|END:VCARD|"));
    const QByteArray text = converter.createVCard(full);
    // createVCard() without a version writes 3.0, and VERSION follows directly after BEGIN even
    // though the card was read as 2.1.
    QVERIFY(text.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    QVERIFY(text.endsWith("END:VCARD\r\n"));
    // The expected lines show what the move from 2.1 changes: a bare HOME gets its TYPE, the
    // parameter name X-Bar goes to upper case while its value stays, and the encoded line break
    // becomes "\n". The date and the group are left as they were.
    for (const char *line : {"N:Doe;John\r\n", "FN:John Doe\r\n", "ADR;TYPE=HOME:;;1 Main St.;Town\r\n", "ORG:ACME\r\n",
                             "BDAY:19700131\r\n", "NOTE:a\\nb\r\n", "item1.X-FOO;X-BAR=Baz:qux\r\n", "TEL;TYPE=CELL:1\r\n"})
        QVERIFY2(text.contains(line), line);
    QVERIFY(!text.contains("QUOTED-PRINTABLE"));

    // An empty record still makes a valid 3.0 card, and reads back empty.
    const QByteArray empty = converter.createVCard(Addressee());
    // 3.0 requires both FN and N, so they are written blank. The reader counts blank names as
    // nothing, which makes the trip back to an empty record possible.
    QCOMPARE(empty, QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nN:;;;;\r\nEND:VCARD\r\n"));
    QVERIFY(converter.parseVCard(empty).isEmpty());

    // Escaping of text set through the API, and folding of long values.
    Addressee a;
    a.setRealName(QStringLiteral("Doe, John; \\ Jr."));
    VCardProperty note("NOTE");
    // The 60 accented letters take 120 octets in UTF-8, so at least one fold falls among them and
    // has to respect the two-octet characters.
    note.setText(QStringLiteral("first line\nsecond line, ") + QString(60, QChar(0x00E9)) + QString(40, QLatin1Char('x')));
    a.insertProperty(note);
    // The pixels of this image are not set, so only its size is compared after reading.
    a.setPhoto(Picture(QImage(QSize(40, 40), QImage::Format_ARGB32)));
    const QByteArray out = converter.createVCard(a);
    checkWrittenLines(out);
    QVERIFY(out.contains("FN:Doe\\, John\\; \\\\ Jr.\r\n"));
    QVERIFY(out.contains("PHOTO;ENCODING=b;TYPE=PNG:"));
    const Addressee b = converter.parseVCard(out);
    QCOMPARE(b.realName(), a.realName());
    QCOMPARE(b.property("NOTE").text(), note.text());
    QCOMPARE(b.photo().data().size(), QSize(40, 40));
}

void TestVCardConverter::writeOtherVersions_data()
{
    // The version is kept as an int, a type QTest already knows, and is cast back to the enum in
    // the test.
    QTest::addColumn<int>("version");
    QTest::newRow("2.1") << int(VCardConverter::v2_1);
    QTest::newRow("4.0") << int(VCardConverter::v4_0);
}

void TestVCardConverter::writeOtherVersions()
{
    QFETCH(int, version);
    const VCardConverter converter;
    const Addressee a = converter.parseVCard("BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;J\xC3\xB6rg\r\nFN:J\xC3\xB6rg M\xC3\xBCller\r\n"
                                             "EMAIL:a@x.org\r\nEMAIL;TYPE=PREF:b@x.org\r\nTEL;TYPE=CELL:+49 1\r\n"
                                             "NOTE:two\\nlines\\, comma\r\nPHOTO;ENCODING=b;TYPE=PNG:"
                                             + imageBytes("PNG").toBase64() + "\r\nEND:VCARD\r\n");
    const QByteArray text = converter.createVCard(a, VCardConverter::Version(version));
    QVERIFY(text.contains(version == VCardConverter::v2_1 ? "VERSION:2.1\r\n" : "VERSION:4.0\r\n"));
    const Addressee b = converter.parseVCard(text);
    // The parts are compared through the accessors and not as whole records, because 2.1 and 4.0
    // may write the same fact with other parameters or escapes.
    QCOMPARE(b.realName(), a.realName());
    QCOMPARE(b.familyName(), a.familyName());
    QCOMPARE(b.givenName(), a.givenName());
    QCOMPARE(b.emails(), a.emails());
    // The second address is the preferred one, so the mark itself must survive the change of
    // version. Falling back to the first address would give the wrong result.
    QCOMPARE(b.preferredEmail(), QStringLiteral("b@x.org"));
    QCOMPARE(b.phoneNumbers(), a.phoneNumbers());
    QCOMPARE(b.property("NOTE").text(), QStringLiteral("two\nlines, comma"));
    QCOMPARE(b.photo().data(), a.photo().data());
}

void TestVCardConverter::separatorsOf21In30_data()
{
    QTest::addColumn<QByteArray>("line21");
    QTest::addColumn<QByteArray>("line30");

    // 2.1 knows no lists and escapes only the ';' of compound values; 3.0
    // reads ',' as a list separator and ';' as a part separator.
    QTest::newRow("comma in a note") << QByteArray("NOTE:Meet at 5, bring snacks") << QByteArray("NOTE:Meet at 5\\, bring snacks");
    // A ';' in a note is plain text in 2.1. Left bare in 3.0 it could be read as a separator, so
    // the writer has to escape it.
    QTest::newRow("bare semicolon in a note") << QByteArray("NOTE:first; second") << QByteArray("NOTE:first\\; second");
    // Gives the same 3.0 line as the bare ';' above, because both mean the same text in 2.1. The
    // escape must not be doubled.
    QTest::newRow("escaped semicolon in a note") << QByteArray("NOTE:first\\; second") << QByteArray("NOTE:first\\; second");
    // The separators are hidden in the encoding as =2C and =3B. They have to be escaped after
    // decoding, when they are visible as ',' and ';'.
    QTest::newRow("quoted-printable comma") << QByteArray("NOTE;ENCODING=QUOTED-PRINTABLE:a=2C b=3B c") << QByteArray("NOTE:a\\, b\\; c");
    // The backslash is text in 2.1 and must be doubled in 3.0. The one added before the comma must
    // not be doubled along with it.
    QTest::newRow("backslash and comma") << QByteArray("NOTE:C:\\dir, x") << QByteArray("NOTE:C:\\\\dir\\, x");
    QTest::newRow("formatted name") << QByteArray("FN:Doe, John") << QByteArray("FN:Doe\\, John");
    QTest::newRow("title") << QByteArray("TITLE:Head of Sales; Europe, Africa") << QByteArray("TITLE:Head of Sales\\; Europe\\, Africa");
    // In a compound value the bare ';' stays a separator, and only the comma inside a part is
    // escaped.
    QTest::newRow("comma in a name part") << QByteArray("N:Doe;John, Jr.;;;") << QByteArray("N:Doe;John\\, Jr.;;;");
    QTest::newRow("comma in a street") << QByteArray("ADR;HOME:;;Main St, Apt 4;Town;;;")
                                       << QByteArray("ADR;TYPE=HOME:;;Main St\\, Apt 4;Town;;;");
    QTest::newRow("organisation and unit") << QByteArray("ORG:ACME, Inc.;Sales") << QByteArray("ORG:ACME\\, Inc.;Sales");
    QTest::newRow("escaped semicolon in a part") << QByteArray("ORG:A\\;B;Sales") << QByteArray("ORG:A\\;B;Sales");
    // Where the commas are separators already, or the value is no text.
    QTest::newRow("categories stay a list") << QByteArray("CATEGORIES:Work,Friends") << QByteArray("CATEGORIES:Work,Friends");
    // The comma separates the items, while ';' has no such meaning in this property. The first
    // item is "R;D", so just its ';' is escaped.
    QTest::newRow("semicolon inside a category") << QByteArray("CATEGORIES:R;D,Friends") << QByteArray("CATEGORIES:R\\;D,Friends");
    // The commas are dialling pauses and not list separators. A backslash in front of them would
    // end up in the number.
    QTest::newRow("dial pauses") << QByteArray("TEL;CELL:+1 555 1234,,42") << QByteArray("TEL;TYPE=CELL:+1 555 1234,,42");
    QTest::newRow("url") << QByteArray("URL:http://example.org/a;b,c") << QByteArray("URL:http://example.org/a;b,c");
    QTest::newRow("geo") << QByteArray("GEO:52.5;13.4") << QByteArray("GEO:52.5;13.4");
    QTest::newRow("x- property") << QByteArray("X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Nick;1")
                                 << QByteArray("X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Nick;1");
}

void TestVCardConverter::separatorsOf21In30()
{
    QFETCH(QByteArray, line21);
    QFETCH(QByteArray, line30);

    const VCardConverter converter;
    const Addressee read21 = converter.parseVCard("BEGIN:VCARD\r\nVERSION:2.1\r\n" + line21 + "\r\nEND:VCARD\r\n");
    const QByteArray text30 = converter.createVCard(read21, VCardConverter::v3_0);
    // The line ends on both sides make sure that a whole line is matched and not a part of one.
    // New rows must be short enough not to be folded, or the search will miss them.
    QVERIFY2(text30.contains("\r\n" + line30 + "\r\n"), text30.constData());

    // A 3.0 reader takes from it what the 2.1 card said: the same text, parts and items.
    const QByteArray name = line21.left(qMin(line21.indexOf(';') < 0 ? line21.size() : line21.indexOf(';'), line21.indexOf(':')));
    // The name cut from the row ends at the first ';' or ':', whichever comes sooner: "NOTE:first;
    // second" gives NOTE and "ADR;HOME:;;Main St" gives ADR. A row without any ';' uses the colon
    // alone.
    const Addressee read30 = converter.parseVCard(text30);
    QCOMPARE(read30.property(name).text(), read21.property(name).text());
    // The parts and the list items are compared as well as the text, since a separator escaped
    // wrongly can leave the text alike and still change how it is divided.
    QCOMPARE(read30.property(name).components(), read21.property(name).components());
    QCOMPARE(read30.property(name).listValues(), read21.property(name).listValues());
    // And written as 2.1 again, the card reads as it did.
    const Addressee again = converter.parseVCard(converter.createVCard(read30, VCardConverter::v2_1));
    QCOMPARE(again.property(name).text(), read21.property(name).text());
}

void TestVCardConverter::editing()
{
    const VCardConverter converter;
    Addressee a = converter.parseVCard(lf("BEGIN:VCARD|VERSION:3.0|N:Doe;John;;Dr.;|EMAIL;TYPE=PREF:a@x.org|EMAIL:b@x.org|"
                                          "TEL;TYPE=HOME;TYPE=X-LABEL:1|END:VCARD|"));
    // The new name contains a ';'. The setter has to escape it inside N, or it would open a new
    // part and push the prefix out of its place.
    a.setGivenName(QStringLiteral("Jo; Ann"));
    QCOMPARE(a.givenName(), QStringLiteral("Jo; Ann"));
    QCOMPARE(a.familyName(), QStringLiteral("Doe"));
    QCOMPARE(a.prefix(), QStringLiteral("Dr."));
    a.setSuffix(QStringLiteral("III"));
    QCOMPARE(a.suffix(), QStringLiteral("III"));
    // The raw value shows that one part was replaced and the others kept, including the empty one
    // for the middle name. The suffix set above takes the fifth place.
    QCOMPARE(a.property("N").rawValue(), QStringLiteral("Doe;Jo\\; Ann;;Dr.;III"));

    a.setRealName(QStringLiteral("Jo Doe"));
    QCOMPARE(a.realName(), QStringLiteral("Jo Doe"));
    a.setUid(QStringLiteral("u-1"));
    QCOMPARE(a.uid(), QStringLiteral("u-1"));

    // The new address goes to the end of the list, and the preference moves to it from the first
    // address. Order and preference are separate things.
    a.insertEmail(QStringLiteral("c@x.org"), true);
    QCOMPARE(a.emails(), (QStringList {"a@x.org", "b@x.org", "c@x.org"}));
    QCOMPARE(a.preferredEmail(), QStringLiteral("c@x.org"));
    // The address differs from the stored one only in case, so it counts as the same. No entry is
    // added, the old spelling stays, and only the preference moves.
    a.insertEmail(QStringLiteral("B@x.org"), true);
    QCOMPARE(a.emails().size(), 3);
    QCOMPARE(a.preferredEmail(), QStringLiteral("b@x.org"));
    a.removeEmail(QStringLiteral("b@x.org"));
    QCOMPARE(a.preferredEmail(), QStringLiteral("a@x.org"));

    // The number "1" is there already, so its types are replaced and no second entry is made. The
    // number "2" after it is new and is added.
    a.insertPhoneNumber(PhoneNumber(QStringLiteral("1"), PhoneNumber::Work | PhoneNumber::Pref));
    a.insertPhoneNumber(PhoneNumber(QStringLiteral("2"), PhoneNumber::Cell));
    QCOMPARE(a.phoneNumbers().size(), 2);
    QCOMPARE(a.phoneNumbers().at(0).type(), PhoneNumber::Type(PhoneNumber::Work | PhoneNumber::Pref));
    // X-LABEL has no flag in PhoneNumber, so a change of types through the flags must leave it on
    // the property. The lookup ignores case.
    QVERIFY(a.properties("TEL").at(0).hasType(QStringLiteral("x-label")));
    // The number is given without types while the stored one has two, so removal goes by the
    // number alone.
    a.removePhoneNumber(PhoneNumber(QStringLiteral("1")));
    QCOMPARE(numbers(a.phoneNumbers()), QStringList {"2"});

    Addressee copy = a;
    // An empty name clears the formatted name. The original must keep its own, so a change to a
    // copy may not reach data the two might share.
    copy.setRealName(QString());
    QVERIFY(copy.realName().isEmpty());
    QCOMPARE(a.realName(), QStringLiteral("Jo Doe"));
    QVERIFY(copy != a);

    Addressee fresh;
    QVERIFY(fresh.isEmpty());
    // There is no N property yet, so the setter has to create one. The parts not set must then
    // read as empty.
    fresh.setFamilyName(QStringLiteral("Lee"));
    QCOMPARE(fresh.familyName(), QStringLiteral("Lee"));
    QVERIFY(fresh.givenName().isEmpty());
    fresh.setPhoto(Picture(QStringLiteral("http://example.org/a.png")));
    QVERIFY(!fresh.isEmpty());

    // A record changed through the setters has to meet the same rule as one that was only read:
    // written and read again, it is equal.
    const Addressee reread = converter.parseVCard(converter.createVCard(a));
    QCOMPARE(reread, a);
}

// Runs without a GUI application, which QImage does not need, so the tests work on machines
// without a display. The moc include below is needed because the class with Q_OBJECT is defined in
// a source file.
QTEST_GUILESS_MAIN(TestVCardConverter)
#include "tst_vcardconverter.moc"
