// A card's summary (what a list shows: names, e-mail addresses, numbers,
// the photo and where it lies) against the whole card read the usual way:
// every value the same, on odd, hostile and randomly damaged cards.
#include "addressee.h"
#include "phonenumber.h"
#include "picture.h"
#include "vcardconverter.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace VyContacts;

namespace
{
// The result is one unbroken line of base64, since toBase64() puts in no line ends. A row that
// needs a folded photo cuts it up itself, mostly with folded().
QByteArray jpegBase64(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes.toBase64();
}

// Cuts the text into pieces of @p width characters, each with the indent in front and CRLF behind,
// the last one too. 100 characters at width 60 give lines of 60 and 40, not counting the indent.
// Empty input gives an empty result, and @p width must be above zero or the loop would not
// advance.
QByteArray folded(const QByteArray &b64, const char *indent, int width)
{
    QByteArray out;
    for (int i = 0; i < b64.size(); i += width)
        out += indent + b64.mid(i, width) + "\r\n";
    return out;
}

// A file that cannot be opened reads as empty, just like an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fails the calling test when the summary of @p text says anything the whole card does not.
void compareWithWholeCard(const QByteArray &text)
{
    // The whole card is the yardstick and no expected values are written down. A failing QCOMPARE
    // returns from this function only, so a caller that loops has to ask
    // QTest::currentTestFailed() before it goes on.
    const VCardConverter converter;
    const Addressee whole = converter.parseVCard(text);
    const VCardConverter::Summary summary = converter.parseSummary(text);
    QCOMPARE(summary.holdsCard, !whole.isEmpty());
    QCOMPARE(summary.card.realName(), whole.realName());
    QCOMPARE(summary.card.givenName(), whole.givenName());
    QCOMPARE(summary.card.familyName(), whole.familyName());
    QCOMPARE(summary.card.emails(), whole.emails());
    QCOMPARE(summary.card.preferredEmail(), whole.preferredEmail());
    QCOMPARE(summary.card.phoneNumbers(), whole.phoneNumbers());
    QVERIFY(summary.card.photo() == whole.photo());
    // The location is checked in one direction. Where there is one, the card must have a photo and
    // photoAt() must read that same photo from the raw text. A summary that holds the photo
    // without a location passes as well.
    if (summary.photo.isValid()) {
        QVERIFY(!whole.photo().isEmpty());
        QVERIFY(VCardConverter::photoAt(text, summary.photo) == whole.photo());
    }
}
} // namespace

// The sameAsWholeCard tests take parseVCard() as the reference for parseSummary(). The photo tests
// compare with bytes the test put together itself, so they also pin down where a location starts
// and ends.
class TestVCardSummary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsWholeCard_data();
    void sameAsWholeCard();
    void sameAsWholeCardOnFiles();
    void sameAsWholeCardOnDamagedCards();
    void propertyLimitCountsWhatWasLeftOut();
    void photoLocation_data();
    void photoLocation();
    void photoAtRefusesAnotherLine();
};

