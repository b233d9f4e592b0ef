// The cache of parsed contacts that the vCard source keeps between runs: a
// start that takes contacts from it shows exactly what a start without it
// shows, whatever happened to the files or to the cache in between.

#include "vcardtestfiles.h"

#include <abstractcardcontact.h>
#include <basepersonsdatasourcev2.h>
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
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

// The build's vCard plugin alone, whatever other data sources are built beside it.
static QList<VyPluginMetaData> vcardPlugins()
{
    QList<VyPluginMetaData> plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource"));
    plugins.removeIf([](const VyPluginMetaData &plugin) {
        return plugin.pluginId() != QLatin1String("VCardProvider");
    });
    return plugins;
}

using namespace Sorevan;

namespace
{
const int watchTimeout = 10000;
// A file changed less than this long ago is never taken from the cache.
const int settleMs = 3500;

using VCardTestFiles::card;
using VCardTestFiles::writeFile;

bool setModified(const QString &path, const timespec &when)
{
    const timespec times[2] = {when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

timespec modifiedOf(const QString &path)
{
    struct stat st;
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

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

// Everything a contact answers, for comparing two starts.
QVariantMap answers(const AbstractContact::Ptr &contact)
{
    QVariantMap map;
    for (const QString &key : {AbstractContact::NameProperty, AbstractContact::EmailProperty, AbstractContact::AllEmailsProperty,
                               AbstractContact::PhoneNumberProperty, AbstractContact::AllPhoneNumbersProperty,
                               AbstractContact::PresenceProperty, AbstractContact::GroupsProperty, AbstractContact::VCardProperty,
                               QStringLiteral("telepathy-presence"), QStringLiteral("whatever")}) {
        const QVariant value = contact->customProperty(key);
        map.insert(key,
                   value.isValid() ? QVariant(QStringList {QString::fromLatin1(value.metaType().name()), value.toString()})
                                   : QVariant(QStringLiteral("<invalid>")));
        if (value.metaType() == QMetaType::fromType<QStringList>() || value.metaType() == QMetaType::fromType<QVariantList>()) {
            map.insert(key + QStringLiteral("#list"), value.toStringList());
        }
    }
    const QVariant picture = contact->customProperty(AbstractContact::PictureProperty);
    const QImage image = picture.value<QImage>();
    map.insert(AbstractContact::PictureProperty,
               QStringList {QString::fromLatin1(picture.metaType().name()), QString::number(image.width()), QString::number(image.height()),
                            QString::number(qHashBits(image.constBits(), size_t(image.sizeInBytes())))});
    return map;
}

using Snapshot = QMap<QString, QVariantMap>;

// Collects the debug line in which the source says what it took from the cache.
QString g_lastScanLine;
QtMessageHandler g_previousHandler = nullptr;
void captureScanLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && qstrcmp(context.category, "lx.people.vcard") == 0) {
        if (message.startsWith(QLatin1String("initial scan:"))) {
            g_lastScanLine = message;
        }
        return;
    }
    g_previousHandler(type, context, message);
}

// How many files the last start took from the cache.
int fromCache()
{
    static const QRegularExpression re(QStringLiteral("(\\d+) of them from the cache"));
    const QRegularExpressionMatch m = re.match(g_lastScanLine);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
}

class TestVCardCache : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tempData;
    QString m_dataDir;
    QString m_contactsDir;

    QString file(const QString &relative) const { return m_contactsDir + QLatin1Char('/') + relative; }
    QByteArray latin1Name() const { return QFile::encodeName(m_contactsDir) + "/J\xfcrgen.vcf"; }

    QString cacheFile() const
    {
        const QStringList names = QDir(m_dataDir + QStringLiteral("/sorevan")).entryList({QStringLiteral("vcardcache-*")}, QDir::Files);
        return names.size() == 1 ? m_dataDir + QStringLiteral("/sorevan/") + names.first() : QString();
    }

    void removeCache()
    {
        const QString path = cacheFile();
        if (!path.isEmpty()) {
            QFile::remove(path);
        }
    }

    std::unique_ptr<BasePersonsDataSourceV2> newSource()
    {
        const auto plugins = vcardPlugins();
        if (plugins.size() != 1) {
            return nullptr;
        }
        const auto result = VyPluginFactory::instantiatePlugin<BasePersonsDataSource>(plugins.first());
        return std::unique_ptr<BasePersonsDataSourceV2>(qobject_cast<BasePersonsDataSourceV2 *>(result.plugin));
    }

    // One start of the source: its contacts and all they answer. The
    // monitor is released at the end, which writes the cache if it must.
    Snapshot start()
    {
        g_lastScanLine.clear();
        auto source = newSource();
        if (!source) {
            return {};
        }
        Snapshot snapshot;
        const auto monitor = source->allContactsMonitor();
        const auto contacts = monitor->contacts();
        for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
            snapshot.insert(it.key(), answers(it.value()));
        }
        return snapshot;
    }

