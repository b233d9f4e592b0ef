// sorevan-people import and the files it reads and writes, tried as a large
// or broken export and a constrained machine would: no card is cut or
// dropped while the summary says it worked, memory stays that of one card,
// and a write limit is a reported failure, never a killed program.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

#include <sys/resource.h>

namespace
{
struct Run
{
    int status = -1; // -1: killed or hung
    QByteArray out;
    QByteArray err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

struct Limits
{
    rlim_t addressSpace = RLIM_INFINITY;
    rlim_t fileSize = RLIM_INFINITY;
};

// The program on @p data; limits are set in the child only, and SIGXFSZ is
// left as a shell leaves it (its default kills the process).
Run run(const QString &data, const QStringList &args, Limits limits = {})
{
    QProcess p;
    p.setChildProcessModifier([limits] {
        ::signal(SIGXFSZ, SIG_DFL);
        if (limits.addressSpace != RLIM_INFINITY) {
            const struct rlimit as = {limits.addressSpace, limits.addressSpace};
            ::setrlimit(RLIMIT_AS, &as);
        }
        if (limits.fileSize != RLIM_INFINITY) {
            const struct rlimit fs = {limits.fileSize, limits.fileSize};
            ::setrlimit(RLIMIT_FSIZE, &fs);
        }
    });
    p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), QStringList {QStringLiteral("--data-dir"), data} + args);
    Run r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray card(const QByteArray &name, const QByteArray &more = QByteArray())
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\n" + more + "END:VCARD\r\n";
}

// Every file below @p dir, hidden ones included, so leftovers of a write show.
QStringList allFiles(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(dir).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}
}

class TestSorevanPeopleImport : public QObject
{
    Q_OBJECT

    QString m_root;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString data() const { return m_root + QStringLiteral("/data"); }
    QString ownDir() const { return data() + QStringLiteral("/sorevanvcard/own"); }
    QString exportFile(const QByteArray &bytes)
    {
        const QString path = m_root + QStringLiteral("/export.vcf");
        return writeFile(path, bytes) ? path : QString();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = m_dir->path();
    }

    // Memory follows the largest card, not the file: hundreds of thousands
    // of empty cards (each reported) under an address-space limit far below
    // what holding them all once took.
    void manyEmptyCardsWithinAMemoryLimit()
    {
        const QString file = exportFile(QByteArray("BEGIN:VCARD\r\n").repeated(4 * 1024 * 1024 / 13) + card("Last"));
        const Run r = run(data(), {QStringLiteral("import"), file}, Limits {512ull * 1024 * 1024, RLIM_INFINITY});
        QCOMPARE(r.status, 1); // the empty cards are refused
        QVERIFY2(r.out.contains("imported 1, updated 0, skipped 0, refused 322638"), r.out.constData());
        QCOMPARE(QDir(ownDir()).entryList(QDir::Files).size(), 1);
    }

    // Limits hold per card: an export of 60,000 cards of twenty properties
    // (1.2 million in all) imports whole, each card with all it holds.
    void largeExportImportsWhole()
    {
        QByteArray bytes;
        const int cards = 60000;
        for (int i = 0; i < cards; ++i) {
            const QByteArray n = QByteArray::number(i);
            bytes += card("Card " + n,
                          "UID:c" + n + "\r\n" + QByteArray("EMAIL:c" + n + "@example.org\r\n").repeated(16) + "NOTE:end " + n + "\r\n");
        }
        const Run r = run(data(), {QStringLiteral("import"), exportFile(bytes)});
        QVERIFY2(r.status == 0, r.err.left(2000).constData());
        QVERIFY2(r.out.contains("imported 60000, updated 0, skipped 0, refused 0"), r.out.constData());
        QVERIFY2(!r.err.contains("too many"), r.err.left(2000).constData());
        QVERIFY(readFile(ownDir() + QStringLiteral("/c59999.vcard")).contains("NOTE:end 59999"));
    }