// The row names tell what a card is meant to provoke, but nothing checks them: the one demand on
// each row is that both ways of reading agree.
void TestVCardSummary::sameAsWholeCard_data()
{
    QTest::addColumn<QByteArray>("card");
    const QByteArray jpeg = jpegBase64(QSize(12, 9));

    QTest::newRow("plain 3.0") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John\r\nFN:John Doe\r\nEMAIL:j@x.org\r\n"
                                             "TEL;TYPE=CELL:+1 555\r\nORG:ACME\r\nEND:VCARD\r\n");
    // The first FN that is kept decides, also an empty one with parameters.
    QTest::newRow("empty FN with a parameter first")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN;LANGUAGE=de:\nFN:Later\nN:L;A\nEND:VCARD\n");
    // Differs from the row before in that the empty FN has no parameter, and from the next in that
    // the empty N has no group in front.
    QTest::newRow("empty FN and N dropped") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:\nN:;;;;\nFN:Second\nN:Two;B\nEND:VCARD\n");
    QTest::newRow("grouped empty N kept") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nitem1.N:;;;;\nN:Doe;Jane\nEND:VCARD\n");
    QTest::newRow("names after other lines") << QByteArray(
        "BEGIN:VCARD\nVERSION:4.0\nNOTE:x\nADR:;;a;b\nfn:Low Case\nn:Case;Low\nEND:VCARD\n");
    QTest::newRow("only an organisation") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nORG:Only Org\nEND:VCARD\n");
    QTest::newRow("only a version") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n");
    QTest::newRow("no card") << QByteArray("hello world\n");
    QTest::newRow("preferred address") << QByteArray(
        "BEGIN:VCARD\nVERSION:4.0\nEMAIL:a@x\nEMAIL;PREF=1:b@x\nEMAIL;TYPE=pref:c@x\nEND:VCARD\n");
    QTest::newRow("tel uri and types") << QByteArray(
        "BEGIN:VCARD\nVERSION:4.0\nTEL;VALUE=uri;TYPE=\"voice,cell\":tel:+49-170\nTEL:\nEND:VCARD\n");
    // The "=" at the end of the N line is a soft line break of quoted-printable: the value goes on
    // in the next line without an indent, so "J=" and "=C3=B6rg" join to "Jörg".
    QTest::newRow("2.1 quoted-printable name") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\n"
        "=C3=B6rg\r\nFN;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg, M=C3=BCller\r\nEND:VCARD\r\n");
    // folded() ends its last line with CRLF, so the CRLF added here makes the blank line that
    // closes a 2.1 base64 block. Without an indent, nothing else sets the data lines apart from
    // properties.
    QTest::newRow("2.1 unindented base64 photo")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nPHOTO;JPEG;ENCODING=BASE64:" + folded(jpeg, "", 60) + "\r\nTEL:1\r\nEND:VCARD\r\n";
    QTest::newRow("2.1 indented base64 photo") << "BEGIN:VCARD\r\nVERSION:2.1\r\nPHOTO;ENCODING=BASE64;JPEG:\r\n" + folded(jpeg, "  ", 72)
            + "\r\nEMAIL:a@x\r\nEND:VCARD\r\n";
    // The first 20 characters stand on the property line and the rest follows in lines that start
    // with one space. The replace() works on the folded part alone, which is the only one with
    // CRLF.
    QTest::newRow("3.0 folded photo, lf") << "BEGIN:VCARD\nVERSION:3.0\nPHOTO;ENCODING=b;TYPE=JPEG:" + jpeg.left(20) + "\n"
            + folded(jpeg.mid(20), " ", 74).replace("\r\n", "\n") + "FN:B\nEND:VCARD\n";
    QTest::newRow("4.0 data uri photo") << "BEGIN:VCARD\nVERSION:4.0\nPHOTO:data:image/jpeg;base64," + jpeg + "\nEND:VCARD\n";
    // The first PHOTO has no data, so a reader that settles for the first photo line it meets
    // would end up with none.
    QTest::newRow("unusable photo, then one") << "BEGIN:VCARD\nVERSION:3.0\nPHOTO;ENCODING=b:\nPHOTO;ENCODING=b;TYPE=JPEG:" + jpeg
            + "\nEND:VCARD\n";
    QTest::newRow("photo url only") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nPHOTO;VALUE=uri:http://example.org/a.jpg\nFN:U\nEND:VCARD\n");
    // The text stops right after the photo data, with no line end and no END, so the last property
    // has to be finished by the end of the input.
    QTest::newRow("photo as the last line, no end") << "BEGIN:VCARD\nVERSION:3.0\nFN:T\nPHOTO;ENCODING=b;TYPE=JPEG:" + jpeg;
    QTest::newRow("cr line ends") << "BEGIN:VCARD\rVERSION:3.0\rFN:C R\rPHOTO;ENCODING=b:" + jpeg + "\rEMAIL:c@r\rEND:VCARD\r";
    // The inner card brings an FN and an EMAIL of its own, which tests that both readers credit
    // them to the same card.
    QTest::newRow("embedded agent card") << QByteArray("BEGIN:VCARD\nVERSION:2.1\nAGENT:\nBEGIN:VCARD\nFN:Agent\nEMAIL:agent@x\nEND:VCARD\n"
                                                       "FN:Owner\nEND:VCARD\n");
    QTest::newRow("second BEGIN ends the card") << QByteArray("BEGIN:VCARD\nFN:First\nBEGIN:VCARD\nFN:Second\nEND:VCARD\n");
    QTest::newRow("malformed names skipped") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nF N:x\nEM@IL:y\nFN:Kept\nEND:VCARD\n");
    const QString wide =
        QStringLiteral("BEGIN:VCARD\r\nFN:Wide\r\nPHOTO;ENCODING=b:") + QString::fromLatin1(jpeg) + QStringLiteral("\r\nEND:VCARD\r\n");
    // QString::size() counts 16-bit units, hence twice that many bytes. The two bytes in front are
    // the mark for little-endian UTF-16.
    QTest::newRow("utf-16") << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
}

