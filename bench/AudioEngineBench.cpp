// How fast the audio engine starts and how much it costs to decode.
//  - PlayToFirstSample: from the play command (create, prepare, play, as the transport issues
//    it) until the first PCM is handed to the sound server. Needs PULSE_SERVER or a session
//    server. Median over the repetitions.
//  - PlayToFirstSampleWithLyrics: the same for an MP3 beside a 1 MB lyrics file, which the
//    player reads on a thread of its own as the track starts, as it does for every track;
//    each repetition plays the track without lyrics and the one with them in turn, so that
//    both meet the same moment ("added_ms": what the lyrics add, target <= 5 ms).
//  - DecodeCpu: CPU time of the engine's decoding thread and queue for ten minutes of MP3, AAC,
//    FLAC or Opus, as a ratio to `ffmpeg -f null -` on the same file (counter "vs_ffmpeg").
//  - GaplessJoin: three tracks cut from one tone, played one into the next as the transport
//    does, through the capture output: samples inserted or dropped at the joins against the
//    tracks decoded alone ("join_samples_off", target 0), joins whose samples are not exactly
//    the tracks' ("joins_not_exact", target 0), output streams used ("streams", 1 when every
//    join stayed in one stream), and the album's length against what the encoder was given
//    ("vs_cut", the container's own accuracy).
#include "audio/DecodeThread.h"
#include "audio/EnginePlayer.h"
#include "audio/EnginePlayerFactory.h"
#include "audio/PacedSink.h"
#include "audio/pcm/Decoder.h"
#include "playback/LyricsSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <future>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A sine tone made once per run with the ffmpeg tool.
QString fixture(const QString& name, double seconds, const QStringList& codec, int rate = 44100)
{
    static std::map<QString, QString> made;
    const QString path = workDir().filePath(name);
    if (made.count(name))
        return made[name];
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        QStringList{
            QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds),
            QStringLiteral("-ac"), QStringLiteral("2")} +
            codec + QStringList{path});
    ffmpeg.waitForFinished(-1);
    made[name] = path;
    return path;
}

