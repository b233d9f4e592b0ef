/*
 * Exercises the vCard data source plugin on real files in a temporary data location: the scan, the
 * property lookup, the watch, and adding, rewriting and deleting cards. Before each test init()
 * empties the contacts directory and loads the plugin into m_source; a test then writes cards,
 * takes a monitor and compares its contacts and signals with the disk. Cards present before the
 * monitor is taken are there at once, while later changes arrive through the event loop and are
 * polled for. A contact's URI is "vcard:/" followed by its absolute path, which is how the tests
 * go from files to contacts and back. Concurrent adds and writes under a file size limit run in a
 * helper program on the same data location.
 */
#include "vcardtestfiles.h"

#include <abstracteditablecontact.h>
#include <basepersonsdatasourcev2.h>
#include <basepersonsdatasourcev3.h>
#include <testsupport.h>
#include <vyfileutils.h>
#include <vypluginfactory.h>
#include <vypluginmetadata.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The build's vCard plugin alone, whatever other data sources are built beside it.
static QList<VyPluginMetaData> vcardPlugins()
{
    // The search returns the plugins of every data source in the build, and the filter goes by the
    // id in the metadata, so nothing has to be loaded to choose. init() insists on exactly one
    // entry being left; none, or two with this id, fails each test before it starts.
    QList<VyPluginMetaData> plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource"));
    plugins.removeIf([](const VyPluginMetaData &plugin) {
        return plugin.pluginId() != QLatin1String("VCardProvider");
    });
    return plugins;
}

using namespace Sorevan;

