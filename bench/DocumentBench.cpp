// Saving and opening an album document of 10,000 tracks; each should take at most 50 ms.
#include "documents/AlbumDocument.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
// Times writing and reading one album document through a real file in a temporary directory that
// goes away with each benchmark. Both benchmarks build the same 10,000 records before their timed
// loop, so only writeAlbumDocument or readAlbumDocument is measured, and a failed or short result
// marks the run as an error.
TrackRecords bigAlbum()
{
    TrackRecords records;
    records.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        records << makeTrackRecord(
            QStringLiteral("/home/someone/Music/Some Artist/Some Album (Deluxe)/%1 Track.mp3")
                .arg(i, 5, 10, QLatin1Char('0')),
            QStringLiteral("Track number %1 & friends").arg(i), QStringLiteral("Some Artist"),
            QStringLiteral("Some Album (Deluxe)"));
    return records;
}

void SaveAlbum10000(benchmark::State& state)
{
    const TrackRecords records = bigAlbum();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.album"));
    for (auto _ : state) {
        // From the second pass on, the path already holds the document of the pass before.
        const DocumentFailure failure = writeAlbumDocument(path, records);
        if (failure)
            state.SkipWithError(failure.reason);
    }
}
BENCHMARK(SaveAlbum10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void OpenAlbum10000(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.album"));
    writeAlbumDocument(path, bigAlbum());
    for (auto _ : state) {
        const DocumentContent content = readAlbumDocument(path);
        // The count vouches for the setup's save as well as for this read.
        if (content.records.size() != 10000)
            state.SkipWithError("not every track came back");
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(OpenAlbum10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

BENCHMARK_MAIN();
