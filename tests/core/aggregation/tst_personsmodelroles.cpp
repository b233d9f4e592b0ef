/*
 * Exercises what the persons model answers, role by role, for person rows, for the contact rows
 * beneath them and for an invalid index, and checks the bundled placeholder picture that photos
 * fall back to. Tests that need rows put contacts into the shared memory source, merge some of
 * them in the database and only then build the model, because they read it straight away without
 * waiting for signals. After every test function or data row the model, the contacts and the
 * database content are cleared, so nothing carries over to the next.
 */
#include "modelfixture.h"

#include <abstractcontact.h>
#include <personsmodel.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QUrl>
#include <QtEndian>

#include <memory>

using namespace Sorevan;
using ModelFixture::merge;

namespace
{
const QString placeholderPath = QStringLiteral(":/org.xol.sorevan/pixmaps/dummy_avatar.png");

// Builds a contact URI in the memory source, so "a" becomes "memory:/a".
QString mem(const char *name)
{
    return QStringLiteral("memory:/") + QLatin1String(name);
}

QImage filled(int size, Qt::GlobalColor color)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The photo role may answer with a pixmap or an image, so both are brought to a QImage that can be
// measured and compared.
QImage photoImage(const QVariant &photo)
{
    return photo.typeId() == QMetaType::QPixmap ? photo.value<QPixmap>().toImage() : photo.value<QImage>();
}

// One PNG chunk without its length and checksum fields.
struct PngChunk
{
    QByteArray type;
    QByteArray data;
};

// Walks the chunks that follow the 8-byte PNG signature. A chunk is a 4-byte big-endian length, a
// 4-byte type, the data and a 4-byte checksum, so it takes 12 bytes plus its data. An IHDR chunk
// with 13 data bytes starts at 8 and moves the position to 33. The walk stops once fewer than 12
// bytes remain, and checksums are not compared.
QList<PngChunk> pngChunks(const QByteArray &png)
{
    QList<PngChunk> chunks;
    qsizetype pos = 8;
    while (pos + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        chunks.append({png.mid(pos + 4, 4), png.mid(pos + 8, length)});
        pos += 12 + length;
    }
    return chunks;
}
}

class PersonsModelRolesTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Not owned here: looked up once in initTestCase and shared by the tests.
    QObject *m_memory = nullptr;
    std::unique_ptr<PersonsModel> m_model;
    // Declared after the model, so it is also destroyed before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // Call this once per test, after the contacts and merges are in place. The tester then checks
    // the model's consistency for the rest of the test and reports violations as test failures.
    void createModel()
    {
        m_model = std::make_unique<PersonsModel>();
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // For a merged person this takes the URI that merge() returned; for a contact that was never
    // merged, the contact's own URI.
    QModelIndex personIndex(const QString &personUri) const { return m_model->indexForPersonUri(personUri); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(ModelFixture::openDatabase(m_dir));
        // Comes before the lookup below, which has to find the memory source among the test
        // plugins.
        TestSupport::useTestPlugins();
        m_memory = PersonPluginManager::dataSource(QStringLiteral("memory"));
        QVERIFY(m_memory);
    }

    // Runs after each test function and each data row. The tester goes before the model it
    // observes, and the model goes before the contacts, so that clearing them does not play out as
    // row removals in a live model.
    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
        TestSupport::clearContacts(m_memory);
        ModelFixture::clearDatabase();
    }

    // Registered when the library is loaded, before any model exists.
    void placeholderImage()
    {
        QResource resource(placeholderPath);
        QVERIFY(resource.isValid());
        // With no compression, the stored resource bytes are the PNG file as it stands.
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

        QFile file(placeholderPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray png = file.readAll();
        // These are the eight signature bytes that pngChunks() skips. The hex escape ends at "P",
        // which is not a hex digit.
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        const QList<PngChunk> chunks = pngChunks(png);
        QVERIFY(!chunks.isEmpty());
        QCOMPARE(chunks.first().type, QByteArray("IHDR"));
        // IHDR data holds the width at offset 0, the height at 4, the bit depth at 8, the colour
        // type at 9 and the interlace method at 12.
        const QByteArray header = chunks.first().data;
        QCOMPARE(qFromBigEndian<quint32>(header.constData()), 300u);
        QCOMPARE(qFromBigEndian<quint32>(header.constData() + 4), 300u);
        QCOMPARE(int(header.at(8)), 8); // bit depth
        QCOMPARE(int(header.at(9)), 3); // palette
        QCOMPARE(int(header.at(12)), 0); // not interlaced
        bool hasPalette = false;
        for (const PngChunk &chunk : chunks) {
            // In a palette image, a tRNS chunk is what would give entries an alpha value.
            QVERIFY2(chunk.type != "tRNS", "no transparency chunk");
            if (chunk.type == "PLTE") {
                hasPalette = true;
                // 96 bytes make 32 palette entries of three bytes each.
                QCOMPARE(chunk.data.size(), 96);
                for (int i = 0; i < 96; i += 3) {
                    // Equal red, green and blue bytes mean that the entry is a pure grey.
                    QVERIFY(chunk.data.at(i) == chunk.data.at(i + 1) && chunk.data.at(i) == chunk.data.at(i + 2));
                }
            }
        }
        QVERIFY(hasPalette);
        QCOMPARE(chunks.last().type, QByteArray("IEND"));

        // The raw chunks are done; from here on the decoded picture is checked at a few sample
        // points.
        const QImage image(placeholderPath);
        QCOMPARE(image.size(), QSize(300, 300));
        QVERIFY(!image.hasAlphaChannel());
        QCOMPARE(image.pixelColor(0, 0), QColor(186, 186, 186));
        QCOMPARE(image.pixelColor(299, 0), QColor(186, 186, 186));
        QCOMPARE(image.pixelColor(150, 299), QColor(Qt::white)); // shoulders reach the bottom
        QCOMPARE(image.pixelColor(150, 110), QColor(Qt::white)); // head
        QCOMPARE(image.pixelColor(0, 299), QColor(186, 186, 186));
    }

    void roleNames()
    {
        createModel();
        const QHash<int, QByteArray> names = m_model->roleNames();
        QCOMPARE(names.value(Qt::DisplayRole), QByteArray("display"));
        QCOMPARE(names.value(Qt::DecorationRole), QByteArray("decoration"));
        QCOMPARE(names.value(PersonsModel::PersonUriRole), QByteArray("personUri"));
        QCOMPARE(names.value(PersonsModel::PersonVCardRole), QByteArray("personVCard"));
        QCOMPARE(names.value(PersonsModel::ContactsVCardRole), QByteArray("contactsVCard"));
        QCOMPARE(names.value(PersonsModel::PhoneNumberRole), QByteArray("phoneNumber"));
        QCOMPARE(names.value(PersonsModel::PhotoImageProviderUri), QByteArray("photoImageProviderUri"));
        QVERIFY(!names.contains(PersonsModel::GroupsRole));
        // The qualified call bypasses the override and returns the base class names. Exactly five
        // names may be added to them, so a further exposed role fails here even if it is not
        // listed above.
        QCOMPARE(names.size(), m_model->QAbstractItemModel::roleNames().size() + 5);
        // Equals Qt::UserRole (256) plus 4096. Pinning the number catches a shift in the role
        // numbering.
        QCOMPARE(int(PersonsModel::UserRole), 4352);
    }

    void unansweredRoles_data()
    {
        QTest::addColumn<int>("role");
        QTest::newRow("edit") << int(Qt::EditRole);
        QTest::newRow("tooltip") << int(Qt::ToolTipRole);
        // One below Qt::UserRole, which is 256.
        QTest::newRow("255") << 255;
        QTest::newRow("negative") << -1;
        // Lies between Qt::UserRole and the model's own UserRole at 4352.
        QTest::newRow("262") << 262;
        // The model's base value is itself not a role that carries data.
        QTest::newRow("UserRole") << int(PersonsModel::UserRole);
    }

    void unansweredRoles()
    {
        QFETCH(int, role);
        TestSupport::addContact(m_memory, mem("a"), TestSupport::named(QStringLiteral("A")));
        createModel();
        const QModelIndex person = m_model->index(0, 0);
        // An unknown role must give an invalid variant on the person row and on its contact row
        // alike. The last check turns this round, with a known role on an invalid index.
        QVERIFY(!person.data(role).isValid());
        QVERIFY(!m_model->index(0, 0, person).data(role).isValid());
        QVERIFY(!m_model->data(QModelIndex(), Qt::DisplayRole).isValid());
    }

    void personAndContactRows()
    {
        const QVariantMap a {{QStringLiteral("name"), QStringLiteral("A")},
                             {QStringLiteral("phoneNumber"), QStringLiteral("111")},
                             {QStringLiteral("all-groups"), QStringList {QStringLiteral("work"), QStringLiteral("friends")}}};
        // Shares the "work" group with the first contact and is alone in having "extra", which the
        // group and custom property checks below rely on.
        const QVariantMap b {{QStringLiteral("name"), QStringLiteral("B")},
                             {QStringLiteral("phoneNumber"), QStringLiteral("222")},
                             {QStringLiteral("all-groups"), QStringList {QStringLiteral("work")}},
                             {QStringLiteral("extra"), QStringLiteral("only b")}};
        TestSupport::addContact(m_memory, mem("a"), a);
        TestSupport::addContact(m_memory, mem("b"), b);
        TestSupport::addContact(m_memory, mem("single"), TestSupport::named(QStringLiteral("S")));
        // Merged as b, a, while the checks below expect a as the first child: the child order does
        // not follow the order of the arguments.
        const QString p = merge({mem("b"), mem("a")});
        createModel();

        const QModelIndex person = personIndex(p);
        const QModelIndex first = m_model->index(0, 0, person);
        const QModelIndex second = m_model->index(1, 0, person);
        // Single-valued roles on the person row come from the first child, while each contact row
        // answers for itself.
        QCOMPARE(person.data(PersonsModel::FormattedNameRole), QVariant(QStringLiteral("A")));
        QCOMPARE(second.data(PersonsModel::FormattedNameRole), QVariant(QStringLiteral("B")));
        QCOMPARE(person.data(PersonsModel::PhoneNumberRole), QVariant(QStringLiteral("111")));
        QCOMPARE(second.data(PersonsModel::PhoneNumberRole), QVariant(QStringLiteral("222")));
        // The person's groups are the children's lists joined in child order, with duplicates
        // kept: work and friends from the first, then work from the second.
        QCOMPARE(person.data(PersonsModel::GroupsRole).toStringList(),
                 QStringList({QStringLiteral("work"), QStringLiteral("friends"), QStringLiteral("work")}));
        QCOMPARE(first.data(PersonsModel::GroupsRole).toStringList(), QStringList({QStringLiteral("work"), QStringLiteral("friends")}));

        // Contact rows answer their person's URI, and no contact list of their own.
        QCOMPARE(person.data(PersonsModel::PersonUriRole), QVariant(p));
        QCOMPARE(second.data(PersonsModel::PersonUriRole), QVariant(p));
        // The answer is a typed but empty list, not an invalid variant, so both the type and the
        // emptiness are checked.
        const QVariant childContacts = second.data(PersonsModel::ContactsVCardRole);
        QCOMPARE(childContacts.metaType(), QMetaType::fromType<AbstractContact::List>());
        QVERIFY(childContacts.value<AbstractContact::List>().isEmpty());
        // The person's list holds the same contacts that the child rows hand out, in the same
        // order.
        const AbstractContact::List contacts = person.data(PersonsModel::ContactsVCardRole).value<AbstractContact::List>();
        QCOMPARE(contacts.size(), 2);
        QCOMPARE(contacts.at(0), first.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>());
        QCOMPARE(contacts.at(1), second.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>());
        QCOMPARE(contacts.at(0)->customProperty(QStringLiteral("name")), QVariant(QStringLiteral("A")));

        // A one-contact person shows the contact object itself.
        const QModelIndex single = personIndex(mem("single"));
        const AbstractContact::Ptr singleContact = single.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
        QVERIFY(singleContact);
        QCOMPARE(m_model->index(0, 0, single).data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>(), singleContact);

        // The first child lacks "extra", so the person's lookup goes on to the second child. The
        // first contact's own row does not borrow the value.
        QCOMPARE(m_model->contactCustomProperty(person, QStringLiteral("extra")), QVariant(QStringLiteral("only b")));
        QVERIFY(!m_model->contactCustomProperty(first, QStringLiteral("extra")).isValid());
        QCOMPARE(m_model->contactCustomProperty(second, QStringLiteral("extra")), QVariant(QStringLiteral("only b")));
        // Joined like the groups role: two entries plus one.
        QCOMPARE(m_model->contactCustomProperty(person, QStringLiteral("all-groups")).toStringList().size(), 3);
        QVERIFY(!m_model->contactCustomProperty(QModelIndex(), QStringLiteral("name")).isValid());
        // The column is not looked at.
        QCOMPARE(m_model->index(0, 0, person).siblingAtColumn(0).data(), QVariant(QStringLiteral("A")));
        QCOMPARE(m_model->index(personIndex(p).row(), 2).data(), QVariant(QStringLiteral("A")));
    }

    void photo_data()
    {
        QTest::addColumn<QVariant>("picture");
        QTest::addColumn<QSize>("size"); // an invalid size means the placeholder
        QTest::addColumn<int>("type");

        const QString file = m_dir.filePath(QStringLiteral("photo.png"));
        // Each source has its own edge length (10, 12 or 17, against 300 for the placeholder), so
        // the size alone tells which picture came back.
        QVERIFY(filled(17, Qt::blue).save(file));

        QTest::newRow("image") << QVariant(filled(10, Qt::red)) << QSize(10, 10) << int(QMetaType::QImage);
        QTest::newRow("null image") << QVariant(QImage()) << QSize() << int(QMetaType::QPixmap);
        // A type of -1 leaves the returned type unchecked for this row.
        QTest::newRow("pixmap") << QVariant(QPixmap::fromImage(filled(12, Qt::green))) << QSize(12, 12) << -1;
        QTest::newRow("null pixmap") << QVariant(QPixmap()) << QSize() << int(QMetaType::QPixmap);
        QTest::newRow("local file URL") << QVariant(QUrl::fromLocalFile(file)) << QSize(17, 17) << int(QMetaType::QPixmap);
        QTest::newRow("missing local file") << QVariant(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("none.png")))) << QSize()
                                            << int(QMetaType::QPixmap);
        // A remote address is expected to show the placeholder.
        QTest::newRow("remote URL") << QVariant(QUrl(QStringLiteral("https://example.org/photo.png"))) << QSize()
                                    << int(QMetaType::QPixmap);
        QTest::newRow("no picture") << QVariant() << QSize() << int(QMetaType::QPixmap);
    }

    void photo()
    {
        QFETCH(QVariant, picture);
        QFETCH(QSize, size);
        QFETCH(int, type);

        QVariantMap properties = TestSupport::named(QStringLiteral("A"));
        // For the "no picture" row the key is left out altogether instead of being stored with an
        // invalid value.
        if (picture.isValid()) {
            properties.insert(QStringLiteral("picture"), picture);
        }
        TestSupport::addContact(m_memory, mem("a"), properties);
        createModel();

        const QModelIndex person = m_model->index(0, 0);
        // With a single contact, the person row and its contact row must give the same photo.
        for (const QModelIndex &index : {person, m_model->index(0, 0, person)}) {
            const QVariant photo = index.data(PersonsModel::PhotoRole);
            if (type >= 0) {
                QCOMPARE(photo.typeId(), type);
            }
            const QImage image = photoImage(photo);
            if (size.isValid()) {
                QCOMPARE(image.size(), size);
            } else {
                // QImage comparison treats differing formats as unequal, so the placeholder is
                // first converted to the format of the returned image.
                QCOMPARE(image, QImage(placeholderPath).convertToFormat(image.format()));
            }
        }
    }

    // The first contact's value wins even when it yields no image.
    void personPhotoFromFirstContact()
    {
        // The picture is present here but null, which differs from contact c below, where the
        // property is missing.
        TestSupport::addContact(m_memory, mem("a"), {{QStringLiteral("picture"), QImage()}});
        TestSupport::addContact(m_memory, mem("b"), {{QStringLiteral("picture"), filled(8, Qt::red)}});
        TestSupport::addContact(m_memory, mem("c"), {});
        TestSupport::addContact(m_memory, mem("d"), {{QStringLiteral("picture"), filled(9, Qt::red)}});
        const QString withNull = merge({mem("a"), mem("b")});
        const QString withGap = merge({mem("c"), mem("d")});
        createModel();

        // Contact a's null image is taken and becomes the 300-pixel placeholder; b's 8-pixel
        // picture is not tried.
        QCOMPARE(photoImage(personIndex(withNull).data(PersonsModel::PhotoRole)).size(), QSize(300, 300));
        // The second contact's own row still shows its own picture.
        QCOMPARE(photoImage(m_model->index(1, 0, personIndex(withNull)).data(PersonsModel::PhotoRole)).size(), QSize(8, 8));
        // Contact c has no picture property, so it is passed over and d supplies the 9-pixel
        // photo.
        QCOMPARE(photoImage(personIndex(withGap).data(PersonsModel::PhotoRole)).size(), QSize(9, 9));
    }

    void imageProviderUri()
    {
        TestSupport::addContact(m_memory, mem("a"), TestSupport::named(QStringLiteral("A")));
        TestSupport::addContact(m_memory, mem("b"), TestSupport::named(QStringLiteral("B")));
        // Non-ASCII letters, a space and a question mark show that the URI is encoded from its
        // UTF-8 bytes.
        TestSupport::addContact(m_memory, QStringLiteral("memory:/ünï/ça va?"), TestSupport::named(QStringLiteral("U")));
        const QString p = merge({mem("a"), mem("b")});
        createModel();

        const QString prefix = QStringLiteral("image://sorevan-avatar/");
        for (const QString &personUri : {p, QStringLiteral("memory:/ünï/ça va?")}) {
            const QModelIndex person = personIndex(personUri);
            QSet<QString> suffixes;
            // The person is read twice to see whether the suffix changes between reads. The
            // contact row is added because it must encode its person's URI and not its own.
            for (const QModelIndex &index : {person, person, m_model->index(0, 0, person)}) {
                const QVariant value = index.data(PersonsModel::PhotoImageProviderUri);
                QCOMPARE(value.typeId(), int(QMetaType::QString));
                const QString uri = value.toString();
                QVERIFY2(uri.startsWith(prefix), qPrintable(uri));
                const int hash = uri.indexOf(QLatin1Char('#'));
                // Fails both when there is no "#" (-1) and when nothing stands between the prefix
                // and it. Base64 never contains "#", so the first one ends the encoded part.
                QVERIFY(hash > prefix.size());
                const QByteArray encoded = uri.mid(prefix.size(), hash - prefix.size()).toLatin1();
                QCOMPARE(encoded, personUri.toUtf8().toBase64());
                QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(encoded)), personUri);
                const QString suffix = uri.mid(hash + 1);
                bool ok = false;
                suffix.toUInt(&ok);
                // toUInt() also accepts forms such as "+7" or "007", so the sign and leading zeros
                // are ruled out separately; a plain "0" is allowed.
                QVERIFY2(ok && !suffix.startsWith(QLatin1Char('+'))
                             && (suffix == QLatin1String("0") || !suffix.startsWith(QLatin1Char('0'))),
                         qPrintable(suffix));
                suffixes.insert(suffix);
            }
            // Three independent 32-bit draws; a collision is vanishingly unlikely.
            QVERIFY(suffixes.size() >= 2);
        }
    }

    void getReadsTopLevelRows()
    {
        TestSupport::addContact(m_memory, mem("a"), TestSupport::named(QStringLiteral("A")));
        createModel();
        QCOMPARE(m_model->get(0, PersonsModel::FormattedNameRole), QVariant(QStringLiteral("A")));
        QCOMPARE(m_model->get(0, PersonsModel::PersonUriRole), QVariant(mem("a")));
        // There is one person, so row 1 is out of range and yields an invalid variant.
        QVERIFY(!m_model->get(1, PersonsModel::FormattedNameRole).isValid());
        QVariant viaMeta;
        // Calling by name works only if get() is known to the meta-object system. The role is
        // passed as int because the argument types must match the registered signature.
        QVERIFY(QMetaObject::invokeMethod(m_model.get(), "get", Q_RETURN_ARG(QVariant, viaMeta), Q_ARG(int, 0),
                                          Q_ARG(int, int(PersonsModel::PersonUriRole))));
        QCOMPARE(viaMeta, QVariant(mem("a")));
    }
};

QTEST_MAIN(PersonsModelRolesTest)

#include "tst_personsmodelroles.moc"
