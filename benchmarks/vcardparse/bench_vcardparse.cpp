// Throughput of the vCard reader and writer over a mixed corpus.
//   bench_vcardparse --benchmark_filter=PhotoFree
#include "vcardcorpus.h"

#include "addressee.h"
#include "vcardconverter.h"

#include <QCoreApplication>
#include <QList>

#include <benchmark/benchmark.h>

#include <cstdio>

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
