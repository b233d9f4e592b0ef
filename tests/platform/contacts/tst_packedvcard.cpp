// Keeping cards small: packed vCard text, and photos decoded only when asked
// for and kept only in a bounded cache.

#include <packedvcard.h>
#include <photocache_p.h>
#include <picture.h>
#include <vcardconverter.h>

#include <QBuffer>
#include <QDataStream>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

using namespace VyContacts;

namespace
{
// A PNG file's bytes in memory, for an image of one colour. QBuffer writes straight into the
// returned array.
QByteArray png(int w, int h, Qt::GlobalColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An image file's bytes in the given format. The colours are split at width / 2, so an odd width
// gives the blue half the extra column: 301 pixels are 150 red and 151 blue.
QByteArray encoded(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    // A left half red and a right half blue, to see that the whole image was scaled, not cut.
    image.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A complete card with an embedded base64 photo. The photo is 8 + i pixels wide and 8 high, so
// different numbers give different photo bytes, and the decoded size tells which card an image
// came from: photoCard(3) holds one of 11 x 8.
QByteArray photoCard(int i)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Card " + QByteArray::number(i)
        + "\r\nPHOTO;ENCODING=b;TYPE=PNG:" + png(8 + i, 8, Qt::red).toBase64() + "\r\nEND:VCARD\r\n";
}
}

// PhotoCache is shared by the whole process, so the photo tests depend on cleanup() emptying it
// between them. They compare decodeCount() with a value taken beforehand, as earlier tests may
// already have decoded photos.
class TestPackedVCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also after a failed one.
    // Without it the small limits some tests set would carry over, and the exact entry counts
    // others check would be wrong.
    void cleanup()
    {
        PhotoCache::setLimits(128, 16 * 1024 * 1024);
        PhotoCache::clear();
    }