void TestVCardSummary::sameAsWholeCard()
{
    QFETCH(QByteArray, card);
    compareWithWholeCard(card);
}

void TestVCardSummary::sameAsWholeCardOnFiles()
{
    // The cards of phones and programs, and the inputs the fuzzer found odd.
    int files = 0;
    for (const char *dir : {SOREVAN_CARD_CORPUS, SOREVAN_FUZZ_CORPUS}) {
        const QDir d(QString::fromUtf8(dir));
        for (const QString &name : d.entryList(QDir::Files)) {
            const QByteArray text = readFile(d.filePath(name));
            compareWithWholeCard(text);
            // Without this check the loop would run on after a failed comparison, and the log
            // would not tell which file caused it.
            if (QTest::currentTestFailed()) {
                qWarning() << "in" << name;
                return;
            }
            ++files;
        }
    }
    // An empty or misplaced corpus would otherwise pass without one comparison.
    QVERIFY(files > 10);
}

void TestVCardSummary::sameAsWholeCardOnDamagedCards()
{
    // Cards cut, doubled and bent at random places: whatever the reader
    // makes of them, the summary makes the same.
    QList<QByteArray> cards;
    for (const char *dir : {SOREVAN_CARD_CORPUS, SOREVAN_FUZZ_CORPUS}) {
        const QDir d(QString::fromUtf8(dir));
        for (const QString &name : d.entryList(QDir::Files))
            cards << readFile(d.filePath(name));
    }
    QVERIFY(!cards.isEmpty());
    // The seed is fixed, so a failing round comes back when the same build runs again over the
    // same corpus. Another random call, or another file in the corpus, shifts the rounds after it.
    QRandomGenerator random(20270103);
    const QByteArray pieces[] = {"\r\n",
                                 "\n",
                                 " ",
                                 "=",
                                 ":",
                                 ";",
                                 "\r\n ",
                                 "PHOTO;ENCODING=b:",
                                 "FN:",
                                 "END:VCARD\r\n",
                                 "BEGIN:VCARD\r\n",
                                 "VERSION:2.1\r\n",
                                 "\r\n\r\n",
                                 "EMAIL;PREF:"};
    for (int round = 0; round < 3000; ++round) {
        QByteArray text = cards.at(random.bounded(int(cards.size())));
        // The upper bound is excluded, so a card gets one to four edits. A removal can empty the
        // text, and then there is no position left to edit.
        for (int edits = random.bounded(1, 5); edits > 0 && !text.isEmpty(); --edits) {
            const int at = random.bounded(int(text.size()));
            switch (random.bounded(3)) {
            case 0:
                text.remove(at, random.bounded(1, 40));
                break;
            case 1:
                text.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
                break;
            default:
                // Copies up to 79 bytes from anywhere in the card to the chosen place. mid() stops
                // at the end of the text, so the copy may be shorter, and it may begin or end in
                // the middle of a line.
                text.insert(at, text.mid(random.bounded(int(text.size())), random.bounded(1, 80)));
                break;
            }
        }
        compareWithWholeCard(text);
        if (QTest::currentTestFailed()) {
            qWarning() << "round" << round << "card" << text;
            return;
        }
    }
}