    // A card beyond 32 MiB (a photo's line) is written whole and shown and
    // exported whole; a card the reader would cut is refused with its reason.
    void largeCardsAreWrittenWholeOrRefused()
    {
        QByteArray photo(25 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < photo.size(); i += 4) {
            const quint32 r = QRandomGenerator::global()->generate();
            std::memcpy(photo.data() + i, &r, 4);
        }
        const QByteArray base64 = photo.toBase64();
        QVERIFY(base64.size() > 32 * 1024 * 1024);
        const QByteArray big = card("Big Photo", "UID:big\r\nPHOTO;ENCODING=b;TYPE=PNG:" + base64 + "\r\n");
        const QByteArray many = card("Many", "UID:many\r\n" + QByteArray("EMAIL:m@example.org\r\n").repeated(100001));
        const Run r = run(data(), {QStringLiteral("import"), QStringLiteral("--json"), exportFile(big + many)});
        QCOMPARE(r.status, 1);
        const QJsonObject o = r.json();
        QCOMPARE(o.value(QLatin1String("imported")).toArray().size(), 1);
        const QJsonArray refused = o.value(QLatin1String("refused")).toArray();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first()[QLatin1String("card")].toInt(), 2);
        QVERIFY2(refused.first()[QLatin1String("reason")].toString().contains(QLatin1String("properties")), r.err.constData());

        const QByteArray written = readFile(ownDir() + QStringLiteral("/big.vcard"));
        QVERIFY(written.size() > base64.size());
        QVERIFY(QByteArray(written).replace("\r\n ", "").contains(base64));
        const Run exported = run(data(), {QStringLiteral("export")});
        QCOMPARE(exported.status, 0);
        QVERIFY(QByteArray(exported.out).replace("\r\n ", "").contains(base64));
    }

    // A file cut off inside its last card: that card is refused, saying so.
    void truncatedCardIsRefused()
    {
        const QString file = exportFile(card("Whole", "UID:whole\r\n") + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut\r\nEMAIL:cut@exa");
        const Run r = run(data(), {QStringLiteral("import"), file});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains("imported 1, updated 0, skipped 0, refused 1"), r.out.constData());
        QVERIFY2(r.err.contains("card 2 (Cut)") && r.err.contains("truncated"), r.err.constData());
        QCOMPARE(QDir(ownDir()).entryList(QDir::Files), QStringList {QStringLiteral("whole.vcard")});
    }

    // Under a file size limit, with the signal at its default: a write past
    // it fails and is reported, the program is not killed, no temporary file
    // is left, and the summary is printed.
    void fileSizeLimitIsAReportedFailure()
    {
        const QString file =
            exportFile(card("Small", "UID:small\r\n") + card("Large", "UID:large\r\nNOTE:" + QByteArray(64 * 1024, 'n') + "\r\n"));
        const Run r = run(data(), {QStringLiteral("import"), file}, Limits {RLIM_INFINITY, 32 * 1024});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains("imported 1, updated 0, skipped 0, refused 1"), r.out.constData());
        QVERIFY2(r.err.contains("Large"), r.err.constData());
        QCOMPARE(allFiles(ownDir()), QStringList {QStringLiteral("small.vcard")});
    }

    // The cache of parsed cards, written on the way out of a reading
    // command, under a limit it does not fit in: the command still works,
    // and the cache stays as it was, never cut short.
    void cacheOverAFileSizeLimitStaysWhole()
    {
        for (int i = 0; i < 300; ++i) {
            const QByteArray n = QByteArray::number(i);
            QVERIFY(
                writeFile(data() + QStringLiteral("/sorevanvcard/c%1.vcf").arg(i), card("Card " + n, "EMAIL:c" + n + "@example.org\r\n")));
        }
        QThread::msleep(3500); // only files changed a while ago are cached
        QCOMPARE(run(data(), {QStringLiteral("list")}).status, 0);
        const QStringList caches = QDir(data() + QStringLiteral("/sorevan")).entryList({QStringLiteral("vcardcache-*")}, QDir::Files);
        QCOMPARE(caches.size(), 1);
        const QString cache = data() + QStringLiteral("/sorevan/") + caches.first();
        const QByteArray before = readFile(cache);
        QVERIFY(before.size() > 32 * 1024);

        QVERIFY(writeFile(data() + QStringLiteral("/sorevanvcard/new.vcf"), card("New")));
        QThread::msleep(3500);
        const Run r = run(data(), {QStringLiteral("list")}, Limits {RLIM_INFINITY, 32 * 1024});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("New"));
        QCOMPARE(readFile(cache), before);
        QCOMPARE(allFiles(data() + QStringLiteral("/sorevan")).filter(QStringLiteral(".part")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSorevanPeopleImport)
#include "tst_sorevanpeopleimport.moc"
