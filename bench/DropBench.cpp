// A drop of a large library against the plainest way of reading the same tags: one thread,
// TagLib only, the three tags and nothing else. Also the memory an album of that size holds.
// The same for a drop of 200 FLAC rips with CUE sheets, the player's drop in-process without
// the display (bench/x11/run.sh cue-drop times it as a user meets it).
//
// The library (10,000 MP3 files in artist/album folders, a tenth with a cover) is generated
// once into a temporary folder: one short tone made by ffmpeg, prefixed with a different ID3v2
// tag rendered by TagLib for every file.
#include "core/AlbumList.h"
#include "core/DesktopServices.h"
#include "core/EventBus.h"
#include "core/NativePath.h"
#include "editing/DropIntake.h"
#include "editing/PosixDropFileSystem.h"
#include "linux/TagLibMetadataSource.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <sys/resource.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/tag.h>
#include <unistd.h>

namespace {
// The three factors are nested loop bounds in fill(), giving 25 * 20 * 20 = 10,000 files. Tracks
// also decides where the covers land, because the file counter there runs on across albums.
constexpr int Artists = 25, Albums = 20, Tracks = 20; // 10,000 files

struct Library {
    QTemporaryDir dir;
    QString root;
    QStringList files; // sorted
};

// Draws a 500 by 500 picture and encodes it in memory. The two gradients stay within a byte (499 /
// 2 = 249), while the exclusive-or is masked because it can reach 511: x = 300, y = 5 gives 297,
// stored as 41.
QByteArray jpegCover()
{
    QImage image(500, 500, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x / 2, y / 2, (x ^ y) & 0xff));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return data;
}