namespace
{
// In milliseconds. The QTRY macros return as soon as their condition holds, so a generous limit
// costs time only when a check is about to fail.
const int watchTimeout = 10000;

using VCardTestFiles::card;
using VCardTestFiles::writeFile;

// A file that cannot be opened and an empty file both give an empty array. Comparing with a card's
// text is therefore conclusive, while an empty result does not prove that the file is gone; tests
// that need to know that use exists() or lstat().
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString uriOf(const QString &path)
{
    return QStringLiteral("vcard:/") + path;
}

// Every file below @p dir, hidden ones included, so leftovers of a write show.
QStringList allFiles(const QString &dir)
{
    QStringList files;
    // QDir::System brings in FIFOs and broken links as well. Linked directories are not entered,
    // because the iterator follows links only when told to. A directory that does not exist gives
    // an empty list.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    // The iterator promises no order; sorted, two listings taken before and after an operation can
    // be compared as a whole.
    files.sort();
    return files;
}

// Starts the helper program on this test's data location; with @p sizeLimit
// it runs under that file size limit, with SIGXFSZ ignored so that a write
// past it fails instead of killing the process.
void startHelper(QProcess *process, const QStringList &args, rlim_t sizeLimit = RLIM_INFINITY)
{
    if (sizeLimit != RLIM_INFINITY) {
        // The modifier runs in the child between fork and exec, so the limit does not touch the
        // test process itself. Both the limit and an ignored signal survive exec and so reach the
        // helper program. The limit is captured by value because the lambda is kept by the process
        // object and runs later.
        process->setChildProcessModifier([sizeLimit] {
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are the same, so an unprivileged helper cannot raise its limit
            // again.
            const struct rlimit limit = {sizeLimit, sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    // The child inherits this process's environment, including the XDG_DATA_HOME set by
    // initTestCase(), and so works in the same contacts directory. start() does not wait: a helper
    // that could not be started shows up in the caller's waitForFinished().
    process->start(QStringLiteral(VCARDSOURCEHELPER_BIN), args);
}
}

// Qt Test runs init() and cleanup() around each test function, and around each data row of one, so
// a row starts with an empty contacts directory and a newly loaded source. The paths are worked
// out once in initTestCase() and stay the same for the whole run.
class TestVCardSource : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tempData;
    // The root of the data location. Tests put files here, beside the contacts directory, when
    // they need something outside the tree the source looks after.
    QString m_dataDir;
    // The sorevanvcard directory below m_dataDir. The source gets no path from the tests; it has
    // to arrive at the same directory from the data location.
    QString m_contactsDir;
    // Owned by the test: set in init(), deleted in cleanup(), null in between. Tests that need the
    // operations which take a card's text cast it to BasePersonsDataSourceV3.
    BasePersonsDataSourceV2 *m_source = nullptr;

    // Joins the text as it stands and neither creates nor normalises anything, so names with
    // subdirectories work and odd spellings reach the source unchanged.
    QString file(const QString &relative) const { return m_contactsDir + QLatin1Char('/') + relative; }

private Q_SLOTS:
    void initTestCase()
    {
        // A data location of this process alone keeps user data untouched and
        // lets several test programs run at once.
        QVERIFY(m_tempData.isValid());
        // QStandardPaths reads this variable when it is asked, so it has to be set before the
        // query below and before init() loads the plugin.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_tempData.path()));
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // A failure here ends the run before any test function. That matters because init()
        // removes the contacts directory recursively, which must not happen in a user's real data
        // location.
        QCOMPARE(m_dataDir, m_tempData.path());
        m_contactsDir = m_dataDir + QStringLiteral("/sorevanvcard");
        TestSupport::useBuildPlugins();
    }

    void init()
    {
        // Cleared before a test rather than after it, so that the files of a failed test can still
        // be looked at when it was the last to run. Links are removed as links and their targets
        // left alone. Only these two directories are cleared: a test that puts something else into
        // the data location has to tidy it up itself.
        QDir(m_contactsDir).removeRecursively();
        QDir(m_dataDir + QStringLiteral("/sorevanvcard-other")).removeRecursively();
        QDir().mkpath(m_contactsDir);
        const auto plugins = vcardPlugins();
        QCOMPARE(plugins.size(), 1);
        // Loaded after the contacts directory has been made again, so the new source starts on an
        // existing, empty directory.
        const auto result = VyPluginFactory::instantiatePlugin<BasePersonsDataSource>(plugins.first());
        QVERIFY2(result.plugin, qPrintable(result.errorText));
        // The factory is asked for the base interface, and the cast then requires the second
        // version of it. Should an earlier check return first, m_source is still null from the
        // last cleanup(), and deleting null does nothing.
        m_source = qobject_cast<BasePersonsDataSourceV2 *>(result.plugin);
        QVERIFY(m_source);
    }

    void cleanup()
    {
        // The test function has returned by now, so its local monitor and contact pointers have
        // been released before the source goes.
        delete m_source;
        m_source = nullptr;
    }

    void metaDataWithoutLoading()
    {
        const auto plugins = vcardPlugins();
        // The plugin has two ids: VCardProvider in its metadata, by which vcardPlugins() picks it,
        // and vcard as the data source id, which the object loaded by init() reports. Changing
        // either breaks a different kind of lookup.
        QCOMPARE(plugins.first().pluginId(), QStringLiteral("VCardProvider"));
        QVERIFY(plugins.first().isEnabledByDefault());
        QCOMPARE(plugins.first().className(), QStringLiteral("SorevanVCard_factory"));
        QCOMPARE(QFileInfo(plugins.first().fileName()).completeBaseName(), QStringLiteral("SorevanVCard"));
        QCOMPARE(m_source->dataSourceId(), QStringLiteral("vcard"));
    }

    void initialScan()
    {
        // Five files, three contacts: the ending counts in either case, so b.VCARD is in; c.txt
        // has the wrong ending, and e.vcf lies below a hidden directory although its own name
        // would do.
        QVERIFY(writeFile(file(QStringLiteral("a.vcf")), card("FN:Ada\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("b.VCARD")), card("FN:Bob\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("c.txt")), card("FN:Carl\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("sub/d.vcf")), card("FN:Dora\r\n")));
        QVERIFY(writeFile(file(QStringLiteral(".hidden/e.vcf")), card("FN:Eve\r\n")));

        auto monitor = m_source->allContactsMonitor();
        // The first fetch is finished when allContactsMonitor() returns, without the event loop
        // having run. Most tests here rely on that and read contacts() straight away.
        QVERIFY(monitor->isInitialFetchComplete());
        QVERIFY(monitor->initialFetchSuccess());
        const auto contacts = monitor->contacts();
        // The contacts are kept in a map ordered by URI, so keys() comes out sorted and the
        // expected list has to be written in that order.
        QCOMPARE(contacts.keys(),
                 QStringList({uriOf(file(QStringLiteral("a.vcf"))), uriOf(file(QStringLiteral("b.VCARD"))),
                              uriOf(file(QStringLiteral("sub/d.vcf")))}));
        QVERIFY(contacts.firstKey().startsWith(QStringLiteral("vcard://")));
        QCOMPARE(contacts.first()->customProperty(QStringLiteral("name")).toString(), QStringLiteral("Ada"));
    }

    // A list asks for avatars at the size it shows: answered from the photo's
    // own line, decoded at that size, the same photo as the whole one.
    void photoAtTheSizeAsked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QSize>("size"); // of the answer; invalid when the key is no picture key
        // The photo is 200x100 and is fitted into the box with its aspect kept. For 64x64 the
        // factor is the smaller of 64/200 and 64/100, that is 0.32, which gives 64x32. For 300x40
        // the height decides: 40/100 is 0.4, which gives 80x40. A box larger than the photo does
        // not enlarge it.
        QTest::newRow("avatar") << AbstractContact::pictureKey(QSize(64, 64)) << QSize(64, 32);
        QTest::newRow("wide box") << AbstractContact::pictureKey(QSize(300, 40)) << QSize(80, 40);
        QTest::newRow("larger than the photo") << AbstractContact::pictureKey(QSize(1000, 1000)) << QSize(200, 100);
        QTest::newRow("the whole photo") << AbstractContact::PictureProperty << QSize(200, 100);
        // From here on the keys are malformed. They have to be answered like any unknown key, with
        // an invalid value, and not by falling back to the whole photo.
        QTest::newRow("no size") << QStringLiteral("picture:") << QSize();
        QTest::newRow("zero side") << QStringLiteral("picture:0x64") << QSize();
        QTest::newRow("not a number") << QStringLiteral("picture:64xa") << QSize();
        QTest::newRow("something after") << QStringLiteral("picture:64x64x") << QSize();
        QTest::newRow("another key") << QStringLiteral("pictures:64x64") << QSize();
    }
    void photoAtTheSizeAsked()
    {
        QFETCH(QString, key);
        QFETCH(QSize, size);
        QImage image(200, 100, QImage::Format_RGB32);
        // One colour throughout, so that scaling cannot change what the middle pixel should be.
        image.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        // A 2.1 card, whose base64 block continues unindented, among other lines.
        QByteArray body21 = "FN:Pic\r\nNOTE:before\r\nPHOTO;ENCODING=BASE64;PNG:";
        const QByteArray b64 = png.toBase64();
        // The first 64 characters follow the property's colon on the same line, and each further
        // piece starts a line of its own without a leading space. A reader that expects the
        // indented folding of version 3.0 would stop after the first piece.
        for (int i = 0; i < b64.size(); i += 64)
            body21 += b64.mid(i, 64) + "\r\n";
        // The additional line break leaves an empty line, which ends the base64 block in version
        // 2.1. The phone number after it makes sure that the photo is not the last thing in the
        // card.
        body21 += "\r\nTEL:1\r\n";
        // Put together by hand because this card has to declare version 2.1.
        QVERIFY(writeFile(file(QStringLiteral("pic.vcf")), "BEGIN:VCARD\r\nVERSION:2.1\r\n" + body21 + "END:VCARD\r\n"));
        QVERIFY(writeFile(file(QStringLiteral("none.vcf")), card("FN:No photo\r\n")));
        auto monitor = m_source->allContactsMonitor();
        const auto contact = monitor->contacts().value(uriOf(file(QStringLiteral("pic.vcf"))));
        const auto without = monitor->contacts().value(uriOf(file(QStringLiteral("none.vcf"))));
        QVERIFY(contact && without);
        const QVariant value = contact->customProperty(key);
        // A size in the data row stands for a valid answer, so the malformed keys are done after
        // this check and the early return below.
        QCOMPARE(value.isValid(), size.isValid());
        if (!size.isValid())
            return;
        QCOMPARE(value.metaType(), QMetaType::fromType<QImage>());
        const QImage answered = value.value<QImage>();
        QCOMPARE(answered.size(), size);
        // Compares the middle of the answer with the middle of the 200x100 original. The tolerance
        // of 16 leaves room for rounding in the scaling and would still catch a blank or wrongly
        // decoded picture.
        QVERIFY(qAbs(qGreen(answered.pixel(size.width() / 2, size.height() / 2)) - qGreen(image.pixel(100, 50))) < 16);
        // A contact without photo knows the key too, and answers a null image.
        const QVariant none = without->customProperty(key);
        // A valid variant holding a null image says "no photo", and an invalid variant says "no
        // such key". A caller can tell the two apart only while this difference is kept.
        QVERIFY(none.isValid());
        QVERIFY(none.value<QImage>().isNull());
    }

    void properties_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        const QVariant invalid;
        // The name rows walk down a chain of fallbacks: the full name, then given and family name
        // joined by a space without a stray one when either is missing, then an email address,
        // then a phone number, and at last an invalid value.
        QTest::newRow("full name wins") << QByteArray("FN:Ada L.\r\nN:Lovelace;Ada;;;\r\n") << "name" << QVariant(QStringLiteral("Ada L."));
        QTest::newRow("given and family") << QByteArray("N:Lovelace;Ada;;;\r\n") << "name" << QVariant(QStringLiteral("Ada Lovelace"));
        QTest::newRow("given only") << QByteArray("N:;Ada;;;\r\n") << "name" << QVariant(QStringLiteral("Ada"));
        QTest::newRow("family only") << QByteArray("N:Lovelace;;;;\r\n") << "name" << QVariant(QStringLiteral("Lovelace"));
        QTest::newRow("email for name") << QByteArray("EMAIL:x@example.org\r\nEMAIL;TYPE=pref:ada@example.org\r\n") << "name"
                                        << QVariant(QStringLiteral("ada@example.org"));
        QTest::newRow("phone for name") << QByteArray("TEL:+44 1\r\nTEL:+44 2\r\n") << "name" << QVariant(QStringLiteral("+44 1"));
        QTest::newRow("no name at all") << QByteArray("NOTE:nothing to name it by\r\n") << "name" << invalid;
        QTest::newRow("preferred email") << QByteArray("EMAIL:x@example.org\r\nEMAIL;TYPE=pref:ada@example.org\r\n") << "email"
                                         << QVariant(QStringLiteral("ada@example.org"));
        // Email and phone differ when the card has none: the email is a valid but empty string,
        // the phone number an invalid value. The list keys are alike in answering an empty or
        // filled list, yet of different types, a string list for emails and a variant list for
        // phones.
        QTest::newRow("no email is empty string") << QByteArray("FN:A\r\n") << "email" << QVariant(QString());
        QTest::newRow("all emails in order") << QByteArray("EMAIL:x@example.org\r\nEMAIL;TYPE=pref:ada@example.org\r\n") << "all-email"
                                             << QVariant(QStringList({QStringLiteral("x@example.org"), QStringLiteral("ada@example.org")}));
        QTest::newRow("first phone") << QByteArray("TEL:+44 1\r\nTEL:+44 2\r\n") << "phoneNumber" << QVariant(QStringLiteral("+44 1"));
        QTest::newRow("no phone is invalid") << QByteArray("FN:A\r\n") << "phoneNumber" << invalid;
        QTest::newRow("all phones") << QByteArray("TEL:+44 1\r\nTEL:+44 2\r\n") << "all-phoneNumber"
                                    << QVariant(QVariantList({QStringLiteral("+44 1"), QStringLiteral("+44 2")}));
        QTest::newRow("no phones is empty list") << QByteArray("FN:A\r\n") << "all-phoneNumber" << QVariant(QVariantList());
        QTest::newRow("no presence") << QByteArray("FN:A\r\n") << "presence" << invalid;
        // The CATEGORIES line is there on purpose: categories in a card are not offered as groups.
        QTest::newRow("no groups") << QByteArray("FN:A\r\nCATEGORIES:x\r\n") << "all-groups" << invalid;
        QTest::newRow("unknown key") << QByteArray("FN:A\r\n") << "whatever" << invalid;
    }
    void properties()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QVERIFY(writeFile(file(QStringLiteral("p.vcf")), card(body)));
        auto monitor = m_source->allContactsMonitor();
        const auto contact = monitor->contacts().value(uriOf(file(QStringLiteral("p.vcf"))));
        QVERIFY(contact);
        const QVariant value = contact->customProperty(key);
        QCOMPARE(value.isValid(), expected.isValid());
        if (expected.isValid()) {
            // The type is compared on its own because callers unpack it: a string list and a
            // variant list with the same texts are not interchangeable to them, and a failure here
            // says more plainly what went wrong.
            QCOMPARE(value.metaType(), expected.metaType());
            QCOMPARE(value, expected);
        }
    }

    void pictureAndVCardText()
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        QVERIFY(writeFile(file(QStringLiteral("photo.vcf")), card("FN:Pic\r\nPHOTO;ENCODING=b;TYPE=PNG:" + png.toBase64() + "\r\n")));
        // The name suits a contact and only the content is wrong, so leaving it out must be
        // decided by reading the file.
        QVERIFY(writeFile(file(QStringLiteral("empty.vcf")), QByteArray("not a vcard at all")));
        auto monitor = m_source->allContactsMonitor();
        const auto withPhoto = monitor->contacts().value(uriOf(file(QStringLiteral("photo.vcf"))));
        const QVariant picture = withPhoto->customProperty(QStringLiteral("picture"));
        QCOMPARE(picture.metaType(), QMetaType::fromType<QImage>());
        QCOMPARE(picture.value<QImage>().size(), QSize(4, 3));

        // Not a vCard: no contact (no "(no name)" person for any file of a card's name).
        QVERIFY(!monitor->contacts().contains(uriOf(file(QStringLiteral("empty.vcf")))));
        // The whole card is handed out as bytes, and its version line comes with it.
        const QByteArray text = withPhoto->customProperty(QStringLiteral("vcard")).toByteArray();
        QVERIFY(text.startsWith("BEGIN:VCARD"));
        QVERIFY(text.contains("VERSION:3.0"));
    }

    // A directory with a card's name is scanned as a directory, without a word.
    void directoryOfACardsNameIsQuietlyADirectory()
    {
        QVERIFY(writeFile(file(QStringLiteral("old.vcf/inner.vcf")), card("FN:Inner\r\n")));
        // The pattern matches any message with at least one character, so from here to the end of
        // the function a single warning fails the test. It is set after the files are written, so
        // that it covers the scan.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        auto monitor = m_source->allContactsMonitor();
        QCOMPARE(monitor->contacts().keys(), QStringList {uriOf(file(QStringLiteral("old.vcf/inner.vcf")))});
    }

    // A photo is decoded as an avatar needs it: one that declares absurdly
    // many pixels in a few kilobytes (a photo bomb) is refused, a large one
    // is decoded scaled down, keeping its aspect.
    void photosAreDecodedBounded_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("decoded");
        // 8000x8000 is 64 million pixels. Refusing it means a null image, whose size is 0x0, while
        // the contact itself is still listed.
        QTest::newRow("a photo bomb") << QSize(8000, 8000) << QSize(0, 0);
        // The longer side is brought down to 1024 and the other follows: 1500 * 1024 / 3000 = 512.
        // The 96x64 picture below is under that bound and keeps its size.
        QTest::newRow("a large photo") << QSize(3000, 1500) << QSize(1024, 512);
        QTest::newRow("an avatar") << QSize(96, 64) << QSize(96, 64);
    }
    void photosAreDecodedBounded()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, decoded);
        // At one bit per pixel even the 8000x8000 image takes only about 8 MB here, and a single
        // value throughout compresses to very little.
        QImage image(size, QImage::Format_Mono);
        image.fill(0);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(image.save(&buffer, "PNG"));
        // Keeps the test honest: the file is small, so if the photo is refused it is for the
        // pixels it declares and not for the length of the card.
        QVERIFY(png.size() < 200 * 1024);
        QVERIFY(writeFile(file(QStringLiteral("photo.vcf")), card("FN:Pic\r\nPHOTO;ENCODING=b;TYPE=PNG:" + png.toBase64() + "\r\n")));
        auto monitor = m_source->allContactsMonitor();
        const auto contact = monitor->contacts().value(uriOf(file(QStringLiteral("photo.vcf"))));
        QVERIFY(contact);
        QCOMPARE(contact->customProperty(QStringLiteral("picture")).value<QImage>().size(), decoded);
        // The card itself keeps the photo as it was.
        QVERIFY(contact->customProperty(QStringLiteral("vcard")).toByteArray().replace("\r\n ", "").contains(png.toBase64()));
    }

    // A card that is a link to a file elsewhere follows that file: its edits
    // show, and when it goes the card goes, although the link stays.
    void cardLinkFollowsItsTarget()
    {
        // This lies beside the contacts directory, so the tree itself sees no event when the
        // target is edited or removed; the source has to watch the target's place too.
        const QString outside = m_dataDir + QStringLiteral("/elsewhere/card.vcf");
        QVERIFY(writeFile(outside, card("FN:Before\r\n")));
        const QString link = file(QStringLiteral("link.vcf"));
        QVERIFY(QFile::link(outside, link));
        auto monitor = m_source->allContactsMonitor();
        // The contact goes by the link's path, not the target's. The pointer is kept, and the edit
        // below must show through this same object.
        const auto contact = monitor->contacts().value(uriOf(link));
        QVERIFY(contact);
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
        QVERIFY(writeFile(outside, card("FN:After\r\n")));
        QTRY_COMPARE_WITH_TIMEOUT(contact->customProperty(QStringLiteral("name")).toString(), QStringLiteral("After"), watchTimeout);
        QVERIFY(QFile::remove(outside));
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, watchTimeout);
        QCOMPARE(removed.first().first().toString(), uriOf(link));
        QVERIFY(!monitor->contacts().contains(uriOf(link)));
        // The link still stands and now points nowhere. A source that only looked for the link
        // would have kept the contact.
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // A card edited into something that is no card any more is no contact any more.
    void cardThatBecomesNoCardIsRemoved()
    {
        const QString path = file(QStringLiteral("a.vcf"));
        QVERIFY(writeFile(path, card("FN:Ada\r\n")));
        auto monitor = m_source->allContactsMonitor();
        QVERIFY(monitor->contacts().contains(uriOf(path)));
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        QVERIFY(writeFile(path, "just some notes"));
        // Exactly one removal is expected, although the file still exists and still has a
        // contact's name.
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, 10000);
        QCOMPARE(removed.first().first().toString(), uriOf(path));
        // The earlier contact was dropped, so a card at the same path is announced as added and
        // not as changed.
        QVERIFY(writeFile(path, card("FN:Ada again\r\n")));
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, 10000);
    }

    void unreadableFileIsSkippedWithWarning_data()
    {
        QTest::addColumn<QString>("kind");
        // (A directory of a card's name is a directory: see directoryOfACardsNameIsQuietlyADirectory.)
        QTest::newRow("fifo") << "fifo";
    }

    // What has a contact's name but cannot be read as a file is skipped with
    // a warning naming it; a FIFO must not make the scan wait for a writer.
    void unreadableFileIsSkippedWithWarning()
    {
        QFETCH(QString, kind);
        const QString bad = file(QStringLiteral("bad.vcf"));
        if (kind == QLatin1String("fifo")) {
            // Nothing ever opens the writing end, so a plain blocking open for reading would hang
            // the scan here for good.
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        }
        QVERIFY(writeFile(file(QStringLiteral("good.vcf")), card("FN:Good\r\n")));
        // Has to be registered before the scan that prints the warning. Qt Test also fails the
        // function if an announced message never comes, so this demands the warning as well as
        // silencing it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^error: couldn't open: .*bad\\.vcf.*not a regular file")));
        auto monitor = m_source->allContactsMonitor();
        QCOMPARE(monitor->contacts().keys(), QStringList {uriOf(file(QStringLiteral("good.vcf")))});
    }

    // A link to a directory made while watched is followed like one found
    // by the scan, and taken along when it is removed.
    void linkMadeWhileWatchedIsFollowed()
    {
        // One of the two directories that init() clears, so nothing written here reaches the next
        // test.
        const QString outside = m_dataDir + QStringLiteral("/sorevanvcard-other");
        QVERIFY(writeFile(outside + QStringLiteral("/c.vcf"), card("FN:C\r\n")));
        auto monitor = m_source->allContactsMonitor();
        QVERIFY(monitor->contacts().isEmpty());
        // Made after the monitor exists, and the target already holds a card. No event will ever
        // come for c.vcf itself, so the source has to read the directory when the link appears.
        // The contact's URI runs through the link, as ext/c.vcf.
        QVERIFY(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(file(QStringLiteral("ext"))).constData()) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(monitor->contacts().contains(uriOf(file(QStringLiteral("ext/c.vcf")))), watchTimeout);
        // Files written there later are seen through the link too.
        QVERIFY(writeFile(outside + QStringLiteral("/d.vcf"), card("FN:D\r\n")));
        QTRY_VERIFY_WITH_TIMEOUT(monitor->contacts().contains(uriOf(file(QStringLiteral("ext/d.vcf")))), watchTimeout);
        // Removes the link only. The directory and both of its cards stay on disk, and the
        // contacts have to go all the same.
        QVERIFY(QFile::remove(file(QStringLiteral("ext"))));
        QTRY_VERIFY_WITH_TIMEOUT(monitor->contacts().isEmpty(), watchTimeout);
    }

    // The reader's limits say which file they cut, so a user can find it.
    void readerWarningsNameTheFile()
    {
        QByteArray body;
        // Enough NOTE lines to exceed the reader's limit on properties. FN comes first in the card
        // and so lies before the cut.
        for (int i = 0; i < 100005; ++i) {
            body += "NOTE:n" + QByteArray::number(i) + "\r\n";
        }
        const QString path = file(QStringLiteral("sub/crowded.vcf"));
        QVERIFY(writeFile(path, card("FN:Crowded\r\n" + body)));
        // The path is escaped because its dots would otherwise match any character, and the
        // pattern is anchored at the end so that the file name has to close the message.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^too many vCard properties.* in \"") + QRegularExpression::escape(path)
                                                + QStringLiteral("\"$")));
        auto monitor = m_source->allContactsMonitor();
        // The limit shortens what is read of the card but does not discard it: the contact is
        // still listed.
        QVERIFY(monitor->contacts().contains(uriOf(path)));
    }

    void followsFilesOnDisk()
    {
        auto monitor = m_source->allContactsMonitor();
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        QSignalSpy changed(monitor.data(), &AllContactsMonitor::contactChanged);
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
        const QString path = file(QStringLiteral("live.vcf"));
        const QString uri = uriOf(path);

        QVERIFY(writeFile(path, card("FN:First\r\n")));
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, watchTimeout);
        QCOMPARE(added.first().at(0).toString(), uri);
        // The second argument of the signal is the contact object. The test holds on to it to see
        // that later edits of the file reach the same object.
        const auto handle = added.first().at(1).value<AbstractContact::Ptr>();

        QVERIFY(writeFile(path, card("FN:Second\r\n")));
        // At least one, not exactly one: a single write may be reported more than once, for
        // instance for the file being truncated and then filled.
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, watchTimeout);
        QVERIFY(writeFile(path, card("FN:Third\r\n")));
        // Polls the content instead of counting signals, since the number of change signals for
        // two writes is not fixed.
        QTRY_VERIFY_WITH_TIMEOUT(handle->customProperty(QStringLiteral("name")).toString() == QLatin1String("Third"), watchTimeout);
        for (const auto &args : std::as_const(changed)) {
            QCOMPARE(args.at(0).toString(), uri);
            QCOMPARE(args.at(1).value<AbstractContact::Ptr>(), handle); // same object, new content
        }
        QCOMPARE(monitor->contacts().value(uri), handle);

        QVERIFY(QFile::remove(path));
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, watchTimeout);
        QCOMPARE(removed.first().at(0).toString(), uri);
        QVERIFY(!monitor->contacts().contains(uri));
    }

    void watchAppliesTheScanNameRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isContact");
        // The rule has two parts: the name ends in .vcf or .vcard in either case, and neither the
        // file nor a directory on the way to it is hidden. Bob.vcf~ and the sed temporary fail the
        // first part, .Bob.vcf and .git/Bob.vcf the second.
        QTest::newRow("vcf") << "Bob.vcf" << true;
        QTest::newRow("upper-case vcard") << "Bob.VCARD" << true;
        QTest::newRow("editor backup") << "Bob.vcf~" << false;
        QTest::newRow("sed -i temporary") << "sedK3vX9q" << false;
        QTest::newRow("notes") << "notes.txt" << false;
        QTest::newRow("hidden swap file") << ".Bob.vcf.swp" << false;
        QTest::newRow("hidden vcf") << ".Bob.vcf" << false;
        QTest::newRow("in a hidden directory") << ".git/Bob.vcf" << false;
        QTest::newRow("in a new subdirectory") << "new/Bob.vcf" << true;
    }

    // A running program and a restarted one show the same contacts: what the
    // scan skips is no contact when the watch reports it either.
    void watchAppliesTheScanNameRule()
    {
        QFETCH(QString, name);
        QFETCH(bool, isContact);
        const QString path = file(name);
        {
            // The inner block gives up the test's hold on this monitor before another is asked
            // for, which plays the part of the program ending and starting again.
            auto monitor = m_source->allContactsMonitor();
            QVERIFY(writeFile(path, card("FN:Bob\r\n")));
            // A contact written after it shows that the watch has got that far.
            QVERIFY(writeFile(file(QStringLiteral("marker.vcf")), card("FN:Marker\r\n")));
            QTRY_VERIFY_WITH_TIMEOUT(monitor->contacts().contains(uriOf(file(QStringLiteral("marker.vcf")))), watchTimeout);
            // A short extra wait for a contact that should not appear but might still turn up
            // after the marker.
            QTest::qWait(50);
            QCOMPARE(monitor->contacts().contains(uriOf(path)), isContact);
        }
        auto restarted = m_source->allContactsMonitor();
        QCOMPARE(restarted->contacts().contains(uriOf(path)), isContact);
        // The marker is always there, so a name that is no contact leaves one entry and not none.
        QCOMPARE(restarted->contacts().size(), isContact ? 2 : 1);
    }

    void symlinkedTrees_data()
    {
        // Links as "name>target", relative to the contacts directory; %out is
        // a directory outside the tree holding c.vcf, %in the contacts directory.
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("expected");
        // The cards present in each row. Links that lead back into the tree must add nothing to
        // these two; only a link to the outside directory brings in a third.
        const QStringList plain {QStringLiteral("a.vcf"), QStringLiteral("sub/b.vcf")};
        QTest::newRow("no links") << QStringList() << plain;
        QTest::newRow("loop to itself") << QStringList {"loop>."} << plain;
        QTest::newRow("two loops") << QStringList {"loop1>.", "loop2>."} << plain;
        // A relative target is resolved from the directory the link lies in, so sub/up pointing to
        // ".." is the contacts directory itself.
        QTest::newRow("loop from below") << QStringList {"sub/up>.."} << plain;
        QTest::newRow("absolute loop") << QStringList {"sub/top>%in"} << plain;
        QTest::newRow("many loops") << QStringList {"l1>.", "l2>.", "l3>sub", "sub/l4>..", "sub/l5>.", "sub/l6>../sub", "sub/l7>../l1"}
                                    << plain;
        // The card is expected as sub/b.vcf although "alias" sorts before "sub": the real
        // directory's name wins over that of a link to it, whichever comes first by name.
        QTest::newRow("second name of a subdirectory") << QStringList {"alias>sub"} << plain;
        QTest::newRow("link out of the tree") << QStringList {"ext>%out"} << (plain + QStringList {"ext/c.vcf"});
        // Both links lead to the same real directory, so its card appears once, under the first
        // link's name, and there is no ext2/c.vcf.
        QTest::newRow("two links to one outside directory") << QStringList {"ext>%out", "ext2>%out"} << (plain + QStringList {"ext/c.vcf"});
        // The way back into the tree starts outside it. Following ext must not list a.vcf a second
        // time as ext/back/a.vcf.
        QTest::newRow("outside directory linking back") << QStringList {"ext>%out", "%out/back>%in"} << (plain + QStringList {"ext/c.vcf"});
    }

    // One contact per real file, however many ways lead to it, and a scan
    // that ends: links to directories are followed, each real directory once.
    void symlinkedTrees()
    {
        QFETCH(QStringList, links);
        QFETCH(QStringList, expected);
        const QString outside = m_dataDir + QStringLiteral("/sorevanvcard-other");
        QVERIFY(writeFile(file(QStringLiteral("a.vcf")), card("FN:A\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("sub/b.vcf")), card("FN:B\r\n")));
        QVERIFY(writeFile(outside + QStringLiteral("/c.vcf"), card("FN:C\r\n")));
        for (const QString &link : std::as_const(links)) {
            QString name = link.section(QLatin1Char('>'), 0, 0);
            // "%out/back" becomes the outside directory followed by "/back", since the marker is 4
            // characters long; any other link is made below the contacts directory.
            name = name.startsWith(QLatin1String("%out")) ? outside + name.mid(4) : file(name);
            QString target = link.section(QLatin1Char('>'), 1);
            // Only the markers are expanded. A relative target is passed on as it is, because the
            // system resolves it from the link's own directory and the rows depend on that.
            target.replace(QLatin1String("%out"), outside).replace(QLatin1String("%in"), m_contactsDir);
            QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0, qPrintable(name));
        }
        QStringList expectedUris;
        for (const QString &relative : std::as_const(expected)) {
            expectedUris << uriOf(file(relative));
        }
        // contacts() is ordered by URI, so the expected list is sorted before the two are compared
        // as a whole.
        expectedUris.sort();

        auto monitor = m_source->allContactsMonitor();
        QCOMPARE(monitor->contacts().keys(), expectedUris);

        // Loops made while watched cost nothing either.
        QVERIFY(::symlink(".", QFile::encodeName(file(QStringLiteral("later-loop"))).constData()) == 0);
        // Makes a real directory while the watch runs. The two links put into it next lead up to
        // the root and across to sub, both already known, so x.vcf is the only card gained from
        // it.
        QVERIFY(writeFile(file(QStringLiteral("later/x.vcf")), card("FN:X\r\n")));
        QVERIFY(::symlink("..", QFile::encodeName(file(QStringLiteral("later/up"))).constData()) == 0);
        QVERIFY(::symlink("../sub", QFile::encodeName(file(QStringLiteral("later/sub-again"))).constData()) == 0);
        QVERIFY(writeFile(file(QStringLiteral("marker.vcf")), card("FN:Marker\r\n")));
        expectedUris << uriOf(file(QStringLiteral("later/x.vcf"))) << uriOf(file(QStringLiteral("marker.vcf")));
        expectedUris.sort();
        QTRY_COMPARE_WITH_TIMEOUT(monitor->contacts().keys(), expectedUris, watchTimeout);
        // The poll above ends the moment the lists agree; the wait and the second comparison catch
        // a duplicate that arrives late.
        QTest::qWait(100);
        QCOMPARE(monitor->contacts().keys(), expectedUris);

        // A link removed takes the contacts seen through it along.
        if (QFileInfo(file(QStringLiteral("ext"))).isSymLink()) {
            // Takes away the link itself and leaves the outside directory alone. The rows without
            // a link named ext skip this part.
            QVERIFY(QFile::remove(file(QStringLiteral("ext"))));
            expectedUris.removeAll(uriOf(file(QStringLiteral("ext/c.vcf"))));
            QTRY_COMPARE_WITH_TIMEOUT(monitor->contacts().keys(), expectedUris, watchTimeout);
        }
    }

    void renameOverExistingFileIsAChange()
    {
        const QString path = file(QStringLiteral("saved.vcf"));
        QVERIFY(writeFile(path, card("FN:Before\r\n")));
        auto monitor = m_source->allContactsMonitor();
        const auto handle = monitor->contacts().value(uriOf(path));
        QVERIFY(handle);
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);

        // The way editors and sync tools save: a temporary file renamed over the old one.
        const QString temp = file(QStringLiteral(".saved.vcf.tmp"));
        // The temporary name is hidden and does not end like a card, so it is no contact of its
        // own; only the rename gives its content a contact's name.
        QVERIFY(writeFile(temp, card("FN:After\r\n")));
        QVERIFY(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0);
        // Read through the old pointer, so this passes only if the existing contact took over the
        // new content.
        QTRY_COMPARE_WITH_TIMEOUT(handle->customProperty(QStringLiteral("name")).toString(), QStringLiteral("After"), watchTimeout);
        // Time for a late removal to arrive. A rename over a file could be taken for the old one
        // going and a new one coming, which would cost whoever holds the contact its object.
        QTest::qWait(200);
        for (const auto &args : std::as_const(removed)) {
            QVERIFY(args.at(0).toString() != uriOf(path));
        }
        QCOMPARE(monitor->contacts().value(uriOf(path)), handle);
    }

    void newSubdirectoryWithFiles()
    {
        auto monitor = m_source->allContactsMonitor();
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        // The files are written straight after the directories, quite possibly before the source
        // has begun to watch them. Events for such files can be missed, so a new directory has to
        // be read as well as watched, at every depth.
        QVERIFY(QDir().mkpath(file(QStringLiteral("new/deeper"))));
        QVERIFY(writeFile(file(QStringLiteral("new/x.vcf")), card("FN:X\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("new/deeper/y.vcf")), card("FN:Y\r\n")));
        QTRY_VERIFY_WITH_TIMEOUT(monitor->contacts().contains(uriOf(file(QStringLiteral("new/x.vcf"))))
                                     && monitor->contacts().contains(uriOf(file(QStringLiteral("new/deeper/y.vcf")))),
                                 watchTimeout);
    }

    // A directory moved in is read as a scan reads: depth first, each
    // directory's subdirectories before its files, names ordered ignoring
    // case (with names that are not ASCII among them).
    void directoryMovedInIsReadInScanOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        // The order ignores case but is no dictionary order and knows no numbers: 10.vcf comes
        // before 9.vcf, and the underscore comes after the digits and before the letters. No two
        // names in a row are equal apart from case, so the expected order is unambiguous.
        QTest::newRow("mixed names") << QStringList {
            QStringLiteral("b.vcf"),      QStringLiteral("A.vcf"),          QStringLiteral("a2.vcf"),
            QStringLiteral("Zeta.VCF"),   QStringLiteral("\u00c4rger.vcf"), QStringLiteral("\u00e4rmel.vcf"),
            QStringLiteral("_x.vcf"),     QStringLiteral("10.vcf"),         QStringLiteral("9.vcf"),
            QStringLiteral("aB.vcard"),   QStringLiteral("ab1.vcf"),        QStringLiteral("\u0130stanbul.vcf"),
            QStringLiteral("\u00df.vcf"), QStringLiteral("zz\u00e9.vcf"),   QStringLiteral("zzE.vcf")};
        // All with one front, differing in case, in length and beyond eight characters after it.
        QTest::newRow("names sharing a front") << QStringList {QStringLiteral("card-B.vcf"),
                                                               QStringLiteral("card-a.vcf"),
                                                               QStringLiteral("card-a1.vcf"),
                                                               QStringLiteral("card-\u00e4.vcf"),
                                                               QStringLiteral("card-Z.vcf"),
                                                               QStringLiteral("card-.vcf"),
                                                               QStringLiteral("card-aaaaaaaaaaaa.vcf"),
                                                               QStringLiteral("card-aaaaaaaaaaab.vcf"),
                                                               QStringLiteral("card-AAAAAAAAAAAA1.vcf"),
                                                               QStringLiteral("card-aaaaaaa\u00e9.vcf"),
                                                               QStringLiteral("card-aaaaaaaZ.vcf"),
                                                               QStringLiteral("card-0001.vcf"),
                                                               QStringLiteral("card-001.vcf")};
    }
    void directoryMovedInIsReadInScanOrder()
    {
        QFETCH(QStringList, names);
        const QString staging = m_dataDir + QStringLiteral("/staging");
        // init() does not clear this directory, so anything an earlier, failed row left there is
        // removed here.
        QDir(staging).removeRecursively();
        // Deliberately not in the expected order: without regard to case Inner comes before sub,
        // while by plain character codes a capital would also come first but for another reason.
        const QStringList subdirs = {QStringLiteral("sub"), QStringLiteral("Inner")};
        // Gives the reference order, built on QString's own comparison without case. It takes a
        // copy, so the lists of the row stay as written.
        const auto ordered = [](QStringList list) {
            std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            });
            return list;
        };
        const QString moved = file(QStringLiteral("moved"));
        QStringList expected;
        // Subdirectories go into the expected list before the files, as the scan reads them; with
        // these names that is moved/Inner/c.vcf, moved/sub/c.vcf and then the sorted cards.
        for (const QString &dir : ordered(subdirs)) {
            QVERIFY(writeFile(staging + QLatin1Char('/') + dir + QStringLiteral("/c.vcf"), card("FN:C\r\n")));
            expected << uriOf(moved + QLatin1Char('/') + dir + QStringLiteral("/c.vcf"));
        }
        for (const QString &name : ordered(names)) {
            QVERIFY(writeFile(staging + QLatin1Char('/') + name, card("FN:" + name.toUtf8() + "\r\n")));
            expected << uriOf(moved + QLatin1Char('/') + name);
        }

        auto monitor = m_source->allContactsMonitor();
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        // Staging lies in the same data location, so this is a single rename: the watch sees one
        // directory arrive, complete, and has to find the cards by reading it.
        QVERIFY(QDir().rename(staging, moved));
        // Waits for the full number of signals before looking at their order; comparing sooner
        // could catch the list half filled.
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), expected.size(), watchTimeout);
        QStringList order;
        for (const QList<QVariant> &signal : std::as_const(added)) {
            order << signal.at(0).toString();
        }
        QCOMPARE(order, expected);
    }

    // The whole contacts directory removed and made again while watched:
    // what is written into the new one is followed as before.
    void contactsDirectoryMadeAgain()
    {
        QVERIFY(writeFile(file(QStringLiteral("a.vcf")), card("FN:A\r\n")));
        auto monitor = m_source->allContactsMonitor();
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
        QVERIFY(QDir(m_contactsDir).removeRecursively());
        // Waiting for the removal makes sure that the loss of the directory has been noticed
        // before it is made again, so that the two steps are not taken for one.
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, watchTimeout);
        QCOMPARE(removed.first().at(0).toString(), uriOf(file(QStringLiteral("a.vcf"))));
        QVERIFY(monitor->contacts().isEmpty());

        QVERIFY(QDir().mkpath(m_contactsDir));
        QVERIFY(writeFile(file(QStringLiteral("b.vcf")), card("FN:B\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("sub/c.vcf")), card("FN:C\r\n")));
        QTRY_COMPARE_WITH_TIMEOUT(monitor->contacts().keys(),
                                  QStringList({uriOf(file(QStringLiteral("b.vcf"))), uriOf(file(QStringLiteral("sub/c.vcf")))}),
                                  watchTimeout);
        // The source itself has to cope as well: the own directory it adds to went with the old
        // tree, and the card must reach both the disk and the monitor.
        QVERIFY(m_source->addContact({{QStringLiteral("vcard"), card("FN:New\r\n")}}));
        QTRY_COMPARE_WITH_TIMEOUT(monitor->contacts().size(), 3, watchTimeout);
    }

    void setVCardRewritesFile()
    {
        const QString path = file(QStringLiteral("edit.vcf"));
        QVERIFY(writeFile(path, card("FN:Old\r\n")));
        auto monitor = m_source->allContactsMonitor();
        const auto handle = monitor->contacts().value(uriOf(path));
        // Editing is a separate interface which a contact object may or may not have, hence the
        // checked cast. The pointer is borrowed: handle keeps the object alive.
        auto *editable = dynamic_cast<AbstractEditableContact *>(handle.data());
        QVERIFY(editable);

        // A single property cannot be written by itself. The call says so by returning false, and
        // the file is not touched.
        QVERIFY(!editable->setCustomProperty(QStringLiteral("name"), QStringLiteral("New")));
        QCOMPARE(readFile(path), card("FN:Old\r\n"));

        QSignalSpy changed(monitor.data(), &AllContactsMonitor::contactChanged);
        const QByteArray replacement = card("FN:New\r\n");
        QVERIFY(editable->setCustomProperty(QStringLiteral("vcard"), replacement));
        // The file is already complete when setCustomProperty() returns; only the contact object
        // lags behind, because it is refreshed by the watch. The event loop has not run since,
        // which is why the old text is still expected next.
        QCOMPARE(readFile(path), replacement);
        // The record follows once the watch has reported the file.
        QVERIFY(handle->customProperty(QStringLiteral("vcard")).toByteArray().contains("FN:Old"));
        QTRY_COMPARE_WITH_TIMEOUT(handle->customProperty(QStringLiteral("name")).toString(), QStringLiteral("New"), watchTimeout);
        QVERIFY(changed.count() >= 1);
        // The temporary file of the atomic write never showed up as a contact.
        QCOMPARE(monitor->contacts().keys(), QStringList {uriOf(path)});

        // A QString is written as UTF-8.
        QVERIFY(editable->setCustomProperty(QStringLiteral("vcard"), QString::fromUtf8(card("FN:Jörg\r\n"))));
        // The letter ö is written as the two bytes C3 B6, spelled out here so that the check does
        // not depend on how the source text is encoded.
        QCOMPARE(readFile(path), card("FN:J\xc3\xb6rg\r\n"));
    }

    void failedRewriteKeepsOldFile()
    {
        const QString path = file(QStringLiteral("keep/k.vcf"));
        QVERIFY(writeFile(path, card("FN:Kept\r\n")));
        auto monitor = m_source->allContactsMonitor();
        const auto handle = monitor->contacts().value(uriOf(path));
        auto *editable = dynamic_cast<AbstractEditableContact *>(handle.data());
        QVERIFY(editable);
        // The directory is replaced by a file: no new file can be written there.
        QVERIFY(QDir(file(QStringLiteral("keep"))).removeRecursively());
        // The blocker is first written under another name and then renamed, so that a plain file
        // takes the place of the directory in one step. The card's path now runs through something
        // that is no directory, and no file can be created there.
        QVERIFY(writeFile(m_contactsDir + QStringLiteral("/keep.blocker"), "x"));
        QVERIFY(QFile::rename(m_contactsDir + QStringLiteral("/keep.blocker"), file(QStringLiteral("keep"))));
        QVERIFY(!editable->setCustomProperty(QStringLiteral("vcard"), card("FN:Lost\r\n")));
        // The failed write must not clear the obstacle out of its way either.
        QCOMPARE(readFile(file(QStringLiteral("keep"))), QByteArray("x"));
    }

    // Its owner made the card read-only: it is not replaced (the rename would
    // replace it, since only the directory is asked).
    void readOnlyCardIsNotRewritten()
    {
        const QString path = file(QStringLiteral("ro.vcf"));
        const QByteArray old = card("FN:Read only\r\n");
        QVERIFY(writeFile(path, old));
        // No write permission for anyone, the owner included. The directory stays writable, so
        // replacing the file by a rename would still be possible and has to be declined by the
        // source.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        auto monitor = m_source->allContactsMonitor();
        auto *editable = dynamic_cast<AbstractEditableContact *>(monitor->contacts().value(uriOf(path)).data());
        QVERIFY(editable);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not write .*ro.vcf.*read-only")));
        QVERIFY(!editable->setCustomProperty(QStringLiteral("vcard"), card("FN:Changed\r\n")));
        QCOMPARE(readFile(path), old);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Content and mode are both compared, since a replacement would have brought a new file
        // with permissions of its own.
        QCOMPARE(st.st_mode & 07777, mode_t(0444));
    }

    void addContactWritesNewFiles()
    {
        auto monitor = m_source->allContactsMonitor();
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);

        // Without a vcard entry there is no text to write. The call fails, and it may leave the
        // own directory behind but no file in it.
        QVERIFY(!m_source->addContact({{QStringLiteral("name"), QStringLiteral("No card")}}));
        QVERIFY(!QDir(m_contactsDir + QStringLiteral("/own")).exists() || QDir(m_contactsDir + QStringLiteral("/own")).isEmpty());

        const QByteArray text = card("FN:Twin\r\n");
        QVERIFY(m_source->addContact({{QStringLiteral("vcard"), text}}));
        // The same text twice is meant as two contacts: there is no search for duplicates, and the
        // second file must not replace the first.
        QVERIFY(m_source->addContact({{QStringLiteral("vcard"), text}}));
        const QDir own(m_contactsDir + QStringLiteral("/own"));
        // The listing is sorted by name, which is what lets its two entries be compared with the
        // sorted URIs further down.
        const QStringList files = own.entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        for (const QString &name : files) {
            QVERIFY2(name.endsWith(QLatin1String(".vcard")), qPrintable(name));
            QVERIFY(name.startsWith(QLatin1String("contact")));
            QCOMPARE(readFile(own.filePath(name)), text);
        }
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 2, watchTimeout);
        QStringList uris;
        for (const auto &args : std::as_const(added)) {
            uris << args.at(0).toString();
        }
        uris.sort();
        QCOMPARE(uris, QStringList({uriOf(own.filePath(files.at(0))), uriOf(own.filePath(files.at(1)))}));

        // A card may come as a string as well as bytes. Only the number of files is looked at
        // here; setVCardRewritesFile() checks the encoding.
        QVERIFY(m_source->addContact({{QStringLiteral("vcard"), QString::fromUtf8(card("FN:Zoë\r\n"))}}));
        QCOMPARE(own.entryList(QDir::Files).size(), 3);
    }

    // A card larger than the scan reads would be written and yet never
    // appear: adding or rewriting one fails and writes nothing.
    void cardsTheScanWouldNotReadAreRefused()
    {
        QByteArray huge = card("FN:Huge\r\n");
        // Puts a NOTE of 128 MiB before the closing line. The result is still a well-formed card,
        // a little over 128 MiB long, so it can be refused only for its size.
        huge.insert(huge.indexOf("END:VCARD"), QByteArray(128 * 1024 * 1024, 'x').prepend("NOTE:").append("\r\n"));
        QVERIFY(!m_source->addContact({{QStringLiteral("vcard"), huge}}));
        const QDir own(m_contactsDir + QStringLiteral("/own"));
        // Hidden files are listed too, so a temporary file left by a write that was begun and
        // given up would show.
        QVERIFY(!own.exists() || own.entryList(QDir::Files | QDir::Hidden).isEmpty());

        const QString path = file(QStringLiteral("big.vcf"));
        QVERIFY(writeFile(path, card("FN:Small\r\n")));
        // The monitor is a temporary and may be gone after this line; handle keeps the contact
        // itself alive, and the edit has to be refused regardless.
        const auto handle = m_source->allContactsMonitor()->contacts().value(uriOf(path));
        auto *editable = dynamic_cast<AbstractEditableContact *>(handle.data());
        QVERIFY(editable);
        QVERIFY(!editable->setCustomProperty(QStringLiteral("vcard"), huge));
        QCOMPARE(readFile(path), card("FN:Small\r\n"));
    }

    // The persons database may still hold a deleted card's contact URI (and
    // its merges); a new card must never get that name.
    void namesOfDeletedCardsAreNotReused()
    {
        const QDir own(m_contactsDir + QStringLiteral("/own"));
        QStringList seen;
        // Each card is deleted before the next is added, so the directory is empty every time.
        // Checking for an existing file would therefore not prevent a repeat: the names have to
        // differ by themselves.
        for (int i = 0; i < 20; ++i) {
            QVERIFY(m_source->addContact({{QStringLiteral("vcard"), card("FN:Again\r\n")}}));
            const QStringList files = own.entryList(QDir::Files | QDir::Hidden);
            QCOMPARE(files.size(), 1);
            const QString name = files.first();
            // The pattern allows 16 lower-case hexadecimal digits, that is 64 bits, which makes a
            // repeat within 20 rounds practically impossible unless names are derived from the
            // content or from the files present.
            QVERIFY2(QRegularExpression(QStringLiteral("^contact-[0-9a-f]{16}\\.vcard$")).match(name).hasMatch(), qPrintable(name));
            QVERIFY2(!seen.contains(name), qPrintable(name));
            seen << name;
            QVERIFY(m_source->deleteContact(uriOf(own.filePath(name))));
        }
    }

    // Several processes adding at once: no card is lost, none replaces
    // another, and every contact the watch announces names a file that is there.
    void concurrentAddsKeepEveryCard()
    {
        // Taken before any helper starts, so every card arrives as an event from another process
        // and none through the first scan.
        auto monitor = m_source->allContactsMonitor();
        QTemporaryDir cards;
        QVERIFY(cards.isValid());
        const int processes = 4;
        const int cardsEach = 3;
        QSet<QByteArray> expected;
        std::vector<std::unique_ptr<QProcess>> helpers;
        for (int p = 0; p < processes; ++p) {
            QStringList args {QStringLiteral("add")};
            for (int c = 0; c < cardsEach; ++c) {
                // Each text carries its process and card number, such as "Card 2-1", so a lost or
                // overwritten card can be told from the set of texts.
                const QByteArray text = card("FN:Card " + QByteArray::number(p) + "-" + QByteArray::number(c) + "\r\n");
                args << cards.filePath(QStringLiteral("%1-%2.vcf").arg(p).arg(c));
                QVERIFY(writeFile(args.last(), text));
                expected.insert(text);
            }
            helpers.push_back(std::make_unique<QProcess>());
            // The helpers' warnings go straight to this program's error output and so appear
            // beside the failed check.
            helpers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        // Arguments first, then all of them at once.
        for (int p = 0; p < processes; ++p) {
            QStringList args {QStringLiteral("add")};
            for (int c = 0; c < cardsEach; ++c) {
                args << cards.filePath(QStringLiteral("%1-%2.vcf").arg(p).arg(c));
            }
            // Starting does not wait, and all the texts are already on disk, so the four helpers
            // overlap as far as the machine allows.
            startHelper(helpers.at(p).get(), args);
        }
        for (auto &helper : helpers) {
            QVERIFY(helper->waitForFinished(60000));
            QCOMPARE(helper->exitStatus(), QProcess::NormalExit);
            QCOMPARE(helper->exitCode(), 0);
        }
        const QStringList written = allFiles(m_contactsDir + QStringLiteral("/own"));
        // 4 processes with 3 cards each make 12 files. Hidden files are counted too, so a
        // temporary file left over by any of them makes the number wrong.
        QCOMPARE(written.size(), processes * cardsEach);
        QSet<QByteArray> found;
        for (const QString &path : written) {
            found.insert(readFile(path));
        }
        // Together with the count of 12 files this means that each of the 12 different texts is
        // there exactly once and complete.
        QCOMPARE(found, expected);

        QTRY_COMPARE_WITH_TIMEOUT(monitor->contacts().size(), processes * cardsEach, watchTimeout);
        for (const QString &uri : monitor->contacts().keys()) {
            // Each contact must stand for one of the files listed after the helpers ended, so a
            // temporary name announced on the way and never withdrawn would be caught.
            QVERIFY2(written.contains(uri.mid(7)), qPrintable(uri));
        }
    }

    void writesPastFileSizeLimitFail_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("fits");
        // Each failing row has a partner that fits. The partner shows that the helper works under
        // the limit, so the failure in the other row comes from the size alone.
        QTest::newRow("add past the limit") << "add" << false;
        QTest::newRow("add within the limit") << "add" << true;
        QTest::newRow("rewrite past the limit") << "set" << false;
        QTest::newRow("rewrite within the limit") << "set" << true;
    }

    // A write that fails part-way, as on a full disk: reported as a failure,
    // no new file, and an edited file keeps its old content.
    void writesPastFileSizeLimitFail()
    {
        QFETCH(QString, operation);
        QFETCH(bool, fits);
        const QString kept = file(QStringLiteral("kept.vcf"));
        const QByteArray old = card("FN:Kept\r\n");
        QVERIFY(writeFile(kept, old));
        // Made beforehand, so that in the add rows the only thing left to fail is writing the
        // card.
        QVERIFY(QDir().mkpath(m_contactsDir + QStringLiteral("/own")));
        const QStringList before = allFiles(m_contactsDir);

        QTemporaryDir cards;
        QVERIFY(cards.isValid());
        const int limit = 16 * 1024;
        // The limit is 16 KiB. The large text holds 4 * 16384 = 65536 characters in its NOTE and
        // so breaks off part-way; the small one holds 100 and fits.
        const QByteArray text = card("FN:Big\r\nNOTE:" + QByteArray(fits ? 100 : 4 * limit, 'n') + "\r\n");
        const QString textFile = cards.filePath(QStringLiteral("big.vcf"));
        QVERIFY(writeFile(textFile, text));

        QProcess helper;
        // Standard output is passed through, while standard error is kept back to be searched for
        // the warning.
        helper.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // The helper takes "add" and a file with the text, or "set", the card to rewrite and a
        // file with the text. The text travels by file, written by this process, which is not
        // under the limit.
        startHelper(&helper,
                    operation == QLatin1String("add") ? QStringList {operation, textFile} : QStringList {operation, kept, textFile}, limit);
        QVERIFY(helper.waitForFinished(60000));
        // A helper killed by the signal for exceeding the limit would count as a crash here; the
        // write has to fail with an error that the source can report.
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        const QByteArray err = helper.readAllStandardError();
        if (fits) {
            QVERIFY2(helper.exitCode() == 0, err.constData());
            if (operation == QLatin1String("add")) {
                QCOMPARE(allFiles(m_contactsDir).size(), before.size() + 1);
            } else {
                QCOMPARE(readFile(kept), text);
            }
            return;
        }
        QCOMPARE(helper.exitCode(), 1);
        // The warning names the file.
        QVERIFY2(err.contains(operation == QLatin1String("add") ? "/own" : "kept.vcf"), err.constData());
        // Hidden files are part of both listings, so the half-written temporary file must have
        // been removed as well.
        QCOMPARE(allFiles(m_contactsDir), before);
        QCOMPARE(readFile(kept), old);
    }

    QString expand(QString text) const
    {
        // Plain text replacement, so a marker can be continued: "%in-other/x.vcf" becomes a path
        // in the sibling directory sorevanvcard-other. The parameter is taken by value and changed
        // in place.
        return text.replace(QLatin1String("%in"), m_contactsDir).replace(QLatin1String("%data"), m_dataDir);
    }

    void deleteContactConfinedToContactsDirectory_data()
    {
        // %in: the contacts directory, %data: the data location.
        QTest::addColumn<QString>("uri");
        // Chosen as the file a careless reading of the URI would hit. It is made before the
        // attempt, so that the refusal does not simply come from its absence.
        QTest::addColumn<QString>("victim"); // a file that must survive
        QTest::addColumn<QString>("link"); // "link>target", made first when given
        QTest::addColumn<QString>("reason"); // what the refusal says
        QTest::newRow("dot-dot out of the tree") << "vcard:/%in/../outside.vcf"
                                                 << "%data/outside.vcf"
                                                 << ""
                                                 << "hidden, empty";
        // Refused although the path ends up inside the tree: the URI's spelling decides, not where
        // it leads, so one card has one URI that deletes it.
        QTest::newRow("dot-dot staying inside") << "vcard:/%in/sub/../x.vcf"
                                                << "%in/x.vcf"
                                                << ""
                                                << "hidden, empty";
        QTest::newRow("dot segment") << "vcard:/%in/./x.vcf"
                                     << "%in/x.vcf"
                                     << ""
                                     << "hidden, empty";
        QTest::newRow("double separator") << "vcard:/%in//x.vcf"
                                          << "%in/x.vcf"
                                          << ""
                                          << "hidden, empty";
        // The sibling's path begins with the same characters as the contacts directory. Comparing
        // prefixes without the separator after them would let it through.
        QTest::newRow("sibling with the same prefix") << "vcard:/%in-other/x.vcf"
                                                      << "%data/sorevanvcard-other/x.vcf"
                                                      << ""
                                                      << "is not in the contacts directory";
        // After the scheme text this leaves /sorevanvcard/x.vcf, which is taken as a path from the
        // root and not completed to one below the data location.
        QTest::newRow("relative path") << "vcard:/sorevanvcard/x.vcf"
                                       << "%in/x.vcf"
                                       << ""
                                       << "is not in the contacts directory";
        QTest::newRow("another scheme") << "sorevan://%in/x.vcf"
                                        << "%in/x.vcf"
                                        << ""
                                        << "is not a contact of the vCard directory";
        QTest::newRow("no scheme") << "%in/x.vcf"
                                   << "%in/x.vcf"
                                   << ""
                                   << "is not a contact of the vCard directory";
        // Schemes are compared exactly here, as the monitor hands them out in lower case.
        QTest::newRow("upper-case scheme") << "VCARD:/%in/x.vcf"
                                           << "%in/x.vcf"
                                           << ""
                                           << "is not a contact of the vCard directory";
        QTest::newRow("the directory itself") << "vcard:/%in"
                                              << "%in/x.vcf"
                                              << ""
                                              << "is not in the contacts directory";
        // The name passes the rule for cards, so the type of the file has to be looked at too. The
        // victim is a card inside that directory.
        QTest::newRow("a directory of a contact's name") << "vcard:/%in/dir.vcf"
                                                         << "%in/dir.vcf/x.vcf"
                                                         << ""
                                                         << "is no regular file";
        // Only the first "vcard:/" is the scheme; the second belongs to the path and names a
        // directory that does not exist. Taking out both would leave %in/x.vcf, which is the
        // victim.
        QTest::newRow("embedded prefix") << "vcard:/%in/vcard:/x.vcf"
                                         << "%in/x.vcf"
                                         << ""
                                         << "does not exist";
        QTest::newRow("not a contact") << "vcard:/%in/notes.txt"
                                       << "%in/notes.txt"
                                       << ""
                                       << "does not end in .vcf or .vcard";
        QTest::newRow("editor backup") << "vcard:/%in/x.vcf~"
                                       << "%in/x.vcf~"
                                       << ""
                                       << "does not end in .vcf or .vcard";
        QTest::newRow("hidden file") << "vcard:/%in/.x.vcf"
                                     << "%in/.x.vcf"
                                     << ""
                                     << "hidden, empty";
        QTest::newRow("file below .git") << "vcard:/%in/.git/x.vcf"
                                         << "%in/.git/x.vcf"
                                         << ""
                                         << "hidden, empty";
        QTest::newRow("linked directory out of the tree") << "vcard:/%in/link/x.vcf"
                                                          << "%data/elsewhere/x.vcf"
                                                          << "%in/link>%data/elsewhere"
                                                          << "is reached through";
        // Refused even though the target is in the tree: x.vcf has a URI of its own below sub, and
        // a path through a linked directory is not accepted in its place.
        QTest::newRow("linked directory inside the tree") << "vcard:/%in/alias/x.vcf"
                                                          << "%in/sub/x.vcf"
                                                          << "%in/alias>%in/sub"
                                                          << "is reached through";
        // A link that is itself a card may be deleted when its target lies in the tree, as
        // deleteContactRemovesContacts() shows. Here the target lies outside, and both link and
        // target must stay.
        QTest::newRow("link to a file out of the tree") << "vcard:/%in/evil.vcf"
                                                        << "%data/outside.vcf"
                                                        << "%in/evil.vcf>%data/outside.vcf"
                                                        << "outside the contacts directory";
        QTest::newRow("link to a directory") << "vcard:/%in/dirlink.vcf"
                                             << "%in/sub/x.vcf"
                                             << "%in/dirlink.vcf>%in/sub"
                                             << "no regular file";
    }

    // Deleting removes only a contact of this source: anything else, beside
    // or outside the tree, is refused and stays.
    void deleteContactConfinedToContactsDirectory()
    {
        QFETCH(QString, uri);
        QFETCH(QString, victim);
        QFETCH(QString, link);
        QFETCH(QString, reason);
        const QString victimPath = expand(victim);
        // writeFile() also makes the directories on the way, so victims in dir.vcf, .git or
        // elsewhere need no preparation of their own.
        QVERIFY(writeFile(victimPath, card("FN:Victim\r\n")));
        QVERIFY(QDir().mkpath(file(QStringLiteral("sub"))));
        if (!link.isEmpty()) {
            const QString name = expand(link.section(QLatin1Char('>'), 0, 0));
            const QString target = expand(link.section(QLatin1Char('>'), 1));
            // The target is either a directory, which is made if needed, or the victim's file, for
            // which mkpath() fails and the second half of the condition holds.
            QVERIFY(QDir().mkpath(target) || QFileInfo(target).isFile());
            QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0);
        }
        // Asking first gives the same answer as trying, and says why.
        QVERIFY(!m_source->canDeleteContact(expand(uri)));
        QVERIFY(!m_source->deleteContact(expand(uri)));
        auto *cards = qobject_cast<BasePersonsDataSourceV3 *>(m_source);
        QVERIFY(cards);
        // removeCard() is given the victim's actual bytes, so a refusal cannot be put down to the
        // text being different; it has to come from the URI.
        for (const CardResult &refusal : {cards->checkRemoval(expand(uri)), cards->removeCard(expand(uri), readFile(victimPath))}) {
            QVERIFY(!refusal.isOk());
            QVERIFY2(refusal.errorString().contains(reason), qPrintable(refusal.errorString()));
            // NotThisSource is kept for URIs that do not start with exactly "vcard:/". A URI with
            // the right scheme and a bad path gets another status, so a caller can tell "ask
            // another source" from "refused".
            QCOMPARE(refusal.status() == CardResult::NotThisSource, !expand(uri).startsWith(QLatin1String("vcard:/")));
        }
        QVERIFY(QFile::exists(victimPath));
        if (!link.isEmpty()) {
            // The link must survive as well as the victim: refusing and yet removing the link
            // would pass the check above.
            QVERIFY(QFileInfo(expand(link.section(QLatin1Char('>'), 0, 0))).isSymLink());
        }
        // Both lie outside the directories that init() clears and would otherwise still be there
        // for the next row.
        QFile::remove(m_dataDir + QStringLiteral("/outside.vcf"));
        QDir(m_dataDir + QStringLiteral("/elsewhere")).removeRecursively();
    }

    void deleteContactRemovesContacts_data()
    {
        QTest::addColumn<QByteArray>("name"); // as bytes, below the contacts directory
        QTest::newRow("top level") << QByteArray("gone.vcf");
        QTest::newRow("subdirectory") << QByteArray("sub/deeper/gone.VCARD");
        // The byte FC is ü in Latin-1 and not valid UTF-8, yet it is a legal file name. The
        // contact's URI must still lead back to exactly these bytes.
        QTest::newRow("not UTF-8") << QByteArray("J\xfcrgen.vcf");
        // Written as "link>target", both relative to the contacts directory. Deleting the contact
        // is expected to remove the link and leave the target.
        QTest::newRow("link to a card of the tree") << QByteArray("link.vcf>real/target.vcf");
    }

    // The URI the monitor hands out deletes exactly its file.
    void deleteContactRemovesContacts()
    {
        QFETCH(QByteArray, name);
        // The paths are handled as bytes from here on, because a name that is not UTF-8 would be
        // altered by a plain conversion to a string.
        const QByteArray root = QFile::encodeName(m_contactsDir) + '/';
        const QByteArray path = root + name.split('>').first();
        if (name.contains('>')) {
            QVERIFY(writeFile(file(QString::fromUtf8(name.split('>').last())), card("FN:Target\r\n")));
            QVERIFY(::symlink((root + name.split('>').last()).constData(), path.constData()) == 0);
        } else {
            // The conversion may change the file name but not the directories, which are plain
            // ASCII in each row, and only the directories are used.
            QDir().mkpath(QFileInfo(QString::fromUtf8(path)).absolutePath());
            // Opened through the C library so that the name's bytes reach the file system as they
            // are.
            FILE *f = ::fopen(path.constData(), "w");
            QVERIFY(f);
            fputs("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Gone\r\nEND:VCARD\r\n", f);
            QCOMPARE(::fclose(f), 0);
        }
        QVERIFY(writeFile(file(QStringLiteral("neighbour.vcf")), card("FN:Neighbour\r\n")));
        auto monitor = m_source->allContactsMonitor();
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
        QString uri;
        for (const QString &key : monitor->contacts().keys()) {
            // The URI is looked up instead of put together with uriOf(): each key is turned back
            // into bytes and compared with the path, so the test uses exactly what the monitor
            // gives out.
            if (VyFileUtils::encodeFileName(key.mid(7)) == path) {
                uri = key;
            }
        }
        QVERIFY2(!uri.isEmpty(), path.constData());
        QCOMPARE(monitor->contacts().value(uri)->customProperty(QStringLiteral("name")).toString(),
                 name.contains('>') ? QStringLiteral("Target") : QStringLiteral("Gone"));

        QVERIFY(m_source->canDeleteContact(uri));
        QVERIFY(m_source->deleteContact(uri));
        struct stat st;
        // lstat() looks at the name itself. In the link row stat() would look for the target
        // through the link and so test something else.
        QVERIFY(::lstat(path.constData(), &st) != 0);
        // Asking and deleting again must both fail now that nothing is there, and must not fall on
        // the neighbour or on the link's target.
        QVERIFY(!m_source->canDeleteContact(uri));
        QVERIFY(!m_source->deleteContact(uri));
        QVERIFY(QFile::exists(file(QStringLiteral("neighbour.vcf"))));
        if (name.contains('>')) {
            QVERIFY(QFile::exists(file(QString::fromUtf8(name.split('>').last()))));
        }
        // One removal only: in the link row the target is a contact of its own, as
        // real/target.vcf, and stays.
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, watchTimeout);
        QCOMPARE(removed.first().at(0).toString(), uri);
    }

    void cardWritesKeepWhatOthersWrote_data()
    {
        // What is at the card's place first: bytes, "fifo", "read-only:" + bytes, or nothing.
        QTest::addColumn<QString>("operation");
        // Below the contacts directory. One row uses directories that do not exist yet.
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("expected"); // the text the caller believes is there
        QTest::addColumn<QByteArray>("text"); // what restore and replace write
        // A CardResult status, kept as an int so that the column needs no type registered with Qt.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("after"); // the place afterwards; empty: nothing there
        QTest::addColumn<QString>("reason");
        const QByteArray a = card("FN:Ada\r\n");
        const QByteArray b = card("FN:Ada Lovelace\r\n");
        const QByteArray other = card("FN:Someone Else\r\n");
        QTest::newRow("remove") << "remove"
                                << "a.vcf" << a << a << QByteArray() << int(CardResult::Done) << QByteArray() << "";
        // Another program has put a different card in the place. The caller's text no longer
        // matches, so the new card stays and the result is Conflict.
        QTest::newRow("remove, changed since") << "remove"
                                               << "a.vcf" << other << a << QByteArray() << int(CardResult::Conflict) << other
                                               << "changed by another program";
        QTest::newRow("remove a read-only card")
            << "remove"
            << "a.vcf" << QByteArray("read-only:") + a << a << QByteArray() << int(CardResult::Refused) << a << "is read-only";
        QTest::newRow("remove a FIFO") << "remove"
                                       << "a.vcf" << QByteArray("fifo") << a << QByteArray() << int(CardResult::Refused)
                                       << QByteArray("fifo") << "no regular file";
        // Having nothing to remove is reported as NotFound and not as success, so the caller
        // learns that the card did not go through this call.
        QTest::newRow("remove what is gone") << "remove"
                                             << "a.vcf" << QByteArray() << a << QByteArray() << int(CardResult::NotFound) << QByteArray()
                                             << "does not exist";
        QTest::newRow("restore") << "restore"
                                 << "a.vcf" << QByteArray() << QByteArray() << a << int(CardResult::Done) << a << "";
        // The directories above the card are gone too and have to be made again, not only the
        // file.
        QTest::newRow("restore into a gone directory")
            << "restore"
            << "gone/deeper/a.vcf" << QByteArray() << QByteArray() << a << int(CardResult::Done) << a << "";
        // Putting a card back does not overwrite: whatever holds the name now, a card or something
        // else, is left there and reported as Conflict.
        QTest::newRow("restore over another card")
            << "restore"
            << "a.vcf" << other << QByteArray() << a << int(CardResult::Conflict) << other << "Another file is at";
        QTest::newRow("restore over a FIFO") << "restore"
                                             << "a.vcf" << QByteArray("fifo") << QByteArray() << a << int(CardResult::Conflict)
                                             << QByteArray("fifo") << "Another file is at";
        QTest::newRow("replace") << "replace"
                                 << "a.vcf" << a << a << b << int(CardResult::Done) << b << "";
        // Replacing compares before it writes, by the same rule as removing: the text b must not
        // land on a card the caller has not seen.
        QTest::newRow("replace, changed since")
            << "replace"
            << "a.vcf" << other << a << b << int(CardResult::Conflict) << other << "changed by another program";
        QTest::newRow("replace a read-only card")
            << "replace"
            << "a.vcf" << QByteArray("read-only:") + a << a << b << int(CardResult::Refused) << a << "is read-only";
        QTest::newRow("read a FIFO") << "read"
                                     << "a.vcf" << QByteArray("fifo") << QByteArray() << QByteArray() << int(CardResult::Refused)
                                     << QByteArray("fifo") << "no regular file";
    }

    // Removing, putting back and replacing a card act only on the bytes the
    // caller saw: whatever another program wrote meanwhile stays, and a
    // failure leaves no half-written or hidden file behind.
    void cardWritesKeepWhatOthersWrote()
    {
        QFETCH(QString, operation);
        QFETCH(QString, relative);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, text);
        QFETCH(int, status);
        QFETCH(QByteArray, after);
        QFETCH(QString, reason);
        auto *cards = qobject_cast<BasePersonsDataSourceV3 *>(m_source);
        QVERIFY(cards);
        const QString path = file(relative);
        const QByteArray encoded = QFile::encodeName(path);
        if (before == "fifo") {
            // mkfifo() does not create directories, whereas writeFile() does so in the other
            // branches.
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
        } else if (before.startsWith("read-only:")) {
            // The marker "read-only:" is 10 characters long; what follows it is the card's text.
            // The mode is set after writing, since it would stop the writing too.
            QVERIFY(writeFile(path, before.mid(10)));
            QCOMPARE(::chmod(encoded.constData(), 0444), 0);
            before = before.mid(10);
        } else if (!before.isEmpty()) {
            QVERIFY(writeFile(path, before));
        }
        const QString uri = uriOf(path);
        CardResult result;
        if (operation == QLatin1String("remove")) {
            // The expected text is what ties the removal to the card the caller has seen.
            // checkRemoval() takes no text and therefore cannot foresee a conflict.
            result = cards->removeCard(uri, expected);
            if (status != int(CardResult::Done)) {
                // Asking first gives the same answer, unless only the bytes differ.
                QCOMPARE(cards->checkRemoval(uri).isOk(), status == int(CardResult::Conflict));
            }
        } else if (operation == QLatin1String("restore")) {
            result = cards->restoreCard(uri, text);
        } else if (operation == QLatin1String("replace")) {
            result = cards->replaceCard(uri, expected, text);
        } else {
            result = cards->readCard(uri);
        }
        QCOMPARE(int(result.status()), status);
        QVERIFY2(result.errorString().contains(reason), qPrintable(result.errorString()));
        // Each failure carries a message and a success carries none, so either the status or the
        // message tells a caller how it went.
        QCOMPARE(result.errorString().isEmpty(), status == int(CardResult::Done));
        if (!result.isOk()) {
            // The message names the full path, so a user can find the file concerned.
            QVERIFY2(result.errorString().contains(path), qPrintable(result.errorString()));
        }
        struct stat st;
        if (after.isEmpty()) {
            // lstat() also notices a link that points nowhere, which exists() would report as
            // absent.
            QVERIFY(::lstat(encoded.constData(), &st) != 0);
        } else if (after == "fifo") {
            // The type is checked instead of the content: opening a FIFO to read it would wait for
            // a writer that never comes.
            QVERIFY(::lstat(encoded.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        } else {
            QCOMPARE(readFile(path), after);
        }
        if (operation == QLatin1String("restore") && result.isOk()) {
            // Put back private, as new cards are, and its directories with it.
            QVERIFY(::stat(encoded.constData(), &st) == 0);
            // Read and write for the owner and nothing for anyone else, whatever permissions the
            // card had before it was removed.
            QCOMPARE(st.st_mode & 0777, 0600u);
            QCOMPARE(result.cardText(), text);
        }
        // No temporary file of a write stays beside the card.
        const QStringList hidden = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Hidden | QDir::Files | QDir::System);
        // The listing holds ordinary names too, hence the test for a leading dot. Directories were
        // not asked for, so "." and ".." are not in it.
        for (const QString &name : hidden) {
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
        }
        ::chmod(encoded.constData(), 0644);
    }

    void deleteContactRemovesItsFile()
    {
        const QString path = file(QStringLiteral("gone.vcf"));
        QVERIFY(writeFile(path, card("FN:Gone\r\n")));
        auto monitor = m_source->allContactsMonitor();
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
        QVERIFY(m_source->deleteContact(uriOf(path)));
        QVERIFY(!QFile::exists(path));
        // The second attempt fails at once because the file is gone, without waiting for the watch
        // to have reported it.
        QVERIFY(!m_source->deleteContact(uriOf(path)));
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, watchTimeout);
        QCOMPARE(removed.first().at(0).toString(), uriOf(path));

        // A nested path that itself contains the scheme text names its own file.
        const QString nested = file(QStringLiteral("vcard:/n.vcf"));
        // This makes a directory called "vcard:" in the tree, so the URI contains the scheme text
        // twice. Removing every occurrence would leave the path of n.vcf at the top, which is why
        // that card is made and has to survive.
        QVERIFY(writeFile(nested, card("FN:Nested\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("n.vcf")), card("FN:Top\r\n")));
        QVERIFY(m_source->deleteContact(uriOf(nested)));
        QVERIFY(!QFile::exists(nested));
        QVERIFY(QFile::exists(file(QStringLiteral("n.vcf"))));
    }
};

// The guiless main creates a QCoreApplication, so the tests have the event loop the watch needs
// and run without a display; QImage needs no more than that.
QTEST_GUILESS_MAIN(TestVCardSource)
#include "tst_vcardsource.moc"
