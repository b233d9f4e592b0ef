// The vCard reader's own base64 decoder against Qt's: the same bytes for
// every input, whatever it holds besides the alphabet.

#include <textcodec_p.h>

#include <QRandomGenerator>
#include <QTest>

using namespace VyContacts;

class TestTextCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void base64AsQtDecodesIt_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one group") << QByteArray("QUJD");
        QTest::newRow("padded once") << QByteArray("QUI=");
        QTest::newRow("padded twice") << QByteArray("QQ==");
        // Without padding, two characters left over carry 12 bits and give one byte, and three
        // carry 18 and give two.
        QTest::newRow("unpadded rest of two") << QByteArray("QUJDRA");
        QTest::newRow("unpadded rest of three") << QByteArray("QUJDREU");
        // Six bits are too few for a byte, so the last character is dropped.
        QTest::newRow("a lone character") << QByteArray("QUJDR");
        QTest::newRow("folded lines") << QByteArray("QUJD\r\n REVG\r\n R0hJ");
        QTest::newRow("spaces inside a group") << QByteArray("Q U J D");
        // Padding is skipped and does not end the input: six characters of the alphabet make 36
        // bits, so four bytes.
        QTest::newRow("padding in the middle") << QByteArray("QQ==QUJD");
        QTest::newRow("url alphabet is skipped") << QByteArray("-_-_QUJD");
        // Q and R give 12 bits: eight make the byte for A, and the four left over are dropped
        // though not zero.
        QTest::newRow("non-canonical last bits") << QByteArray("QR==");
        QTest::newRow("bytes above ASCII") << QByteArray("QU\xc3\xa9JD\xff");
        QTest::newRow("nothing of the alphabet") << QByteArray("==\r\n  ***");
        QTest::newRow("a photo's worth") << QByteArray("/9j/4AAQSkZJRgABAQ").repeated(300);
    }
    void base64AsQtDecodesIt()
    {
        QFETCH(QByteArray, input);
        QCOMPARE(TextCodec::decodeBase64(input.constData(), input.size()), QByteArray::fromBase64(input));
    }

    // Random mixtures of the alphabet, padding, line breaks and other bytes,
    // at every length up to a few groups and beyond.
    void base64AsQtDecodesRandomInput()
    {
        // A fixed seed, so a failure comes back on the next run.
        QRandomGenerator random(20261222);
        const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int round = 0; round < 20000; ++round) {
            // One round in ten may reach 1999 characters, the others stop at 39.
            const int length = int(random.bounded(round % 10 == 0 ? 2000 : 40));
            const int noise = int(random.bounded(5)); // how often something else comes in
            QByteArray input;
            for (int i = 0; i < length; ++i) {
                // A noise of 0 means the alphabet alone. Otherwise one character in noise * 8 is
                // foreign, so 1 gives the most and 4 the least.
                if (noise == 0 || random.bounded(noise * 8) != 0) {
                    input += alphabet.at(random.bounded(64));
                    continue;
                }
                static const char others[] = {'=', '\r', '\n', ' ', '\t', '-', '_', '.', '\0', char(0x80), char(0xff)};
                input += others[random.bounded(int(sizeof others))];
            }
            const QByteArray ours = TextCodec::decodeBase64(input.constData(), input.size());
            if (ours != QByteArray::fromBase64(input)) {
                // Percent-encoding keeps NUL and control characters readable in the report.
                QFAIL(qPrintable(QStringLiteral("differs for \"%1\"").arg(QString::fromLatin1(input.toPercentEncoding()))));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