// The encoding is named because TagLib would otherwise take the bytes for Latin-1. The temporary
// UTF-8 array lives until the String has been built from it.
TagLib::String tagText(const QString& text)
{
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

// Encodes the tone once, then writes each file as a freshly rendered tag followed by the same
// audio bytes, so the files differ only in their tags and ffmpeg runs a single time.
void fill(Library* lib)
{
    {
        lib->root = lib->dir.filePath(QStringLiteral("Library"));
        // The tone sits beside the root folder, not in it. Inside, a drop of the root would find
        // one file more than the list holds and the count check in DropLibrary would fail.
        const QString tone = lib->dir.filePath(QStringLiteral("tone.mp3"));
        QProcess ffmpeg;
        // The options keep ffmpeg from writing an ID3v2 tag or a Xing header of its own, so the
        // tag put in front later is the only ID3v2 tag in the file.
        ffmpeg.start(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-map_metadata"),
             QStringLiteral("-1"), QStringLiteral("-write_xing"), QStringLiteral("0"),
             QStringLiteral("-id3v2_version"), QStringLiteral("0"), QStringLiteral("-c:a"),
             QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"), tone});
        // waitForFinished() is also false when ffmpeg cannot be started or takes over a minute.
        // The program aborts then, as nothing can be measured without the tone.
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            qFatal("ffmpeg could not make the tone");
        QFile toneFile(tone);
        toneFile.open(QIODevice::ReadOnly);
        const QByteArray audio = toneFile.readAll();
        const QByteArray cover = jpegCover();
        int n = 0;
        for (int a = 0; a < Artists; ++a)
            for (int b = 0; b < Albums; ++b) {
                const QString folder =
                    QStringLiteral("%1/Artist %2/Album %3").arg(lib->root).arg(a).arg(b);
                QDir().mkpath(folder);
                for (int t = 0; t < Tracks; ++t, ++n) {
                    TagLib::ID3v2::Tag tag;
                    tag.setTitle(tagText(QStringLiteral("Track %1 of album %2").arg(t).arg(b)));
                    tag.setArtist(tagText(QStringLiteral("Artist number %1").arg(a)));
                    tag.setAlbum(tagText(QStringLiteral("Album %1 by %2").arg(b).arg(a)));
                    // With 20 tracks to an album this picks tracks 0 and 10 of each one, 1,000
                    // files in all. The same encoded cover is embedded every time.
                    if (n % 10 == 0) {
                        // Allocated with new and never deleted here: addFrame() hands the frame to
                        // the tag, which frees it when it goes out of scope at the end of the loop
                        // body.
                        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
                        picture->setMimeType("image/jpeg");
                        picture->setPicture(
                            TagLib::ByteVector(cover.constData(), unsigned(cover.size())));
                        tag.addFrame(picture);
                    }
                    const TagLib::ByteVector rendered = tag.render();
                    // The track number is padded to two digits, so track 7 becomes "07 Track.mp3"
                    // and name order agrees with track order.
                    const QString path = QStringLiteral("%1/%2 Track.mp3")
                                             .arg(folder)
                                             .arg(t, 2, 10, QLatin1Char('0'));
                    QFile file(path);
                    file.open(QIODevice::WriteOnly);
                    file.write(rendered.data(), rendered.size());
                    file.write(audio);
                    lib->files << path;
                }
            }
        // Artist and album numbers are not padded, so the order of creation is not the order of
        // the names: "Album 10" sorts before "Album 2".
        std::sort(lib->files.begin(), lib->files.end());
    }
}

// Made on first use, removed when the program ends.
const Library& library()
{
    static Library lib;
    // The comma expression turns the void call into a value, so that the initialisation of a
    // static runs fill() exactly once. It must stay below lib, which it fills.
    static const bool made = (fill(&lib), true);
    Q_UNUSED(made);
    return lib;
}

// 200 single-file FLAC rips, each with its CUE sheet of 12 tracks, one folder each.
struct Rips {
    QTemporaryDir dir;
    QString root;
    QStringList files; // the FLAC files, sorted
};

const Rips& rips()
{
    static Rips rips;
    // The same once-only initialisation as in library(), with a lambda. It needs no capture
    // because rips is static.
    static const bool made = [] {
        rips.root = rips.dir.filePath(QStringLiteral("Rips"));
        const QString tone = rips.dir.filePath(QStringLiteral("tone.flac"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                      QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("sine=duration=2:sample_rate=44100"),
                      QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-sample_fmt"),
                      QStringLiteral("s16"), QStringLiteral("-metadata"),
                      QStringLiteral("artist=An Artist"), QStringLiteral("-c:a"),
                      QStringLiteral("flac"), tone});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            qFatal("ffmpeg could not make the tone");
        for (int n = 0; n < 200; ++n) {
            // Padding makes creation order the sorted order, so no sort is needed. Twenty albums
            // share an artist number: n = 45 gives "Artist 002 - Album 0045".
            const QString album = QStringLiteral("Album %1").arg(n, 4, 10, QLatin1Char('0'));
            const QString folder = QStringLiteral("%1/Artist %2 - %3")
                                       .arg(rips.root)
                                       .arg(n / 20, 3, 10, QLatin1Char('0'))
                                       .arg(album);
            QDir().mkpath(folder);
            QFile::copy(tone, folder + u'/' + album + QStringLiteral(".flac"));
            rips.files << folder + u'/' + album + QStringLiteral(".flac");
            // The FILE line names a .wav, but the folder holds only a .flac of the same base name.
            // Both places marked %1 take the album name.
            QString sheet = QStringLiteral("REM GENRE Rock\r\nREM DATE 1999\r\nPERFORMER \"An "
                                           "Artist\"\r\nTITLE \"%1\"\r\nFILE \"%1.wav\" WAVE\r\n")
                                .arg(album);
            // Tracks start 10 CUE frames apart, at 75 frames to the second. The last one, t = 11,
            // starts at frame 110, written 00:01:35, which still lies within the two seconds of
            // audio.
            for (int t = 0; t < 12; ++t)
                sheet += QStringLiteral("  TRACK %1 AUDIO\r\n    TITLE \"Track %2\"\r\n    "
                                        "PERFORMER \"An Artist\"\r\n    INDEX 01 00:%3:%4\r\n")
                             .arg(t + 1, 2, 10, QLatin1Char('0'))
                             .arg(t + 1)
                             .arg(t * 10 / 75, 2, 10, QLatin1Char('0'))
                             .arg(t * 10 % 75, 2, 10, QLatin1Char('0'));
            QFile file(folder + u'/' + album + QStringLiteral(".cue"));
            file.open(QIODevice::WriteOnly);
            file.write(sheet.toUtf8());
        }
        return true;
    }();
    Q_UNUSED(made);
    return rips;
}

// Stands in for the display: it keeps the last image it is given and draws nothing. DropLibrary
// looks at that image to learn whether a cover arrived; an image set by name is ignored.
class NoCover : public CoverView {
public:
    void setImage(const QImage& image) override { image_ = image; }
    void setImageNamed(const QString&) override {}
    QImage image() const override { return image_; }
    QString imageName() const override { return {}; }

private:
    QImage image_;
};

// The second field of statm is the resident size in pages, so it is multiplied by the page size:
// 25,600 pages of 4,096 bytes are 100 MB. An unreadable file gives 0.
double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU time of every thread of the process so far.
double processCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Joins seconds and microseconds: 2 s and 500,000 us become 2,500 ms. User and kernel time are
    // added below, so the cost of file access counts too.
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The baseline: one thread, TagLib's own file detection, the three tags.
void readTagsWithTagLib(const QStringList& files)
{
    for (const QString& path : files) {
        const QByteArray name = nativePath(path);
        // False leaves out the audio properties, so no time goes into working out length or bit
        // rate.
        TagLib::FileRef file(name.constData(), false);
        if (file.isNull() || !file.tag())
            continue;
        // DoNotOptimize keeps the compiler from dropping reads whose results are not used.
        benchmark::DoNotOptimize(file.tag()->title());
        benchmark::DoNotOptimize(file.tag()->artist());
        benchmark::DoNotOptimize(file.tag()->album());
    }
}

void TagLibLoop(benchmark::State& state)
{
    const Library& lib = library();
    readTagsWithTagLib(lib.files); // warm the cache
    // Taken after the warming pass, so that pass is not counted. The difference is divided by the
    // iterations to give the CPU time of one pass over the library.
    const double cpu = processCpuMilliseconds();
    for (auto _ : state)
        readTagsWithTagLib(lib.files);
    state.counters["cpu_ms"] = (processCpuMilliseconds() - cpu) / double(state.iterations());
}

// Reads the same files one by one through the metadata source that the drop is given, without the
// intake. Set against TagLibLoop, it shows what the source itself costs.
void SourceLoop(benchmark::State& state)
{
    const Library& lib = library();
    TagLibMetadataSource tags;
    const double cpu = processCpuMilliseconds();
    for (auto _ : state)
        for (const QString& path : lib.files)
            benchmark::DoNotOptimize(tags.read(path, false, false));
    state.counters["cpu_ms"] = (processCpuMilliseconds() - cpu) / double(state.iterations());
}
// Without repetitions there is no median, so this benchmark takes no part in the ratios.
BENCHMARK(SourceLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Each iteration drops the whole root into a new, empty list. Setup, checks, memory readings and
// the freeing of the list happen while the timer is paused.
void DropLibrary(benchmark::State& state)
{
    const Library& lib = library();
    readTagsWithTagLib(lib.files); // warm the cache
    PosixDropFileSystem files;
    TagLibMetadataSource tags;
    NoCover pics;
    bool edited = false;
    EventBus bus;
    bus.addObserver(Events::Move, [&edited](const Event&) { edited = true; });
    double added = 0, addedTrimmed = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Gives heap memory freed by earlier work back to the system before the starting size is
        // read. Otherwise the new album could reuse pages already resident and seem smaller than
        // it is.
        malloc_trim(0);
        const double before = residentMegabytes();
        auto bank = std::make_unique<AlbumList>();
        DropIntake intake(*bank, bus, pics, nullptr, files, tags);
        const double cpuBefore = processCpuMilliseconds();
        state.ResumeTiming();

        intake.performDragOperation({lib.root});

        cpu += processCpuMilliseconds() - cpuBefore;
        state.PauseTiming();
        // Guards against a drop that is quick because it did too little: every file must have an
        // entry and a cover must be held. The count is read at once, so the drop has to be
        // complete when performDragOperation() returns.
        if (bank->count() != Index(lib.files.size()) || pics.image().isNull())
            state.SkipWithError("the album is not complete");
        // The order matters: first the size as the drop leaves it, then the size after trimming,
        // both while the list is alive. The gap between them is free heap the allocator had kept.
        added = residentMegabytes() - before;
        malloc_trim(0);
        addedTrimmed = residentMegabytes() - before;
        // The list is freed while the timer is still paused. The intake was built on it and must
        // not be used from here on.
        bank.reset();
        state.ResumeTiming();
    }
    // CPU time is an average over the iterations, whereas the two memory counters hold the last
    // iteration's values.
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["album_rss_MB"] = added;
    state.counters["album_rss_trimmed_MB"] = addedTrimmed;
}

// The baseline for DropRips: it reads the tags of the 200 FLAC files and does not open the CUE
// sheets.
void TagLibLoopRips(benchmark::State& state)
{
    const Rips& r = rips();
    readTagsWithTagLib(r.files); // warm the cache
    for (auto _ : state)
        readTagsWithTagLib(r.files);
}

void DropRips(benchmark::State& state)
{
    const Rips& r = rips();
    readTagsWithTagLib(r.files); // warm the cache
    PosixDropFileSystem files;
    TagLibMetadataSource tags;
    NoCover pics;
    EventBus bus;
    Index moves = 0;
    bus.addObserver(Events::Move, [&moves](const Event&) { ++moves; });
    for (auto _ : state) {
        state.PauseTiming();
        auto bank = std::make_unique<AlbumList>();
        DropIntake intake(*bank, bus, pics, nullptr, files, tags);
        // The observer lives through all iterations, so the count has to start again for each
        // drop.
        moves = 0;
        state.ResumeTiming();
        intake.performDragOperation({r.root});
        state.PauseTiming();
        // Each sheet must yield its 12 tracks, 2,400 in all, and the bus must have carried exactly
        // one Move event for each.
        if (bank->count() != Index(12 * r.files.size()) || moves != bank->count())
            state.SkipWithError("the album is not complete");
        bank.reset();
        state.ResumeTiming();
    }
}
// The repetitions are what make the library compute a median, which RatioReporter needs. Both
// benchmarks of a pair must also keep the same time unit, or their ratio is meaningless.
BENCHMARK(TagLibLoopRips)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(3);
BENCHMARK(DropRips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3);

BENCHMARK(TagLibLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(DropLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

// Prints the drop's median time as a ratio to the baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Collects the medians, then passes all runs on so that the usual console table still appears.
    // The bare function name is the key, since the full name also carries suffixes for iterations,
    // repeats and real time.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // image plugins
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark filter can leave out either half of a pair. Testing first avoids operator[]
    // inserting a zero and dividing by it. Medians of 400 ms and 800 ms print 0.500; below 1 the
    // drop is the faster.
    if (reporter.medians.count("TagLibLoop") && reporter.medians.count("DropLibrary"))
        std::printf("drop / TagLib loop (medians): %.3f\n",
                    reporter.medians["DropLibrary"] / reporter.medians["TagLibLoop"]);
    if (reporter.medians.count("TagLibLoopRips") && reporter.medians.count("DropRips"))
        std::printf("CUE drop / TagLib loop (medians): %.3f\n",
                    reporter.medians["DropRips"] / reporter.medians["TagLibLoopRips"]);
    benchmark::Shutdown();
    return 0;
}
