// Throughput of the vCard reader and writer over a mixed corpus, and the
// reader on one card a file against the raw read of the same files (printed
// last as a ratio; the library's aim is at most 1.8 x the raw read).
//   bench_vcardparse --benchmark_filter=PhotoFree
#include "vcardcorpus.h"

#include "addressee.h"
#include "vcardconverter.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VyContacts;

namespace
{

constexpr int cardCount = 3000;

const QByteArray &photoFreeCorpus()
{
    static const QByteArray data = VCardCorpus::corpus(cardCount, false);
    return data;
}

const QByteArray &photoCorpus()
{
    static const QByteArray data = VCardCorpus::corpus(cardCount, true);
    return data;
}

const QList<QByteArray> &photoFreeFiles()
{
    static const QList<QByteArray> files = [] {
        QList<QByteArray> list;
        for (int i = 0; i < cardCount; ++i)
            list.append(VCardCorpus::card(i, false));
        return list;
    }();
    return files;
}

// Parses @p data, one text holding every card, on every iteration.
void parseWholeExport(benchmark::State &state, const QByteArray &data)
{
    const VCardConverter converter;
    for (auto _ : state) {
        const Addressee::List list = converter.parseVCards(data);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations() * cardCount);
}

// One text holding every card, as an address-book export.
void BM_ParseVCards_PhotoFree(benchmark::State &state)
{
    parseWholeExport(state, photoFreeCorpus());
}
BENCHMARK(BM_ParseVCards_PhotoFree)->Unit(benchmark::kMillisecond);

// The same, with the records freed outside the timed part: an application
// keeps what it read, and freeing thousands of records at once is the
// allocator's work rather than the reader's.
void BM_ParseVCards_PhotoFree_ParseOnly(benchmark::State &state)
{
    const QByteArray &data = photoFreeCorpus();
    const VCardConverter converter;
    for (auto _ : state) {
        Addressee::List list = converter.parseVCards(data);
        benchmark::DoNotOptimize(list.size());
        state.PauseTiming();
        list = Addressee::List();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations() * cardCount);
}
BENCHMARK(BM_ParseVCards_PhotoFree_ParseOnly)->Unit(benchmark::kMillisecond);

// One card per text, as the directory monitor reads one file per contact,
// and the fields the contact shows asked for.
void BM_ParseVCard_PhotoFreeFiles(benchmark::State &state)
{
    const QList<QByteArray> &files = photoFreeFiles();
    qint64 bytes = 0;
    for (const QByteArray &f : files)
        bytes += f.size();
    const VCardConverter converter;
    for (auto _ : state) {
        for (const QByteArray &f : files) {
            const Addressee a = converter.parseVCard(f);
            benchmark::DoNotOptimize(a.realName());
            benchmark::DoNotOptimize(a.preferredEmail());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * files.size());
}
BENCHMARK(BM_ParseVCard_PhotoFreeFiles)->Unit(benchmark::kMillisecond);

// Every tenth card with an inline photo; the photos are not decoded.
void BM_ParseVCards_WithPhotos(benchmark::State &state)
{
    parseWholeExport(state, photoCorpus());
}
BENCHMARK(BM_ParseVCards_WithPhotos)->Unit(benchmark::kMillisecond);

// The same, with every photo decoded to an image.
void BM_ParseVCards_DecodePhotos(benchmark::State &state)
{
    const QByteArray &data = photoCorpus();
    const VCardConverter converter;
    for (auto _ : state) {
        const Addressee::List list = converter.parseVCards(data);
        for (const Addressee &a : list)
            benchmark::DoNotOptimize(a.photo().data().width());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations() * cardCount);
}
BENCHMARK(BM_ParseVCards_DecodePhotos)->Unit(benchmark::kMillisecond);

void BM_CreateVCards30(benchmark::State &state)
{
    const VCardConverter converter;
    const Addressee::List list = converter.parseVCards(photoFreeCorpus());
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = converter.createVCards(list);
        bytes = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK(BM_CreateVCards30)->Unit(benchmark::kMillisecond);

// A file's bytes as the vCard source reads them: open, size, read, close.
QByteArray readWhole(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat st;
    QByteArray data;
    if (::fstat(fd, &st) == 0) {
        data.resize(qsizetype(st.st_size));
        qsizetype filled = 0;
        while (filled < data.size()) {
            const ssize_t n = ::read(fd, data.data() + filled, size_t(data.size() - filled));
            if (n <= 0)
                break;
            filled += n;
        }
        data.truncate(filled);
    }
    ::close(fd);
    return data;
}

// Every field of the record, touched as a program that shows or exports it does.
qint64 everyField(const Addressee &a)
{
    qint64 n = a.realName().size() + a.givenName().size() + a.familyName().size() + a.additionalName().size() + a.prefix().size()
        + a.suffix().size() + a.uid().size() + a.preferredEmail().size();
    for (const QString &e : a.emails())
        n += e.size();
    for (const PhoneNumber &p : a.phoneNumbers())
        n += p.number().size() + int(p.type());
    for (const VCardProperty &p : a.properties()) {
        n += p.name().size() + p.group().size();
        for (const VCardProperty::Parameter &param : p.parameters())
            n += param.name.size() + param.value.size();
        n += p.isBinary() ? p.binaryValue().size() : p.text().size();
    }
    const Picture photo = a.photo();
    return n + photo.rawData().size() + photo.type().size() + photo.url().size();
}

// The start-up benchmark's address book (every tenth card with a phone's
// photo), one card a file, in a directory of its own for the run.
const QList<QByteArray> &bookFiles()
{
    static QTemporaryDir dir;
    static const QList<QByteArray> files = [] {
        VCardCorpus::writeBook(dir.path(), 20000);
        QList<QByteArray> list;
        QDirIterator it(dir.path(), {QStringLiteral("*.vcf")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            list.append(QFile::encodeName(it.next()));
        std::sort(list.begin(), list.end());
        return list;
    }();
    return files;
}

// The raw read of the book's files, the floor of any reader of them.
qint64 rawReadBook()
{
    qint64 bytes = 0;
    for (const QByteArray &path : bookFiles())
        bytes += readWhole(path).size();
    return bytes;
}

// The same files read and parsed, with every field of every card taken.
qint64 parseBook()
{
    const VCardConverter converter;
    qint64 n = 0;
    for (const QByteArray &path : bookFiles())
        n += everyField(converter.parseVCard(readWhole(path)));
    return n;
}

void BM_BookRawRead(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rawReadBook());
    state.SetItemsProcessed(state.iterations() * bookFiles().size());
}
BENCHMARK(BM_BookRawRead)->Unit(benchmark::kMillisecond);

void BM_BookEveryField(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseBook());
    state.SetItemsProcessed(state.iterations() * bookFiles().size());
}
BENCHMARK(BM_BookEveryField)->Unit(benchmark::kMillisecond);

// The two of them side by side, alternating, medians of seven: the ratio
// holds on a busy machine where the times alone do not.
void printBookRatio()
{
    std::vector<qint64> raw, parsed;
    rawReadBook();
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        rawReadBook();
        raw.push_back(t.nsecsElapsed());
        t.restart();
        parseBook();
        parsed.push_back(t.nsecsElapsed());
    }
    std::sort(raw.begin(), raw.end());
    std::sort(parsed.begin(), parsed.end());
    printf("%lld files of the start-up book, one thread: raw read %.1f ms; read, parsed, every field taken %.1f ms = %.2f x the raw read\n",
           static_cast<long long>(bookFiles().size()), raw[3] / 1e6, parsed[3] / 1e6, double(parsed[3]) / double(raw[3]));
}

} // namespace

// The figures mean nothing if the corpus is not read as meant.
bool corpusReadsBack()
{
    const VCardConverter converter;
    for (bool photos : {false, true}) {
        const Addressee::List list = converter.parseVCards(photos ? photoCorpus() : photoFreeCorpus());
        if (list.size() != cardCount)
            return false;
        for (int i = 0; i < list.size(); ++i) {
            const Addressee &a = list.at(i);
            if (a.realName().isEmpty() || a.familyName().isEmpty() || a.preferredEmail().isEmpty() || a.phoneNumbers().isEmpty())
                return false;
            if (photos && (i % 10 == 9) != !a.photo().isEmpty())
                return false;
        }
    }
    return true;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!corpusReadsBack()) {
        fprintf(stderr, "bench_vcardparse: the generated corpus does not read back as generated\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bookFiles(); // written before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printBookRatio();
    return 0;
}
