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
#include <cstdio>
#include <memory>
#include <vector>

#include <algorithm>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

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
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer reserves terabytes of address space for its shadow
        // memory, so no address-space limit leaves it room to start.
        QSKIP("an address-space limit cannot hold a program built with AddressSanitizer");
#endif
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

    // Eight imports of the same cards without UID at the same time: each card once.
    void parallelImportsOfCardsWithoutUid()
    {
        QByteArray bytes;
        for (int i = 0; i < 200; ++i) {
            bytes += card("No Uid " + QByteArray::number(i), "EMAIL:n" + QByteArray::number(i) + "@example.org\r\n");
        }
        const QString file = exportFile(bytes);
        std::vector<std::unique_ptr<QProcess>> imports;
        for (int i = 0; i < 8; ++i) {
            imports.push_back(std::make_unique<QProcess>());
            imports.back()->start(QStringLiteral(SOREVAN_PEOPLE_BIN),
                                  {QStringLiteral("--data-dir"), data(), QStringLiteral("import"), file});
        }
        for (const auto &p : imports) {
            QVERIFY(p->waitForFinished(60000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        QCOMPARE(QDir(ownDir()).entryList(QDir::Files).size(), 200);
    }

    // --update replaces every file of the card's UID, flushes only what it
    // wrote (there need be no own directory), and leaves alone a card made
    // read-only and a link to a file outside the contacts directory.
    void updateWritesOnlyWhereItMay()
    {
        const QString contacts = data() + QStringLiteral("/sorevanvcard/");
        QVERIFY(writeFile(contacts + QStringLiteral("a.vcf"), card("Ann", "UID:a\r\n")));
        QVERIFY(writeFile(contacts + QStringLiteral("dup1.vcf"), card("Dup", "UID:dup\r\n")));
        QVERIFY(writeFile(contacts + QStringLiteral("sub/dup2.vcf"), card("Dup", "UID:dup\r\nNOTE:second\r\n")));
        const QByteArray readOnly = card("Ro", "UID:ro\r\n");
        QVERIFY(writeFile(contacts + QStringLiteral("ro.vcf"), readOnly));
        QCOMPARE(::chmod(QFile::encodeName(contacts + QStringLiteral("ro.vcf")).constData(), 0444), 0);
        const QByteArray outside = card("Out", "UID:out\r\n");
        QVERIFY(writeFile(m_root + QStringLiteral("/outside.vcf"), outside));
        QVERIFY(QFile::link(m_root + QStringLiteral("/outside.vcf"), contacts + QStringLiteral("link.vcf")));

        const Run updated = run(data(),
                                {QStringLiteral("import"), QStringLiteral("--update"),
                                 exportFile(card("Ann B.", "UID:a\r\n") + card("Dup new", "UID:dup\r\n"))});
        QVERIFY2(updated.status == 0, updated.err.constData());
        QVERIFY2(updated.out.contains("imported 0, updated 2, skipped 0, refused 0"), updated.out.constData());
        QVERIFY(!QFileInfo::exists(ownDir()));
        QVERIFY(readFile(contacts + QStringLiteral("a.vcf")).contains("FN:Ann B."));
        QVERIFY(readFile(contacts + QStringLiteral("dup1.vcf")).contains("FN:Dup new"));
        QVERIFY(readFile(contacts + QStringLiteral("sub/dup2.vcf")).contains("FN:Dup new"));

        const Run refused = run(data(),
                                {QStringLiteral("import"), QStringLiteral("--update"),
                                 exportFile(card("Ro changed", "UID:ro\r\n") + card("Out changed", "UID:out\r\n"))});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.out.contains("imported 0, updated 0, skipped 0, refused 2"), refused.out.constData());
        QVERIFY2(refused.err.contains("read-only") && refused.err.contains("outside the contacts directory"), refused.err.constData());
        QCOMPARE(readFile(contacts + QStringLiteral("ro.vcf")), readOnly);
        QCOMPARE(readFile(m_root + QStringLiteral("/outside.vcf")), outside);
    }

    // File names that are not UTF-8 (a Latin-1 "J\xfcrgen.vcf") are taken
    // as the bytes they are, by add, import and export -o alike.
    void fileNamesThatAreNotUtf8()
    {
        const QByteArray dir = QFile::encodeName(m_root);
        const QByteArray name = dir + "/J\xfcrgen";
        const auto writeRaw = [](const QByteArray &path, const QByteArray &bytes) {
            FILE *f = std::fopen(path.constData(), "wb");
            const bool ok = f && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) == size_t(bytes.size());
            return f && std::fclose(f) == 0 && ok;
        };
        QVERIFY(writeRaw(name + "-add.vcf", card("Added", "UID:added\r\n")));
        QVERIFY(writeRaw(name + "-import.vcf", card("Imported", "UID:imported\r\n")));
        // Through the shell, since QProcess passes only text.
        const auto sh = [this](const QByteArray &command) {
            QProcess p;
            p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(command)});
            p.waitForFinished(60000);
            return p.exitCode();
        };
        const QByteArray bin = "'" SOREVAN_PEOPLE_BIN "' --data-dir '" + QFile::encodeName(data()) + "' ";
        // The Latin-1 byte is spelt by printf, so the command line itself stays ASCII.
        const QByteArray file = "\"$(printf '" + dir + "/J\\374rgen')";
        QCOMPARE(sh(bin + "add " + file + "-add.vcf\" >/dev/null"), 0);
        QCOMPARE(sh(bin + "import " + file + "-import.vcf\" >/dev/null"), 0);
        QCOMPARE(sh(bin + "export -o " + file + "-export.vcf\" 2>/dev/null"), 0);
        FILE *exported = std::fopen((name + "-export.vcf").constData(), "rb");
        QVERIFY(exported);
        char buffer[4096];
        const size_t n = std::fread(buffer, 1, sizeof buffer, exported);
        std::fclose(exported);
        const QByteArray text(buffer, qsizetype(n));
        QVERIFY2(text.contains("FN:Added") && text.contains("FN:Imported"), text.constData());
        // Nothing was written under another name: the two read, the one written, the data directory.
        QList<QByteArray> names;
        DIR *listing = ::opendir(dir.constData());
        QVERIFY(listing);
        while (const dirent *entry = ::readdir(listing)) {
            if (entry->d_name[0] != '.') {
                names << entry->d_name;
            }
        }
        ::closedir(listing);
        std::sort(names.begin(), names.end());
        QCOMPARE(names, QList<QByteArray>({"J\xfcrgen-add.vcf", "J\xfcrgen-export.vcf", "J\xfcrgen-import.vcf", "data"}));
    }

    // A merged person's card keeps each contact's groups apart: both
    // contacts' item1 (an address with its label) become two groups.
    void mergedExportKeepsGroupsApart()
    {
        const QString contacts = data() + QStringLiteral("/sorevanvcard/");
        QVERIFY(writeFile(contacts + QStringLiteral("a.vcf"), card("Ada", "item1.EMAIL:ada@home.example\r\nitem1.X-ABLabel:Home\r\n")));
        QVERIFY(writeFile(contacts + QStringLiteral("b.vcf"), card("Ada", "item1.EMAIL:ada@work.example\r\nitem1.X-ABLabel:Work\r\n")));
        QCOMPARE(run(data(),
                     {QStringLiteral("merge"), QStringLiteral("vcard:/") + contacts + QStringLiteral("a.vcf"),
                      QStringLiteral("vcard:/") + contacts + QStringLiteral("b.vcf")})
                     .status,
                 0);
        const Run exported = run(data(), {QStringLiteral("export")});
        QCOMPARE(exported.status, 0);
        const QByteArray text = exported.out;
        QVERIFY2(text.contains("item1.EMAIL:ada@home.example") && text.contains("item1.X-ABLABEL:Home"), text.constData());
        const qsizetype work = text.indexOf(".EMAIL:ada@work.example");
        QVERIFY2(work > 0, text.constData());
        const qsizetype lineStart = text.lastIndexOf('\n', work) + 1;
        const QByteArray group = text.mid(lineStart, work - lineStart);
        QVERIFY2(group != "item1" && text.contains(group + ".X-ABLABEL:Work"), text.constData());
    }

    // A data location named through a link is the same data: the same
    // contacts, the same merges, whichever name a program is given.
    void dataLocationThroughALinkKeepsMerges()
    {
        QVERIFY(writeFile(data() + QStringLiteral("/sorevanvcard/a.vcf"), card("Ada One", "EMAIL:a1@example.org\r\n")));
        QVERIFY(writeFile(data() + QStringLiteral("/sorevanvcard/b.vcf"), card("Ada Two", "EMAIL:a2@example.org\r\n")));
        const QString link = m_root + QStringLiteral("/link");
        QVERIFY(QFile::link(data(), link));
        const Run merged = run(data(),
                               {QStringLiteral("merge"), QStringLiteral("vcard:/") + data() + QStringLiteral("/sorevanvcard/a.vcf"),
                                QStringLiteral("vcard:/") + data() + QStringLiteral("/sorevanvcard/b.vcf")});
        QVERIFY2(merged.status == 0, merged.err.constData());
        for (const QString &name : {data(), link}) {
            const Run listed = run(name, {QStringLiteral("list"), QStringLiteral("--json")});
            QCOMPARE(listed.status, 0);
            QCOMPARE(listed.json().value(QLatin1String("persons")).toArray().size(), 1);
        }
        // Cards imported through the link are the same contacts too.
        const Run imported = run(link, {QStringLiteral("import"), exportFile(card("Bob", "UID:bob\r\n"))});
        QCOMPARE(imported.status, 0);
        const Run again = run(data(), {QStringLiteral("import"), exportFile(card("Bob", "UID:bob\r\n"))});
        QVERIFY2(again.out.contains("skipped 1"), again.out.constData());
    }
};

QTEST_GUILESS_MAIN(TestSorevanPeopleImport)
#include "tst_sorevanpeopleimport.moc"