const QStringList wavCodec{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
const QStringList aiffCodec{QStringLiteral("-c:a"), QStringLiteral("pcm_s16be")};
const QStringList mp3Codec{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                           QStringLiteral("-b:a"), QStringLiteral("192k")};
const QStringList aacCodec{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                           QStringLiteral("192k")};
const QStringList flacCodec{QStringLiteral("-c:a"), QStringLiteral("flac")};
const QStringList vorbisCodec{QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
const QStringList opusCodec{QStringLiteral("-c:a"), QStringLiteral("libopus"),
                            QStringLiteral("-b:a"), QStringLiteral("128k")};

QString startFixture(int format)
{
    switch (format) {
    case 0:
        return fixture(QStringLiteral("start.wav"), 10, wavCodec);
    case 1:
        return fixture(QStringLiteral("start.aiff"), 10, aiffCodec);
    case 2:
        return fixture(QStringLiteral("start.mp3"), 10, mp3Codec);
    default:
        return fixture(QStringLiteral("start.m4a"), 10, aacCodec);
    }
}

void PlayToFirstSample(benchmark::State& state)
{
    static EnginePlayerFactory factory; // connects once, as the application does
    const QString path = startFixture(static_cast<int>(state.range(0)));
    state.SetLabel(QFileInfo(path).suffix().toStdString());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        AudioPlayerFactory::Failure failure = AudioPlayerFactory::Failure::None;
        auto player = factory.create(path, &failure);
        if (!player) {
            state.SkipWithError("no player (is a sound server running?)");
            return;
        }
        player->prepareToPlay();
        player->play();
        auto* engine = static_cast<EnginePlayer*>(player.get());
        std::optional<std::chrono::steady_clock::time_point> first;
        while (!(first = engine->firstSampleHandedOver()) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (!first) {
            state.SkipWithError("nothing reached the sound server");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*first - start).count());
        player.reset();
    }
}
BENCHMARK(PlayToFirstSample)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(25)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

// Create, prepare, play, with the lyrics of the track read beside it as the player reads them;
// milliseconds to the first sample handed over, or a negative number on failure.
double playWithLyricsRead(AudioPlayerFactory& factory, const QString& path)
{
    const auto start = std::chrono::steady_clock::now();
    auto player = factory.create(path);
    if (!player)
        return -1;
    player->prepareToPlay();
    player->play();
    auto lyrics = std::async(std::launch::async, [path] {
        return findLyrics({path, {}, 0, 10'000'000}, nullptr);
    });
    auto* engine = static_cast<EnginePlayer*>(player.get());
    std::optional<std::chrono::steady_clock::time_point> first;
    while (!(first = engine->firstSampleHandedOver()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    lyrics.wait();
    return first ? std::chrono::duration<double, std::milli>(*first - start).count() : -2;
}

void PlayToFirstSampleWithLyrics(benchmark::State& state)
{
    static EnginePlayerFactory factory;
    const QString plain = startFixture(2);
    const QString sung = workDir().filePath(QStringLiteral("sung.mp3"));
    if (!QFileInfo::exists(sung)) {
        QFile::copy(plain, sung);
        QFile lrc(workDir().filePath(QStringLiteral("sung.lrc")));
        if (!lrc.open(QIODevice::WriteOnly))
            return state.SkipWithError("cannot write the lyrics file");
        for (int i = 0; lrc.size() < 1024 * 1024; ++i)
            lrc.write(QStringLiteral("[%1:%2.%3]A line of the song, number %4\n")
                          .arg(i / 6000, 2, 10, QChar(u'0'))
                          .arg(i / 100 % 60, 2, 10, QChar(u'0'))
                          .arg(i % 100, 2, 10, QChar(u'0'))
                          .arg(i)
                          .toUtf8());
    }
    double added = 0;
    for (auto _ : state) {
        const double without = playWithLyricsRead(factory, plain);
        const double with = playWithLyricsRead(factory, sung);
        if (without < 0 || with < 0)
            return state.SkipWithError("nothing reached the sound server");
        state.SetIterationTime(with / 1000);
        added = with - without;
    }
    state.counters["added_ms"] = added;
}
BENCHMARK(PlayToFirstSampleWithLyrics)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(25)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds that `ffmpeg -f null -` spends on the file.
double ffmpegCpu(const QString& path)
{
    const double before = childrenCpuSeconds();
    const QByteArray file = QFile::encodeName(path);
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-i", file.constData(), "-f", "null",
               "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return childrenCpuSeconds() - before;
}

// CPU seconds the engine spends: the decoding thread into its queue, drained by an unpaced
// null output.
double engineCpu(const QString& path)
{
    auto decoder = Decoder::open(path);
    if (!decoder)
        return 0;
    const double before = processCpuSeconds();
    const PcmFormat format = decoder.value()->sourceFormat();
    decoder.value()->setOutputFormat(format);
    auto queue = std::make_shared<PcmQueue>(static_cast<std::size_t>(format.rate) *
                                            static_cast<std::size_t>(format.bytesPerFrame()));
    PacedSink sink(PacedSink::Pace::AsFastAsPossible, nullptr);
    std::promise<void> done;
    sink.start(queue, format, [&] { done.set_value(); });
    sink.setPlaying(true);
    {
        DecodeThread decoding(decoder.take(), queue);
        done.get_future().wait();
    }
    return processCpuSeconds() - before;
}

void DecodeCpu(benchmark::State& state)
{
    struct Long {
        const char* name;
        const QStringList& codec;
        int rate;
    };
    static const Long longs[] = {{"long.mp3", mp3Codec, 44100},
                                 {"long.m4a", aacCodec, 44100},
                                 {"long.flac", flacCodec, 44100},
                                 {"long.opus", opusCodec, 48000}};
    const Long& file = longs[state.range(0)];
    const QString path = fixture(QString::fromLatin1(file.name), 600, file.codec, file.rate);
    state.SetLabel(QFileInfo(path).suffix().toStdString() + " 10 min");
    double engine = 0, reference = 0;
    for (auto _ : state) {
        engine = engineCpu(path);
        reference = ffmpegCpu(path);
        state.SetIterationTime(engine);
    }
    state.counters["engine_cpu_s"] = engine;
    state.counters["ffmpeg_cpu_s"] = reference;
    state.counters["vs_ffmpeg"] = reference > 0 ? engine / reference : 0;
}
BENCHMARK(DecodeCpu)->DenseRange(0, 3)->UseManualTime()->Iterations(3)->Unit(
    benchmark::kMillisecond);

// Samples [start, end) of one long tone, cut by the ffmpeg tool.
QString cutFixture(const QString& name, int start, int end, const QStringList& codec, int rate)
{
    return fixture(
        name, 2.0,
        QStringList{QStringLiteral("-af"), QStringLiteral("atrim=start_sample=%1:end_sample=%2,"
                                                          "asetpts=PTS-STARTPTS")
                                               .arg(start)
                                               .arg(end)} +
            codec,
        rate);
}

// The track as the engine's decoder gives it alone.
QByteArray decodeAlone(const QString& path, int* frameBytes)
{
    auto opened = Decoder::open(path);
    if (!opened)
        return {};
    std::unique_ptr<Decoder> decoder = opened.take();
    decoder->setOutputFormat(decoder->sourceFormat());
    *frameBytes = decoder->sourceFormat().bytesPerFrame();
    QByteArray pcm;
    std::vector<std::uint8_t> chunk;
    while (decoder->next(chunk) == Decoder::Step::Pcm)
        pcm.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
    return pcm;
}

// Plays an album one track into the next as the transport does: at each end the reporting
// player is stopped (and deleted later), the next one created, prepared and played, and the
// track after it announced.
class AlbumDriver : public AudioPlayerDelegate {
public:
    AlbumDriver(EnginePlayerFactory& factory, QStringList paths)
        : factory_(factory), paths_(std::move(paths))
    {
    }
    bool play(int index)
    {
        index_ = index;
        player_ = factory_.create(paths_[index]);
        if (!player_)
            return false;
        player_->setDelegate(this);
        player_->prepareToPlay();
        player_->play();
        factory_.setNext(index + 1 < paths_.size() ? paths_[index + 1] : QString());
        return true;
    }
    void audioPlayerDidFinishPlaying(AudioPlayer&, bool) override
    {
        player_->setDelegate(nullptr);
        player_->stop();
        retired_.push_back(std::move(player_));
        if (index_ + 1 < paths_.size() && play(index_ + 1))
            return;
        factory_.setNext({});
        done_ = true;
    }
    bool done() const { return done_; }

private:
    EnginePlayerFactory& factory_;
    const QStringList paths_;
    std::unique_ptr<AudioPlayer> player_;
    std::vector<std::unique_ptr<AudioPlayer>> retired_;
    int index_ = 0;
    bool done_ = false;
};

void GaplessJoin(benchmark::State& state)
{
    static const int cuts[] = {0, 13000, 27111, 40000}; // about 0.3 s each at 44.1 kHz
    static const char* const extensions[] = {"wav", "aiff", "mp3", "m4a", "flac", "ogg", "opus"};
    const QStringList codecs[] = {wavCodec,  aiffCodec,   mp3Codec, aacCodec,
                                  flacCodec, vorbisCodec, opusCodec};
    const int format = static_cast<int>(state.range(0));
    const QString extension = QString::fromLatin1(extensions[format]);
    const int rate = extension == u"opus" ? 48000 : 44100; // Opus decodes at 48 kHz alone
    state.SetLabel(extensions[format]);
    QStringList paths;
    QByteArray alone;
    std::vector<qsizetype> joins; // byte offsets of the joins in `alone`
    int frameBytes = 0;
    for (int i = 0; i < 3; ++i) {
        paths << cutFixture(QStringLiteral("cut%1.%2").arg(i).arg(extension), cuts[i], cuts[i + 1],
                            codecs[format], rate);
        alone += decodeAlone(paths.last(), &frameBytes);
        joins.push_back(alone.size());
    }
    joins.pop_back();
    if (frameBytes == 0) {
        state.SkipWithError("no fixture");
        return;
    }

    double off = 0, notExact = 0, streams = 0, vsCut = 0;
    for (auto _ : state) {
        EnginePlayerFactory factory(EnginePlayerFactory::Output::Capture,
                                    EnginePlayerFactory::Pace::RealTime);
        AlbumDriver album(factory, paths);
        const auto start = std::chrono::steady_clock::now();
        if (!album.play(0)) {
            state.SkipWithError("cannot open the fixture");
            return;
        }
        while (!album.done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const QByteArray played = factory.capture()->pcm();
        off = std::abs(double(played.size() - alone.size())) / frameBytes;
        notExact = 0;
        // Each join: the stretch around it must be exactly the tracks' samples.
        const qsizetype around = 256 * frameBytes;
        for (qsizetype join : joins) {
            const qsizetype from = std::max<qsizetype>(0, join - around);
            if (played.mid(from, 2 * around) != alone.mid(from, 2 * around))
                ++notExact;
        }
        streams = factory.capture()->starts();
        vsCut = double(played.size()) / frameBytes - cuts[3];
    }
    state.counters["join_samples_off"] = off;
    state.counters["joins_not_exact"] = notExact;
    state.counters["streams"] = streams;
    state.counters["vs_cut"] = vsCut;
}
BENCHMARK(GaplessJoin)
    ->DenseRange(0, 6)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