void TestVCardSummary::propertyLimitCountsWhatWasLeftOut()
{
    // Past the limit nothing is kept, however few of the properties before
    // it a summary keeps: the e-mail address after them is dropped by both.
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Many\r\n";
    for (int i = 0; i < 100000; ++i)
        card += "NOTE:n\r\n";
    card += "EMAIL:late@x.org\r\nEND:VCARD\r\n";
    // Once for the whole card, once for its summary, once more below.
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too many vCard properties")));
    compareWithWholeCard(card);
    // The comparison above would also pass if both readers kept the late address. This shows that
    // it is really dropped.
    QVERIFY(VCardConverter().parseSummary(card).card.emails().isEmpty());
}

void TestVCardSummary::photoLocation_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("version21");
    const QByteArray jpeg = jpegBase64(QSize(8, 8));
    // The expected line runs from the property name through the CRLF of the last folded piece. The
    // blank line that the card adds after it is not part of the location.
    const QByteArray line21 = "PHOTO;ENCODING=BASE64;JPEG:\r\n" + folded(jpeg, "  ", 72);
    QTest::newRow("2.1 block") << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\n" + line21 + "\r\nEND:VCARD\r\n" << line21 << true;
    const QByteArray line30 = "PHOTO;ENCODING=b;TYPE=JPEG:" + jpeg + "\n";
    QTest::newRow("3.0 line") << "BEGIN:VCARD\nVERSION:3.0\nFN:B\n" + line30 + "TEL:1\nEND:VCARD\n" << line30 << false;
    const QByteArray second = "PHOTO:data:image/jpeg;base64," + jpeg + "\r\n";
    QTest::newRow("the usable one of two") << "BEGIN:VCARD\r\nVERSION:4.0\r\nPHOTO:\r\n" + second + "END:VCARD\r\n" << second << false;
}

void TestVCardSummary::photoLocation()
{
    QFETCH(QByteArray, card);
    QFETCH(QByteArray, line);
    QFETCH(bool, version21);
    const VCardConverter::Summary summary = VCardConverter().parseSummary(card);
    QVERIFY(summary.photo.isValid());
    // Offset and size count bytes of the raw card, folds and line end included, so cutting them
    // out must give back the very bytes the row was built from.
    QCOMPARE(card.mid(summary.photo.offset, summary.photo.size), line);
    QCOMPARE(summary.photo.version21, version21);
    QCOMPARE(VCardConverter::photoAt(card, summary.photo).data().size(), QSize(8, 8));
}

void TestVCardSummary::photoAtRefusesAnotherLine()
{
    // A location that does not name a photo line (the text changed, a damaged
    // record) gives no photo rather than something else's bytes.
    const QByteArray card = "BEGIN:VCARD\nVERSION:3.0\nFN:A\nNOTE:" + jpegBase64(QSize(4, 4))
        + "\nPHOTO;ENCODING=b:" + jpegBase64(QSize(4, 4)) + "\nEND:VCARD\n";
    const VCardConverter::Summary summary = VCardConverter().parseSummary(card);
    QVERIFY(summary.photo.isValid());
    const qsizetype note = card.indexOf("NOTE:");
    // The range covers the NOTE line with its line end, and its value is the base64 of a real
    // JPEG. Only the property name can give it away.
    QVERIFY(VCardConverter::photoAt(card, {note, card.indexOf('\n', note) + 1 - note, false}).isEmpty());
    // Twelve bytes from the start are exactly "BEGIN:VCARD" and its line end, a complete line of
    // another kind.
    QVERIFY(VCardConverter::photoAt(card, {0, 12, false}).isEmpty());
    // Starts two bytes before the end and asks for 50, so it reaches 48 bytes past the text.
    QVERIFY(VCardConverter::photoAt(card, {card.size() - 2, 50, false}).isEmpty());
    QVERIFY(VCardConverter::photoAt(card, {-1, 0, false}).isEmpty());
    // The location from the summary still works on the same card, so the refusals above do not
    // come from a photoAt() that refuses everything.
    QVERIFY(!VCardConverter::photoAt(card, summary.photo).isEmpty());
}

QTEST_GUILESS_MAIN(TestVCardSummary)
#include "tst_vcardsummary.moc"