    void textComesBackAsItWas_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("null") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("short") << QByteArray("BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n");
        QTest::newRow("long text") << QByteArray("BEGIN:VCARD\r\n") + QByteArray("NOTE:la la la la\r\n").repeated(200) + "END:VCARD\r\n";
        QTest::newRow("large card") << QByteArray("BEGIN:VCARD\r\n") + QByteArray("NOTE:la la la la\r\n").repeated(2000) + "END:VCARD\r\n";
        QTest::newRow("with a photo") << photoCard(3);
        QByteArray noise(5000, Qt::Uninitialized);
        for (int i = 0; i < noise.size(); ++i) {
            // Calculated rather than random, so a failure can be repeated: i = 3 gives (23757 + 1)
            // % 251 = 164.
            noise[i] = char((i * 7919 + i / 3) % 251);
        }
        QTest::newRow("incompressible") << noise;
    }
    void textComesBackAsItWas()
    {
        QFETCH(QByteArray, text);
        const PackedVCard packed(text);
        QCOMPARE(packed.text(), text);
        QCOMPARE(packed.size(), text.size());
        // Packing must not make a card larger, even the incompressible one. An empty text is
        // exempt.
        QVERIFY(packed.packedSize() <= qMax<qsizetype>(text.size(), 0) || text.isEmpty());
        QCOMPARE(packed.addressee(), VCardConverter().parseVCard(text));

        // The stream form has to restore an equal card and the same text. The inner scope ends the
        // writing stream before the bytes are read.
        QByteArray stored;
        {
            QDataStream out(&stored, QIODevice::WriteOnly);
            out << packed;
        }
        PackedVCard back;
        QDataStream in(stored);
        in >> back;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(back, packed);
        QCOMPARE(back.text(), text);
    }

    // Only texts that must shrink are listed, unlike the round trip above, which also takes empty
    // and incompressible ones.
    void textIsPackedSmall_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("small card") << QByteArray(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lovelace;Ada;;;\r\nFN:Ada Lovelace\r\nTEL;TYPE=CELL:+44 20 7946 0000\r\n"
            "EMAIL;TYPE=INTERNET:ada@example.org\r\nEND:VCARD\r\n");
        QTest::newRow("long text") << QByteArray("BEGIN:VCARD\r\n") + QByteArray("NOTE:la la la la\r\n").repeated(200) + "END:VCARD\r\n";
        QTest::newRow("large card") << QByteArray("BEGIN:VCARD\r\n") + QByteArray("NOTE:la la la la\r\n").repeated(2000) + "END:VCARD\r\n";
    }
    void textIsPackedSmall()
    {
        QFETCH(QByteArray, text);
        const PackedVCard packed(text);
        QVERIFY(packed.isCompressed());
        // Even a card of a few lines gains, its property names being known words.
        QVERIFY2(packed.packedSize() < text.size() * 3 / 4, qPrintable(QString::number(packed.packedSize())));
        // What a card keeps for life is its packed size, not the room compressing needed.
        QVERIFY(packed.packedBytes().capacity() <= packed.packedSize() + 16);
    }

    // Each thread packs with its own compressor; many at once must not mix.
    void packsInManyThreadsAtOnce()
    {
        const int threads = 8;
        const int cardsPerThread = 300;
        std::atomic<int> wrong {0};
        std::vector<std::unique_ptr<QThread>> workers;
        for (int t = 0; t < threads; ++t) {
            // t is captured by value, because the loop changes it while the threads already run.
            // The counter is shared by reference and atomic, since several workers may raise it at
            // once.
            workers.emplace_back(QThread::create([t, &wrong] {
                for (int i = 0; i < cardsPerThread; ++i) {
                    // Gives every card of the run its own number: thread 2 at i = 5 packs card
                    // 605, whose note repeats five bytes 605 times. Text from another thread's
                    // card would therefore show up as a difference.
                    const int n = t * cardsPerThread + i;
                    const QByteArray text = i % 10 == 0 ? photoCard(n % 40)
                                                        : "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Card " + QByteArray::number(n)
                            + "\r\nNOTE:" + QByteArray("note ").repeated(n % 900) + "\r\nEND:VCARD\r\n";
                    const PackedVCard packed(text);
                    // Checks both ways back to the text: from the object itself and from its
                    // packed bytes with the size and compression flag handed over separately. A
                    // mismatch is only counted here and judged after the workers have ended.
                    if (packed.text() != text
                        || PackedVCard::fromPacked(packed.packedBytes(), packed.size(), packed.isCompressed()).text() != text) {
                        ++wrong;
                    }
                }
            }));
            workers.back()->start();
        }
        // Every worker has to finish before the counter is read, and before the objects the
        // lambdas refer to go out of scope.
        for (const auto &worker : workers) {
            QVERIFY(worker->wait(60000));
        }
        QCOMPARE(wrong.load(), 0);
    }

    // A packed form that does not unpack to the size given is refused.
    // Cards read at once keep their texts in one block until they are
    // packed; what packing gives owns its bytes, whatever the text was.
    void cardsOfABlockOutliveIt()
    {
        QByteArray noise(2000, Qt::Uninitialized);
        // Repeatable noise: the unsigned arithmetic wraps at 32 bits, and each byte is the top one
        // of the new state.
        quint32 x = 7;
        for (char &c : noise) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        // A mix that takes different paths through packing: a short card, two with photos, noise
        // that hardly compresses, and an empty text.
        const QList<QByteArray> texts = {"BEGIN:VCARD\r\nFN:Short\r\nEND:VCARD\r\n", photoCard(3), photoCard(40), noise, QByteArray()};
        QList<PackedVCard> packed;
        {
            // The block and the unpacked cards live only in this scope, while the packed results
            // are collected outside it. That lets the checks further down run once nothing holds
            // the block any more.
            qsizetype total = 0;
            for (const QByteArray &text : texts) {
                total += text.size();
            }
            std::shared_ptr<char> block = PackedVCard::newTextBlock(total);
            QVERIFY(block);
            QList<qsizetype> offsets;
            qsizetype filled = 0;
            for (const QByteArray &text : texts) {
                // Each text starts where the one before it ended. The first is 34 bytes long, so
                // the second starts at offset 34, and the empty last one gets an offset equal to
                // the total, with nothing to read there.
                offsets << filled;
                memcpy(block.get() + filled, text.constData(), size_t(text.size()));
                filled += text.size();
            }
            QList<PackedVCard> cards;
            for (qsizetype i = 0; i < texts.size(); ++i) {
                cards << PackedVCard::unpackedIn(block, offsets.at(i), texts.at(i).size());
                QVERIFY(!cards.last().isPacked());
                QCOMPARE(cards.last().text(), texts.at(i));
                // Equality goes by the card's text, so an unpacked card equals one made from the
                // same bytes in the usual way.
                QVERIFY(cards.last() == PackedVCard(texts.at(i)));
            }
            block.reset(); // the cards hold it now
            for (const PackedVCard &card : cards) {
                packed << card.packed();
                QVERIFY(packed.last().isPacked());
                QVERIFY(packed.last().isSameCard(packed.last()));
                // isSameCard is narrower than equality: a packed card is the same as itself, but
                // not the same as the unpacked one it was made from, although both have the same
                // text.
                QVERIFY(!packed.last().isSameCard(card));
            }
        }
        // The block is gone (its pages unmapped: a read of them would crash); what comes next takes the memory.
        QList<QByteArray> filler;
        // Takes and fills 64 * 4096 bytes, 256 KiB, with letters. A packed card still pointing
        // into released heap memory would then be likely to show them in the comparison below.
        for (int i = 0; i < 64; ++i) {
            filler << QByteArray(4096, char('A' + i % 26));
        }
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QCOMPARE(packed.at(i).text(), texts.at(i));
            QCOMPARE(packed.at(i).size(), texts.at(i).size());
        }
    }

    void mismatchedPackedFormIsRefused()
    {
        const QByteArray text = QByteArray("BEGIN:VCARD\r\n") + QByteArray("NOTE:x\r\n").repeated(100) + "END:VCARD\r\n";
        const PackedVCard packed(text);
        QVERIFY(packed.isCompressed());
        // Each call spoils one thing: a size one byte too large (825 for a text of 824), packed
        // data cut to its first 3 bytes, and plain text passed off as compressed. All must give a
        // null card. The same plain text, declared as uncompressed, is accepted.
        QVERIFY(PackedVCard::fromPacked(packed.packedBytes(), packed.size() + 1, true).isNull());
        QVERIFY(PackedVCard::fromPacked(packed.packedBytes().left(3), packed.size(), true).isNull());
        QVERIFY(PackedVCard::fromPacked(text, text.size(), true).isNull());
        QCOMPARE(PackedVCard::fromPacked(text, text.size(), false).text(), text);
    }

    void damagedStreamIsRefused_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("flip");
        // A row damages the stream in one way: cut is the number of bytes taken off the end, and
        // flip is the index of a byte to change, with -1 for none.
        QTest::newRow("truncated") << 10 << -1;
        QTest::newRow("size changed") << 0 << 3;
    }
    void damagedStreamIsRefused()
    {
        QFETCH(int, cut);
        QFETCH(int, flip);
        QByteArray stored;
        {
            QDataStream out(&stored, QIODevice::WriteOnly);
            out << PackedVCard(QByteArray("BEGIN:VCARD\r\n") + QByteArray("NOTE:x\r\n").repeated(100));
        }
        stored.chop(cut);
        if (flip >= 0) {
            // Inverts a single bit, leaving the length of the stream as it was, so the damage must
            // be noticed from the content.
            stored[flip] = char(stored.at(flip) ^ 0x10);
        }
        PackedVCard back;
        QDataStream in(stored);
        in >> back;
        // The reader must see the failure in the stream's status, and the card must not keep
        // half-read content.
        QVERIFY(in.status() != QDataStream::Ok);
        QVERIFY(back.isNull());
    }

    // A record keeps its photo's bytes; the decoded image lives in the cache,
    // which never holds more than its limits.
    void decodedPhotosAreBounded()
    {
        // The entry limit of 4 is what counts here, as ten photos of at most 17 x 8 pixels stay
        // far below a mebibyte.
        PhotoCache::setLimits(4, 1024 * 1024);
        const qint64 before = PhotoCache::decodeCount();
        QList<Addressee> cards;
        for (int i = 0; i < 10; ++i) {
            cards << VCardConverter().parseVCard(photoCard(i));
        }
        QCOMPARE(PhotoCache::decodeCount(), before); // reading decodes nothing
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(cards.at(i).photo().data().size(), QSize(8 + i, 8));
        }
        QCOMPARE(PhotoCache::decodeCount(), before + 10);
        QCOMPARE(PhotoCache::count(), 4);
        // The most recent ones are found again; older ones are decoded anew.
        QCOMPARE(cards.at(9).photo().data().size(), QSize(17, 8));
        QCOMPARE(PhotoCache::decodeCount(), before + 10);
        QCOMPARE(cards.at(0).photo().data().size(), QSize(8, 8));
        QCOMPARE(PhotoCache::decodeCount(), before + 11);
        QCOMPARE(PhotoCache::count(), 4);

        // The byte limit holds as well.
        PhotoCache::setLimits(100, 3 * 8 * 12 * 4);
        QVERIFY(PhotoCache::cost() <= 3 * 8 * 12 * 4);
        PhotoCache::setLimits(0, 0);
        QCOMPARE(PhotoCache::count(), 0);
        // With the cache switched off, a photo is still decoded and returned; it is just not kept.
        QCOMPARE(cards.at(5).photo().data().size(), QSize(13, 8));
        QCOMPARE(PhotoCache::count(), 0);
    }

    void photoDecodedAtTheSizeAsked_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("expected");

        // A JPEG is scaled by its decoder by powers of two, then to the size;
        // any other format after decoding. The aspect is kept, and a photo is never enlarged.
        QTest::newRow("jpeg, an eighth") << QByteArray("JPEG") << QSize(512, 512) << QSize(64, 64) << QSize(64, 64);
        QTest::newRow("jpeg, odd factor") << QByteArray("JPEG") << QSize(106, 106) << QSize(64, 64) << QSize(64, 64);
        QTest::newRow("jpeg, wide") << QByteArray("JPEG") << QSize(400, 300) << QSize(64, 64) << QSize(64, 48);
        // The longer side decides the scale: 602 becomes 64, and 301 * 64 / 602 gives 32.
        QTest::newRow("jpeg, tall, odd size") << QByteArray("JPEG") << QSize(301, 602) << QSize(64, 64) << QSize(32, 64);
        QTest::newRow("png, wide") << QByteArray("PNG") << QSize(300, 100) << QSize(48, 48) << QSize(48, 16);
        QTest::newRow("smaller than asked") << QByteArray("PNG") << QSize(40, 30) << QSize(64, 64) << QSize(40, 30);
        QTest::newRow("a non-square box") << QByteArray("JPEG") << QSize(200, 200) << QSize(100, 20) << QSize(20, 20);
        // In proportion the height would be 2 * 64 / 1000, about 0.13, and a rounded 0 would give
        // an empty image, so a side keeps at least one pixel.
        QTest::newRow("thin line stays a pixel") << QByteArray("PNG") << QSize(1000, 2) << QSize(64, 64) << QSize(64, 1);
        QTest::newRow("no size asked: the whole photo") << QByteArray("JPEG") << QSize(300, 200) << QSize() << QSize(300, 200);
        // A decoded side is limited to 1024 when a larger size is asked for: 3000 x 1500 comes out
        // as 1024 x 512.
        QTest::newRow("beyond the largest side") << QByteArray("JPEG") << QSize(3000, 1500) << QSize(4000, 4000) << QSize(1024, 512);
    }

    void photoDecodedAtTheSizeAsked()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, source);
        QFETCH(QSize, asked);
        QFETCH(QSize, expected);
        Picture picture;
        picture.setRawData(encoded(source, format.constData()));
        const QImage image = picture.data(asked);
        QCOMPARE(image.size(), expected);
        // Both halves are still there, in their places.
        const QRgb left = image.pixel(0, image.height() / 2);
        const QRgb right = image.pixel(image.width() - 1, image.height() / 2);
        // The samples are taken at the outer edges, away from the border where scaling mixes the
        // colours. The thresholds leave room for JPEG's losses, and in a very narrow image the
        // edges themselves could be mixed.
        if (expected.width() > 4) {
            QVERIFY2(qRed(left) > 200 && qBlue(left) < 60, qPrintable(QString::number(left, 16)));
            QVERIFY2(qBlue(right) > 200 && qRed(right) < 60, qPrintable(QString::number(right, 16)));
        }
    }

    // A list's avatars and a details view's photo are entries of their own:
    // asking for one size again decodes nothing, asking for another decodes once.
    void cacheServesEachSize()
    {
        Picture picture;
        picture.setRawData(encoded(QSize(256, 256), "JPEG"));
        const qint64 before = PhotoCache::decodeCount();
        // Three sizes of one photo cost three decodes. The second round asks for the same three
        // and must find them all, so neither the photo bytes alone nor the latest size can be what
        // an entry is looked up by.
        QCOMPARE(picture.data(QSize(64, 64)).size(), QSize(64, 64));
        QCOMPARE(picture.data().size(), QSize(256, 256));
        QCOMPARE(picture.data(QSize(32, 32)).size(), QSize(32, 32));
        QCOMPARE(PhotoCache::decodeCount(), before + 3);
        QCOMPARE(picture.data(QSize(64, 64)).size(), QSize(64, 64));
        QCOMPARE(picture.data().size(), QSize(256, 256));
        QCOMPARE(picture.data(QSize(32, 32)).size(), QSize(32, 32));
        QCOMPARE(PhotoCache::decodeCount(), before + 3);
        QCOMPARE(PhotoCache::count(), 3);
        // A picture holding an image it was given scales that one.
        QImage given(90, 30, QImage::Format_RGB32);
        given.fill(Qt::green);
        // The 90 x 30 image is fitted into 30 x 30 as 30 x 10. No encoded bytes need reading, so
        // the decode count does not move.
        QCOMPARE(Picture(given).data(QSize(30, 30)).size(), QSize(30, 10));
        QCOMPARE(PhotoCache::decodeCount(), before + 3);
    }

    void givenImageIsKept()
    {
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(Qt::green);
        const Picture picture(image);
        QCOMPARE(picture.data(), image);
        // A picture made from an image must still offer encoded bytes, and giving a copy new bytes
        // must leave the original's image alone.
        QVERIFY(!picture.rawData().isEmpty());
        Picture copy = picture;
        copy.setRawData(png(5, 5, Qt::blue));
        QCOMPARE(copy.data().size(), QSize(5, 5));
        QCOMPARE(picture.data(), image);
    }

    void badBytesGiveANullImage()
    {
        Picture picture;
        picture.setRawData("not an image", QStringLiteral("png"));
        QVERIFY(picture.data().isNull());
        // A failed decode gives a null image and must not take up a cache entry, even though the
        // type given claims a known format.
        QCOMPARE(PhotoCache::count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPackedVCard)
#include "tst_packedvcard.moc"
