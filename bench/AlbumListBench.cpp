// The album list under the sizes a large drop produces.
#include "core/AlbumList.h"

#include <benchmark/benchmark.h>

// Times adding tracks one by one; building each record and creating and destroying the list count
// too, since all of it happens inside the timed loop.
static void AppendTracks(benchmark::State& state)
{
    for (auto _ : state) {
        AlbumList list;
        for (int64_t i = 0; i < state.range(0); ++i)
            list.addObject(makeTrackRecord(QStringLiteral("/music/%1.mp3").arg(i),
                                           QStringLiteral("Title %1").arg(i),
                                           QStringLiteral("Artist"), QStringLiteral("Album")));
        list.setSelectionIndex(0);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(AppendTracks)->Arg(10000)->Unit(benchmark::kMillisecond);

static void ClearAlbum(benchmark::State& state)
{
    // One list serves all iterations, so anything a removal left behind would add to the next
    // one's work.
    AlbumList list;
    TrackRecords records;
    // Records are built before timing starts, which leaves just the bulk add and remove measured.
    for (int64_t i = 0; i < state.range(0); ++i)
        records << makeTrackRecord(QStringLiteral("/music/%1.mp3").arg(i), {}, {}, {});
    for (auto _ : state) {
        list.addObjects(records);
        list.removeObjects(list.arrangedObjects());
    }
}
BENCHMARK(ClearAlbum)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