    // A start with no cache at all, as the reference.
    Snapshot uncachedStart()
    {
        removeCache();
        const Snapshot snapshot = start();
        removeCache();
        return snapshot;
    }

    // Every kind of card the other tests read: the fuzzing seeds (charsets,
    // UTF-16, folding, quoted-printable, photos in every form), the property
    // cases, photos, no vCard at all, an empty file.
    // @p under: a directory below the contacts directory to write them into
    // (then without the name that is not UTF-8, which QDir could not remove).
    void writeEveryKindOfCard(const QString &under = QString())
    {
        const auto file = [this, &under](const QString &relative) {
            return this->file(under + relative);
        };
        QDirIterator seeds(QStringLiteral(SOREVAN_VCARD_SEEDS), {QStringLiteral("*.vcf")}, QDir::Files);
        int n = 0;
        while (seeds.hasNext()) {
            const QString seed = seeds.next();
            QFile in(seed);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QVERIFY(writeFile(file(QStringLiteral("seeds/") + QFileInfo(seed).fileName()), in.readAll()));
            ++n;
        }
        QVERIFY(n > 10);
        const QByteArray bodies[] = {
            "FN:Ada L.\r\nN:Lovelace;Ada;;;\r\n",
            "N:Lovelace;Ada;;;\r\n",
            "N:;Ada;;;\r\n",
            "N:Lovelace;;;;\r\n",
            "EMAIL:x@example.org\r\nEMAIL;TYPE=pref:ada@example.org\r\n",
            "TEL:+44 1\r\nTEL:+44 2\r\n",
            "",
            "FN:A\r\nCATEGORIES:x\r\n",
            "FN:Pic\r\nPHOTO;ENCODING=b;TYPE=PNG:" + png(4, 3, Qt::red).toBase64() + "\r\n",
            "FN:Url\r\nPHOTO;VALUE=uri:https://example.org/a.png\r\n",
            "FN:Data\r\nPHOTO:data:image/png;base64," + png(2, 2, Qt::blue).toBase64() + "\r\n",
            "FN:Broken photo\r\nPHOTO;ENCODING=b;TYPE=PNG:AAAA\r\n",
            "FN:Jörg Müller\r\nEMAIL:j@example.org\r\nTEL;TYPE=CELL:+49 30 1\r\n",
        };
        int i = 0;
        for (const QByteArray &body : bodies) {
            QVERIFY(writeFile(file(QStringLiteral("cards/c%1.vcf").arg(i++)), card(body)));
        }
        // Names that are not ASCII, and one that is not UTF-8 either.
        QVERIFY(writeFile(file(QStringLiteral("J\u00f6rg.vcf")), card("FN:J\xc3\xb6rg\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("\u00c4\u00d6/\u00fc\u4e2d.vcf")), card("FN:Umlaut\r\n")));
        if (under.isEmpty()) {
            const int fd = ::open(latin1Name().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            const QByteArray latin1Card = card("FN:J\xfcrgen\r\n");
            QCOMPARE(::write(fd, latin1Card.constData(), size_t(latin1Card.size())), ssize_t(latin1Card.size()));
            ::close(fd);
        }
        // Cards large enough to be packed without the dictionary: text, and a photo.
        QVERIFY(writeFile(file(QStringLiteral("large/notes.vcf")), card("FN:Notes\r\n" + QByteArray("NOTE:la la la\r\n").repeated(700))));
        QByteArray noise(6000, Qt::Uninitialized);
        for (int k = 0; k < noise.size(); ++k) {
            noise[k] = char((k * 7919 + k / 3) % 251);
        }
        QVERIFY(writeFile(file(QStringLiteral("large/photo.vcf")),
                          card("FN:Big photo\r\nPHOTO;ENCODING=b;TYPE=PNG:" + png(40, 30, Qt::green).toBase64()
                               + "\r\nNOTE:" + noise.toBase64() + "\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("not-a-vcard.vcf")), "not a vcard at all"));
        QVERIFY(writeFile(file(QStringLiteral("empty.vcard")), QByteArray()));
        QVERIFY(writeFile(file(QStringLiteral("two.vcf")), card("FN:First\r\n") + card("FN:Second\r\n")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tempData.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_tempData.path()));
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        m_contactsDir = m_dataDir + QStringLiteral("/sorevanvcard");
        TestSupport::useBuildPlugins();
        QLoggingCategory::setFilterRules(QStringLiteral("lx.people.vcard.debug=true"));
        g_previousHandler = qInstallMessageHandler(captureScanLine);
    }

    void cleanupTestCase()
    {
        ::unlink(latin1Name().constData());
        qInstallMessageHandler(g_previousHandler);
    }

    void init()
    {
        // A name that is not UTF-8 has no QString that QDir could remove it by.
        ::unlink(latin1Name().constData());
        QDir(m_contactsDir).removeRecursively();
        removeCache();
        QDir().mkpath(m_contactsDir);
    }

    void cachedStartShowsWhatAnUncachedStartShows()
    {
        writeEveryKindOfCard();
        QThread::msleep(settleMs);
        const Snapshot reference = uncachedStart();
        QVERIFY(reference.size() > 25);

        QCOMPARE(start(), reference); // writes the cache
        QVERIFY(!cacheFile().isEmpty());
        const Snapshot cached = start();
        QCOMPARE(fromCache(), int(reference.size()));
        QCOMPARE(cached, reference);
    }

    // On few cores a start reads its cards unpacked and packs them once the
    // cache is written: every answer, the card's own bytes and an edit stay
    // as they were.
    void cardsPackedAfterTheStartAnswerAsBefore()
    {
        // Two cores, as such a machine has them.
        cpu_set_t all;
        QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        }
        QCOMPARE(sched_setaffinity(0, sizeof two, &two), 0);
        const auto restore = qScopeGuard([&all] {
            sched_setaffinity(0, sizeof all, &all);
        });
        QVERIFY(QThread::idealThreadCount() <= 2);
        writeEveryKindOfCard();
        QVERIFY(writeFile(file(QStringLiteral("big.vcf")),
                          card("FN:Big\r\nNOTE:" + QByteArray(3000, 'x')
                               + "\r\nPHOTO;ENCODING=b;TYPE=PNG:" + png(40, 30, Qt::blue).toBase64() + "\r\n")));
        QThread::msleep(settleMs);
        removeCache();
        auto source = newSource();
        QVERIFY(source);
        const auto monitor = source->allContactsMonitor();
        const auto everything = [&monitor] {
            Snapshot snapshot;
            const auto contacts = monitor->contacts();
            for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
                QVariantMap map = answers(it.value());
                const auto *card = dynamic_cast<const AbstractCardContact *>(it.value().data());
                map.insert(QStringLiteral("cardText"), card ? card->cardText() : QByteArray("<no card>"));
                const QImage avatar = it.value()->customProperty(AbstractContact::pictureKey(QSize(16, 16))).value<QImage>();
                map.insert(QStringLiteral("avatar"), QString::number(qHashBits(avatar.constBits(), size_t(avatar.sizeInBytes()))));
                snapshot.insert(it.key(), map);
            }
            return snapshot;
        };
        const Snapshot unpacked = everything();
        QVERIFY(unpacked.size() > 25);
        QTRY_VERIFY_WITH_TIMEOUT(!cacheFile().isEmpty(), watchTimeout);
        QTest::qWait(100); // the packed cards handed back
        QCOMPARE(everything(), unpacked);

        auto *big = dynamic_cast<AbstractCardContact *>(
            monitor->contacts().value(QStringLiteral("vcard:/") + file(QStringLiteral("big.vcf"))).data());
        QVERIFY(big);
        QString error;
        const QByteArray edited = card("FN:Bigger\r\n");
        QVERIFY2(big->replaceCardText(big->cardText(), edited, &error), qPrintable(error));
        QCOMPARE(big->cardText(), edited);
        QFile written(file(QStringLiteral("big.vcf")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), edited);
    }

    // Many files, more than one reader's share, in directories of every size,
    // are read on several threads: each copy of the cards answers what a
    // start of those few files answers, without the cache and with it.
    void manyFilesAnswerAsFewDo()
    {
        writeEveryKindOfCard();
        QThread::msleep(settleMs);
        const Snapshot few = uncachedStart();

        const int copies = 40;
        const auto copyDir = [](int k) {
            return QStringLiteral("copies/%1/").arg(k, 2, 10, QLatin1Char('0'));
        };
        for (int k = 0; k < copies; ++k) {
            writeEveryKindOfCard(copyDir(k));
        }
        const int bulk = 300;
        for (int i = 0; i < bulk; ++i) {
            const QByteArray n = QByteArray::number(i);
            QVERIFY(writeFile(file(QStringLiteral("bulk/c%1.vcf").arg(i)), card("FN:Bulk " + n + "\r\nEMAIL:b" + n + "@example.org\r\n")));
        }
        QThread::msleep(settleMs);
        const Snapshot many = uncachedStart();

        const QString front = QStringLiteral("vcard:/") + m_contactsDir + QLatin1Char('/');
        const QString latin1Uri = QStringLiteral("vcard:/") + VyFileUtils::decodeFileName(latin1Name());
        int expected = few.size() + bulk;
        for (auto it = few.cbegin(); it != few.cend(); ++it) {
            QVERIFY(it.key().startsWith(front));
            QCOMPARE(many.value(it.key()), it.value());
            if (it.key() == latin1Uri) {
                continue; // written once only
            }
            for (int k = 0; k < copies; ++k) {
                const QString copy = front + copyDir(k) + it.key().mid(front.size());
                QVERIFY2(many.contains(copy), qPrintable(copy));
                QCOMPARE(many.value(copy), it.value());
                ++expected;
            }
        }
        for (int i = 0; i < bulk; ++i) {
            const QVariantMap bulkAnswers = many.value(front + QStringLiteral("bulk/c%1.vcf").arg(i));
            QCOMPARE(bulkAnswers.value(AbstractContact::NameProperty).toStringList().value(1), QStringLiteral("Bulk %1").arg(i));
        }
        QCOMPARE(many.size(), expected);

        QCOMPARE(start(), many); // writes the cache
        const Snapshot cached = start();
        QCOMPARE(fromCache(), int(many.size()));
        QCOMPARE(cached, many);
    }

    // Files changed between two runs in ways that leave size, and even the
    // modification time, as they were.
    void changesBetweenRunsShow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("unchanged");
        QTest::newRow("rewritten in place, same size, same mtime") << "in place" << 1;
        QTest::newRow("replaced by a rename, same size, same mtime") << "rename" << 1;
        QTest::newRow("removed") << "remove" << 1;
        QTest::newRow("added") << "add" << 2;
    }
    void changesBetweenRunsShow()
    {
        QFETCH(QString, how);
        QFETCH(int, unchanged);
        const QString path = file(QStringLiteral("a.vcf"));
        QVERIFY(writeFile(path, card("FN:Ada\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("b.vcf")), card("FN:Bob\r\n")));
        QThread::msleep(settleMs);
        start();
        QCOMPARE(start().size(), 2);
        QCOMPARE(fromCache(), 2);

        const timespec mtime = modifiedOf(path);
        if (how == QLatin1String("in place")) {
            QVERIFY(writeFile(path, card("FN:Eve\r\n")));
            QVERIFY(setModified(path, mtime));
        } else if (how == QLatin1String("rename")) {
            const QString temp = file(QStringLiteral(".a.tmp"));
            QVERIFY(writeFile(temp, card("FN:Eve\r\n")));
            QVERIFY(setModified(temp, mtime));
            QVERIFY(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0);
        } else if (how == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        } else {
            QVERIFY(writeFile(file(QStringLiteral("c.vcf")), card("FN:Carl\r\n")));
        }
        const Snapshot cached = start();
        QCOMPARE(fromCache(), unchanged);
        QCOMPARE(cached, uncachedStart());
    }

    // A file written twice within one tick of the file system's clock keeps
    // its times: what was read just after it changed is never trusted.
    void recentlyChangedFilesAreReadAgain()
    {
        const QString path = file(QStringLiteral("a.vcf"));
        QVERIFY(writeFile(path, card("FN:Ada\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("old.vcf")), card("FN:Old\r\n")));
        QThread::msleep(settleMs);
        QVERIFY(writeFile(path, card("FN:Bob\r\n")));
        start();
        QVERIFY(writeFile(path, card("FN:Eve\r\n")));
        const Snapshot second = start();
        QCOMPARE(fromCache(), 1); // old.vcf only
        QCOMPARE(second.value(QStringLiteral("vcard:/") + path).value(AbstractContact::NameProperty).toStringList().value(1),
                 QStringLiteral("Eve"));
    }

    void damagedCacheIsIgnored_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("truncated") << "truncate";
        QTest::newRow("a byte changed") << "flip";
        QTest::newRow("another format") << "magic";
        QTest::newRow("another reader") << "reader";
        QTest::newRow("empty") << "empty";
        QTest::newRow("not a cache") << "garbage";
        QTest::newRow("a directory") << "directory";
    }
    void damagedCacheIsIgnored()
    {
        QFETCH(QString, damage);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(writeFile(file(QStringLiteral("c%1.vcf").arg(i)), card("FN:Card " + QByteArray::number(i) + "\r\n")));
        }
        QThread::msleep(settleMs);
        const Snapshot reference = uncachedStart();
        start();
        const QString path = cacheFile();
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        if (damage == QLatin1String("truncate")) {
            bytes.chop(bytes.size() / 3);
        } else if (damage == QLatin1String("flip")) {
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x20);
        } else if (damage == QLatin1String("magic")) {
            bytes[2] = 'X';
        } else if (damage == QLatin1String("reader")) {
            // The reader's version follows the magic and the format's version.
            bytes[12] = char(bytes.at(12) + 1);
        } else if (damage == QLatin1String("empty")) {
            bytes.clear();
        } else if (damage == QLatin1String("garbage")) {
            bytes = QByteArray(4096, '\xA5');
        }
        QVERIFY(QFile::remove(path));
        if (damage == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(writeFile(path, bytes));
        }
        const Snapshot cached = start();
        QCOMPARE(fromCache(), 0);
        QCOMPARE(cached, reference);
        if (damage == QLatin1String("directory")) {
            QVERIFY(QDir(path).removeRecursively());
        } else {
            // Replaced by a sound cache once the start is over.
            start();
            QCOMPARE(fromCache(), 20);
        }
    }

    // What is at the cache's path is never written through, whatever it is:
    // the cache replaces the entry itself, and a FIFO there hangs nothing.
    void cachePathIsNeverFollowed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link to a file") << "link";
        QTest::newRow("a link to nothing") << "dangling";
        QTest::newRow("a FIFO") << "fifo";
    }
    void cachePathIsNeverFollowed()
    {
        QFETCH(QString, kind);
        QVERIFY(writeFile(file(QStringLiteral("a.vcf")), card("FN:Ada\r\n")));
        QThread::msleep(settleMs);
        start(); // makes the cache, so its path is known
        const QString path = cacheFile();
        QVERIFY(!path.isEmpty());
        QVERIFY(QFile::remove(path));
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("precious"));
        const QByteArray precious = "not to be overwritten";
        if (kind == QLatin1String("link")) {
            QVERIFY(writeFile(target, precious));
        }
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(QFile::link(target, path));
        }

        // In a child, so that a start that hangs fails the test rather than stopping it.
        QProcess child;
        child.start(QStringLiteral(VCARDSOURCEHELPER_BIN), {QStringLiteral("count")});
        const bool finished = child.waitForFinished(20000);
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(finished, "a start hung on what is at the cache's path");
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("1"));

        if (kind == QLatin1String("link")) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), precious);
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(!QFileInfo::exists(target));
        }
        // The cache is a regular file of its own now, private to the user.
        const QFileInfo cache(path);
        QVERIFY(!cache.isSymLink());
        QVERIFY(cache.isFile());
        QCOMPARE(int(cache.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)), 0);
        QCOMPARE(QDir(path).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".part")), QStringList());
        start();
        QCOMPARE(fromCache(), 1);
    }

    // A card name that leads to a file that is no card (a link to a private
    // file): no contact, and none of its bytes in the cache.
    void fileWithoutCardIsNoContactAndNotCached()
    {
        QTemporaryDir elsewhere;
        const QByteArray secret = "root:$6$secret-hash-of-a-password:19000:0:99999:7:::\n";
        const QString secretPath = elsewhere.filePath(QStringLiteral("shadow"));
        QVERIFY(writeFile(secretPath, secret));
        QVERIFY(QFile::link(secretPath, file(QStringLiteral("x.vcf"))));
        QVERIFY(writeFile(file(QStringLiteral("a.vcf")), card("FN:Ada\r\n")));
        QThread::msleep(settleMs);
        const Snapshot first = start();
        QCOMPARE(first.keys(), QStringList {QStringLiteral("vcard:/") + file(QStringLiteral("a.vcf"))});
        QFile cache(cacheFile());
        QVERIFY(cache.open(QIODevice::ReadOnly));
        QVERIFY(!cache.readAll().contains("secret-hash"));
        QCOMPARE(int(cache.permissions() & (QFile::ReadGroup | QFile::ReadOther)), 0);
        QCOMPARE(start(), first);
    }

    // With the watch running the cache follows every change, so a later
    // start shows what the running one shows.
    void cacheFollowsTheWatch()
    {
        const QString edited = file(QStringLiteral("edited.vcf"));
        const QString removed = file(QStringLiteral("removed.vcf"));
        const QString added = file(QStringLiteral("sub/added.vcf"));
        QVERIFY(writeFile(edited, card("FN:Before\r\n")));
        QVERIFY(writeFile(removed, card("FN:Removed\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("kept.vcf")), card("FN:Kept\r\n")));
        QThread::msleep(settleMs);

        auto source = newSource();
        QVERIFY(source);
        const auto monitor = source->allContactsMonitor();
        QCOMPARE(monitor->contacts().size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!cacheFile().isEmpty(), watchTimeout);

        QSignalSpy changed(monitor.data(), &AllContactsMonitor::contactChanged);
        QSignalSpy addedSpy(monitor.data(), &AllContactsMonitor::contactAdded);
        QSignalSpy removedSpy(monitor.data(), &AllContactsMonitor::contactRemoved);
        QVERIFY(writeFile(edited, card("FN:After!\r\n")));
        QVERIFY(writeFile(added, card("FN:Added\r\n")));
        QVERIFY(QFile::remove(removed));
        QTRY_VERIFY_WITH_TIMEOUT(changed.size() >= 1 && addedSpy.size() >= 1 && removedSpy.size() >= 1, watchTimeout);
        const QDateTime written = QFileInfo(cacheFile()).lastModified();
        // The burst is written once it is over, while the monitor still runs.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(cacheFile()).lastModified() != written, watchTimeout);
        QThread::msleep(settleMs);

        const Snapshot later = start(); // a second process would see the same file
        Snapshot running;
        const auto contacts = monitor->contacts();
        for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
            running.insert(it.key(), answers(it.value()));
        }
        QCOMPARE(later, running);
        QCOMPARE(later.size(), 3);
        QVERIFY(later.contains(QStringLiteral("vcard:/") + added));
        QVERIFY(!later.contains(QStringLiteral("vcard:/") + removed));
        QCOMPARE(fromCache(), 1); // kept.vcf; the others changed a moment before they were read
    }
};

QTEST_GUILESS_MAIN(TestVCardCache)
#include "tst_vcardcache.moc"
