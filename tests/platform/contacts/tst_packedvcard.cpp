// Keeping cards small: packed vCard text, and photos decoded only when asked
// for and kept only in a bounded cache.

#include <packedvcard.h>
#include <photocache_p.h>
#include <picture.h>
#include <vcardconverter.h>

#include <QBuffer>
#include <QDataStream>
#include <QTest>

using namespace VyContacts;

namespace
{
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

QByteArray photoCard(int i)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Card " + QByteArray::number(i)
        + "\r\nPHOTO;ENCODING=b;TYPE=PNG:" + png(8 + i, 8, Qt::red).toBase64() + "\r\nEND:VCARD\r\n";
}
}

class TestPackedVCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("with a photo") << photoCard(3);
        QByteArray noise(5000, Qt::Uninitialized);
        for (int i = 0; i < noise.size(); ++i) {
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
        QVERIFY(packed.packedSize() <= qMax<qsizetype>(text.size(), 0) || text.isEmpty());
        QCOMPARE(packed.addressee(), VCardConverter().parseVCard(text));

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

    void textIsPackedSmall()
    {
        const QByteArray text = QByteArray("BEGIN:VCARD\r\n") + QByteArray("NOTE:la la la la\r\n").repeated(200) + "END:VCARD\r\n";
        QVERIFY(PackedVCard(text).packedSize() < text.size() / 4);
    }

    void damagedStreamIsRefused_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("flip");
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
            stored[flip] = char(stored.at(flip) ^ 0x10);
        }
        PackedVCard back;
        QDataStream in(stored);
        in >> back;
        QVERIFY(in.status() != QDataStream::Ok);
        QVERIFY(back.isNull());
    }

    // A record keeps its photo's bytes; the decoded image lives in the cache,
    // which never holds more than its limits.
    void decodedPhotosAreBounded()
    {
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
        QCOMPARE(cards.at(5).photo().data().size(), QSize(13, 8));
        QCOMPARE(PhotoCache::count(), 0);
    }

    void givenImageIsKept()
    {
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(Qt::green);
        const Picture picture(image);
        QCOMPARE(picture.data(), image);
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
        QCOMPARE(PhotoCache::count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPackedVCard)
#include "tst_packedvcard.moc"
