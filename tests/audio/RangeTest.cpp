// A part of a file plays exactly its samples: from the first sample of its start frame to the
// one before its end frame, at the file's own rate, with its own length and position; the next
// part of the same file goes on from the very next sample in the same output stream, with the
// file's decoder handed over rather than opened again; and a part's own loudness takes the
// place of the file's tags.
#include "EngineTestSupport.h"
#include "audio/DecodeThread.h"
#include "audio/GainDecoder.h"
#include "audio/RangeDecoder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Output = EnginePlayerFactory::Output;
using State = Transport::State;

// A stereo counting signal: sample n of the left channel is n modulo 2^15 as a 16-bit value, so
// that any sample lost, repeated or moved shows; the right channel its negation.
bool makeCount(const QString& path, int rate, double seconds, QStringList extra = {})
{
    QProcess ffmpeg;
    const QString count = QStringLiteral("mod(n\\,32768)/32768");
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                    QStringLiteral("-i"),
                    QStringLiteral("aevalsrc=%1|-%1:s=%2:d=%3").arg(count).arg(rate).arg(seconds),
                    QStringLiteral("-c:a"),
                    path.endsWith(u".mp3")   ? QStringLiteral("libmp3lame")
                    : path.endsWith(u".wav") ? QStringLiteral("pcm_s16le")
                                             : QStringLiteral("flac"),
                    QStringLiteral("-sample_fmt"),
                    path.endsWith(u".mp3") ? QStringLiteral("s16p") : QStringLiteral("s16")} +
            extra + QStringList{path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << ffmpeg.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

QByteArray readAll(Decoder& decoder)
{
    QByteArray pcm;
    std::vector<std::uint8_t> chunk;
    Decoder::Step step;
    while ((step = decoder.next(chunk)) == Decoder::Step::Pcm)
        pcm.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
    EXPECT_EQ(step, Decoder::Step::End) << decoder.error().toString().toStdString();
    return pcm;
}

// The whole file as the engine decodes it, in float as parts play.
QByteArray wholeFile(const QString& path)
{
    auto opened = openTrack(path, GainMode::Off);
    if (!opened)
        return {};
    std::unique_ptr<Decoder> decoder = opened.take();
    PcmFormat format = decoder->sourceFormat();
    format.type = SampleType::F32;
    EXPECT_TRUE(decoder->setOutputFormat(format));
    return readAll(*decoder);
}

TrackSource part(const QString& path, qint64 start, qint64 end = -1)
{
    TrackSource source(path);
    source.range = {start, end};
    return source;
}

TrackRecord partRecord(const QString& path, qint64 start, qint64 end = -1)
{
    TrackRecord record = makeTrackRecord(path, {}, {}, {});
    record.insert(TrackKey::Start, QString::number(start));
    if (end >= 0)
        record.insert(TrackKey::End, QString::number(end));
    return record;
}

constexpr int FrameBytes = 2 * 4; // stereo float

// Three seconds of noise, which every FLAC frame holds about as many bytes of: bytes overwritten
// at a sixth of the file lie half a second in, inside a part that covers the first second.
bool makeNoise(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("anoisesrc=d=3:r=44100:seed=7"),
                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-sample_fmt"),
                  QStringLiteral("s16"), path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << ffmpeg.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

bool damage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    return file.seek(size / 6) && file.write(QByteArray(size / 20, '\xff')) == size / 20;
}

// A file of stereo float in chunks of 1000 frames whose left channel counts its frames; it
// fails where told to.
class FakeFile final : public Decoder {
public:
    struct Faults {
        int chunk = -1; // the chunk whose decoding fails
        bool seek = false;
        bool format = false;
    };
    explicit FakeFile(Faults faults) : faults_(faults) {}
    PcmFormat sourceFormat() const override { return {SampleType::F32, 44100, 2}; }
    std::int64_t lengthMicroseconds() const override { return 1'000'000; }
    AudioStatus setOutputFormat(const PcmFormat&) override
    {
        return faults_.format ? fail(QStringLiteral("format")) : AudioStatus();
    }
    Step next(std::vector<std::uint8_t>& out) override
    {
        if (frame_ / 1000 == faults_.chunk) {
            error_ = {QStringLiteral("decode"), QStringLiteral("a damaged frame")};
            return Step::Failed;
        }
        if (frame_ >= 44100)
            return Step::End;
        std::vector<float> samples(2000);
        for (int i = 0; i < 1000; ++i)
            samples[std::size_t(i) * 2] = float(frame_ + i);
        out.assign(reinterpret_cast<const std::uint8_t*>(samples.data()),
                   reinterpret_cast<const std::uint8_t*>(samples.data() + samples.size()));
        frame_ += 1000;
        return Step::Pcm;
    }
    AudioStatus seek(std::int64_t frame) override
    {
        if (faults_.seek)
            return fail(QStringLiteral("seek"));
        frame_ = frame;
        return {};
    }
    const AudioError& error() const override { return error_; }

private:
    AudioStatus fail(QString context)
    {
        error_ = {std::move(context), QStringLiteral("refused")};
        return error_;
    }
    const Faults faults_;
    std::int64_t frame_ = 0;
    AudioError error_;
};

// The first step of `decoder` on a thread of its own, or nullopt when it is still waiting after
// a while (then it is interrupted).
std::optional<Decoder::Step> firstStep(Decoder& decoder, std::vector<std::uint8_t>& chunk)
{
    auto step = std::async(std::launch::async, [&] { return decoder.next(chunk); });
    if (step.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return step.get();
    decoder.interrupt();
    step.wait();
    return std::nullopt;
}

struct RangeCase {
    const char* name;
    const char* extension;
    int rate;
};

const RangeCase rangeCases[] = {
    {"Flac", "flac", 44100},
    {"Flac48k", "flac", 48000},
    {"Wav48k", "wav", 48000},
    {"Mp3", "mp3", 44100},
};

class PartDecoding : public ::testing::TestWithParam<RangeCase> {};

// Parts opened on their own and parts that take over from the part before are the samples of
// the whole file at the same place, with nothing lost or repeated at the joins.
TEST_P(PartDecoding, EachPartIsItsSliceOfTheWholeFileAndTheNextTakesOverAtTheNextSample)
{
    const RangeCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("album.") + QLatin1String(c.extension));
    ASSERT_TRUE(makeCount(path, c.rate, 2.0));
    const QByteArray whole = wholeFile(path);
    ASSERT_GT(whole.size(), 0);
    const qint64 fileFrames = whole.size() / FrameBytes;
    auto slice = [&](qint64 from, qint64 to) {
        if (to < 0)
            to = fileFrames;
        return whole.mid(from * FrameBytes, (to - from) * FrameBytes);
    };
    // Frames 0-37, 37-101, 101 to the end: boundaries inside codec blocks.
    const qint64 cuts[] = {0, 37, 101};
    auto sample = [&](qint64 frame) { return cdFrameToSample(frame, c.rate); };

    // Each part opened on its own.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const qint64 end = i < 2 ? cuts[i + 1] : -1;
        auto opened = openSource(part(path, cuts[i], end), GainMode::Album);
        ASSERT_TRUE(opened) << opened.error().toString().toStdString();
        OpenedSource source = opened.take();
        ASSERT_TRUE(source.decoder->setOutputFormat(source.decoder->sourceFormat()));
        EXPECT_EQ(source.decoder->sourceFormat().type, SampleType::F32);
        const QByteArray pcm = readAll(*source.decoder);
        EXPECT_EQ(pcm.size() / FrameBytes, (end < 0 ? fileFrames : sample(end)) - sample(cuts[i]));
        EXPECT_TRUE(pcm == slice(sample(cuts[i]), end < 0 ? -1 : sample(end)));
        if (end >= 0) {
            EXPECT_NEAR(double(source.decoder->lengthMicroseconds()),
                        double(end - cuts[i]) * 1e6 / 75, 1.0);
        }
    }

    // The parts one after another, each taking the file over from the part before.
    auto first = openSource(part(path, cuts[0], cuts[1]), GainMode::Album);
    ASSERT_TRUE(first);
    OpenedSource a = first.take();
    ASSERT_TRUE(a.decoder->setOutputFormat(a.decoder->sourceFormat()));
    OpenedSource b = continueSource(a.handoff, part(path, cuts[1], cuts[2]), GainMode::Album);
    OpenedSource z = continueSource(b.handoff, part(path, cuts[2]), GainMode::Album);
    const PcmFormat format = a.decoder->sourceFormat();
    ASSERT_TRUE(b.decoder->setOutputFormat(format));
    ASSERT_TRUE(z.decoder->setOutputFormat(format));
    const QByteArray pa = readAll(*a.decoder);
    const QByteArray pb = readAll(*b.decoder);
    const QByteArray pz = readAll(*z.decoder);
    EXPECT_EQ(pa.size() / FrameBytes, sample(cuts[1]));
    EXPECT_EQ(pb.size() / FrameBytes, sample(cuts[2]) - sample(cuts[1]));
    EXPECT_TRUE(pa + pb + pz == whole) << "the whole file, cut where the parts meet";
    // The last part's length is what the file has left after its start.
    EXPECT_NEAR(double(z.decoder->lengthMicroseconds()),
                double(fileFrames - sample(cuts[2])) * 1e6 / c.rate, 30'000);
}

INSTANTIATE_TEST_SUITE_P(Formats, PartDecoding, ::testing::ValuesIn(rangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A part that was to take over gives up when its thread goes first, and a later taker still gets
// the file; one whose part before went early opens the file itself instead of waiting for ever.
TEST(PartHandoff, ATakerThatGoesLeavesTheFileToTheNextAndAGiverThatGoesLeavesItToOpenIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("album.flac"));
    ASSERT_TRUE(makeCount(path, 44100, 1.0));
    const QByteArray whole = wholeFile(path);
    {
        auto opened = openSource(part(path, 0, 30), GainMode::Album);
        ASSERT_TRUE(opened);
        OpenedSource a = opened.take();
        const PcmFormat format = a.decoder->sourceFormat();
        ASSERT_TRUE(a.decoder->setOutputFormat(format));
        // A taker whose thread goes before the part before has ended.
        auto queue = std::make_shared<PcmQueue>(1 << 16);
        {
            OpenedSource gone = continueSource(a.handoff, part(path, 30), GainMode::Album);
            ASSERT_TRUE(gone.decoder->setOutputFormat(format));
            DecodeThread waiting(std::move(gone.decoder), queue);
            // Time itself: the thread is to be inside its wait when the destructor ends it.
            QTest::qWait(20);
        }
        EXPECT_TRUE(a.handoff->open());
        OpenedSource b = continueSource(a.handoff, part(path, 30), GainMode::Album);
        ASSERT_TRUE(b.decoder->setOutputFormat(format));
        const QByteArray first = readAll(*a.decoder); // before the taker, which waits for it
        EXPECT_TRUE(first + readAll(*b.decoder) == whole);
        EXPECT_FALSE(a.handoff->open()) << "taken";
    }
    {
        auto opened = openSource(part(path, 0, 30), GainMode::Album);
        ASSERT_TRUE(opened);
        OpenedSource a = opened.take();
        ASSERT_TRUE(a.decoder->setOutputFormat(a.decoder->sourceFormat()));
        OpenedSource b = continueSource(a.handoff, part(path, 30), GainMode::Album);
        ASSERT_TRUE(b.decoder->setOutputFormat(a.decoder->sourceFormat()));
        a.decoder.reset(); // went without reaching its end
        EXPECT_TRUE(readAll(*b.decoder) == whole.mid(cdFrameToSample(30, 44100) * FrameBytes));
    }
}

// A part that fails before its end, however it fails, lets the part queued behind it go: that
// one fails at once when it has no way to open the file itself, else it plays its own samples
// from a file of its own. A failure passes on along the parts queued behind.
TEST(PartHandoff, APartThatFailsReleasesThePartsBehindIt)
{
    const PcmFormat format{SampleType::F32, 44100, 2};
    struct Case {
        const char* name;
        FakeFile::Faults faults;
        bool seek; // the part is moved before it plays, as a seek moves it
    };
    const Case cases[] = {
        {"a damaged frame inside the part", {.chunk = 2}, false},
        {"a seek that fails", {.seek = true}, true},
        {"an output format refused", {.format = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RangeDecoder first(std::make_unique<FakeFile>(c.faults), 0, 10'000);
        RangeDecoder second(first.handoff(), 10'000, 20'000);
        RangeDecoder third(second.handoff(), 20'000, -1);
        ASSERT_TRUE(second.setOutputFormat(format));
        ASSERT_TRUE(third.setOutputFormat(format));
        bool failed = !first.setOutputFormat(format) || (c.seek && !first.seek(500));
        std::vector<std::uint8_t> chunk;
        while (!failed) {
            const Decoder::Step step = first.next(chunk);
            ASSERT_NE(step, Decoder::Step::End);
            failed = step == Decoder::Step::Failed;
        }
        // The failed part stays, as it does on its decoding thread until its stream goes.
        EXPECT_EQ(firstStep(second, chunk), Decoder::Step::Failed) << "the part behind waits";
        EXPECT_EQ(firstStep(third, chunk), Decoder::Step::Failed) << "the one after waits";
        EXPECT_FALSE(first.handoff()->open());
    }
}

// A part of a rip with a damaged frame fails; the part behind it, queued to take the file over,
// opens the file again and plays exactly its samples, and hands the file on to the one after.
TEST(PartHandoff, APartBehindADamagedOneOpensTheFileItself)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("album.flac"));
    ASSERT_TRUE(makeNoise(path));
    const QByteArray whole = wholeFile(path);
    ASSERT_TRUE(damage(path));
    auto opened = openSource(part(path, 0, 75), GainMode::Off);
    ASSERT_TRUE(opened) << opened.error().toString().toStdString();
    OpenedSource a = opened.take();
    const PcmFormat format = a.decoder->sourceFormat();
    ASSERT_TRUE(a.decoder->setOutputFormat(format));
    OpenedSource b = continueSource(a.handoff, part(path, 75, 150), GainMode::Off);
    OpenedSource z = continueSource(b.handoff, part(path, 150), GainMode::Off);
    ASSERT_TRUE(b.decoder->setOutputFormat(format));
    ASSERT_TRUE(z.decoder->setOutputFormat(format));
    std::vector<std::uint8_t> chunk;
    Decoder::Step step;
    while ((step = a.decoder->next(chunk)) == Decoder::Step::Pcm) {
    }
    ASSERT_EQ(step, Decoder::Step::Failed) << "the damage is inside the first part";
    QByteArray pb;
    std::optional<Decoder::Step> got = firstStep(*b.decoder, chunk);
    ASSERT_EQ(got, Decoder::Step::Pcm) << b.decoder->error().toString().toStdString();
    pb.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
    pb += readAll(*b.decoder);
    const QByteArray pz = readAll(*z.decoder);
    const qint64 from = cdFrameToSample(75, 44100), to = cdFrameToSample(150, 44100);
    EXPECT_TRUE(pb == whole.mid(from * FrameBytes, (to - from) * FrameBytes));
    EXPECT_TRUE(pz == whole.mid(to * FrameBytes));
}

// The part's own loudness replaces the file's tags; without it the file's apply.
TEST(PartLoudness, TheRecordsGainReplacesTheFilesTags)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("album.flac"));
    ASSERT_TRUE(
        makeCount(path, 44100, 1.0,
                  {QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_ALBUM_GAIN=-6.00 dB")}));
    const QByteArray whole = wholeFile(path);
    const auto* raw = reinterpret_cast<const float*>(whole.constData());
    struct Case {
        const char* name;
        QString albumGain, trackGain;
        GainMode mode;
        double db;
    };
    // clang-format off
    const Case cases[] = {
        {.name = "the file's tags", .albumGain = {}, .trackGain = {}, .mode = GainMode::Album,
         .db = -6},
        {.name = "the record's album gain", .albumGain = QStringLiteral("-12.00 dB"),
         .trackGain = QStringLiteral("-3 dB"), .mode = GainMode::Album, .db = -12},
        {.name = "the record's track gain", .albumGain = QStringLiteral("-12.00 dB"),
         .trackGain = QStringLiteral("-3 dB"), .mode = GainMode::Track, .db = -3},
        {.name = "a record with a track gain alone, no album gain from the file", .albumGain = {},
         .trackGain = QStringLiteral("-3 dB"), .mode = GainMode::Album, .db = -3},
        {.name = "off", .albumGain = QStringLiteral("-12.00 dB"), .trackGain = {},
         .mode = GainMode::Off, .db = 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackSource source = part(path, 10, 20);
        source.albumGain = c.albumGain;
        source.trackGain = c.trackGain;
        auto opened = openSource(source, c.mode);
        ASSERT_TRUE(opened);
        OpenedSource s = opened.take();
        ASSERT_TRUE(s.decoder->setOutputFormat(s.decoder->sourceFormat()));
        const QByteArray pcm = readAll(*s.decoder);
        const auto* got = reinterpret_cast<const float*>(pcm.constData());
        const qint64 from = cdFrameToSample(10, 44100) * 2;
        const float factor = float(std::pow(10.0, c.db / 20));
        for (qint64 i = 0; i < pcm.size() / qint64(sizeof(float)); i += 97)
            ASSERT_FLOAT_EQ(got[i], raw[from + i] * factor) << i;
    }
}

// The transport plays an album of parts of one file as one stream: the file's samples from
// the first part's start to its end, each part's player taking the stream over at its first
// sample, with each part's own length.
TEST(PartAlbum, PartsOfOneFilePlayThroughAsOneStreamSampleForSample)
{
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("album.flac"));
        ASSERT_TRUE(makeCount(path, rate, 1.8));
        const QByteArray whole = wholeFile(path);
        EngineTransportRig rig(Output::Capture);
        // The pregap of a part (INDEX 00) is the end of the part before: the records meet.
        rig.bank.addObjects(
            {partRecord(path, 0, 41), partRecord(path, 41, 93), partRecord(path, 93)});
        rig.bank.setSelectionIndex(0);
        rig.transport.whip(nullptr);
        // Nothing is opened after the first part: the file's name may go meanwhile.
        ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".moved")));
        std::vector<std::int64_t> lengths;
        QObject::connect(&rig.transport, &Transport::stateChanged, [&] {
            if (const AudioPlayer* player = rig.transport.sharedPlayer()) {
                lengths.push_back(player->lengthMicroseconds());
                EXPECT_LT(player->positionMicroseconds(), 100'000) << "from its own start";
            }
        });
        ASSERT_TRUE(rig.waitForStop());
        const auto log = rig.factory.capture();
        EXPECT_EQ(log->starts(), 1) << "one output stream for the whole file";
        EXPECT_TRUE(rig.played() == whole) << "every sample once, in order";
        EXPECT_EQ(rig.sheets.begun, 0);
        ASSERT_EQ(lengths.size(), 2u);
        EXPECT_NEAR(double(lengths[0]), 52e6 / 75, 1);
        EXPECT_NEAR(double(lengths[1]), double(whole.size() / FrameBytes) * 1e6 / rate - 93e6 / 75,
                    1);
    }
}

// A seek within a part plays from there to the part's end, then the next part right behind
// it from its first sample; a seek to the part's end goes on with the next part.
TEST(PartSeek, ASeekStaysInThePartAndTheNextPartFollowsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("album.flac"));
    ASSERT_TRUE(makeCount(path, 44100, 2.0));
    const QByteArray whole = wholeFile(path);
    EngineTransportRig rig(Output::Capture);
    rig.bank.addObjects({partRecord(path, 0, 20), partRecord(path, 20, 90), partRecord(path, 90)});
    rig.bank.setSelectionIndex(1);
    rig.transport.cueAt(500'000);
    ASSERT_EQ(rig.transport.state(), State::Paused);
    EXPECT_EQ(rig.transport.position(), 500'000);
    rig.transport.whip(nullptr);
    ASSERT_TRUE(rig.waitForStop());
    const qint64 from = cdFrameToSample(20, 44100) + 44100 / 2;
    EXPECT_TRUE(rig.played() == whole.mid(from * FrameBytes))
        << "from half a second into the second part to the end of the file";

    // Moved while it plays: a stream of its own from there, the next part right behind.
    rig.factory.capture()->clear();
    rig.bank.setSelectionIndex(1);
    rig.transport.whip(nullptr);
    rig.transport.seek(300'000);
    ASSERT_TRUE(rig.waitForStop());
    EXPECT_EQ(rig.factory.capture()->starts(), 2);
    EXPECT_TRUE(rig.played().endsWith(
        whole.mid((cdFrameToSample(20, 44100) + 44100 * 3 / 10) * FrameBytes)));

    // To its end: the next part, from its start.
    rig.factory.capture()->clear();
    rig.bank.setSelectionIndex(1);
    rig.transport.whip(nullptr);
    rig.transport.seek(rig.transport.sharedPlayer()->lengthMicroseconds());
    EXPECT_EQ(rig.bank.selectionIndex(), Index(2));
    ASSERT_TRUE(rig.waitForStop());
    EXPECT_TRUE(rig.played().endsWith(whole.mid(cdFrameToSample(90, 44100) * FrameBytes)));
}

// A rip whose first part holds a damaged frame goes on as an album of files does when one of
// them is damaged: the damaged track is skipped and the tracks after it play to the end, with
// nothing stuck silent between them.
TEST(PartAlbum, ADamagedPartIsSkippedAsADamagedFileIs)
{
    QTemporaryDir dir;
    const QString rip = dir.filePath(QStringLiteral("album.flac"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.flac"));
    const QString clean = dir.filePath(QStringLiteral("clean.flac"));
    ASSERT_TRUE(makeNoise(rip));
    ASSERT_TRUE(QFile::copy(rip, damaged));
    ASSERT_TRUE(makeCount(clean, 44100, 1.0));
    const QByteArray whole = wholeFile(rip);
    ASSERT_TRUE(damage(rip));
    ASSERT_TRUE(damage(damaged));
    struct Case {
        const char* name;
        TrackRecords tracks;
        QByteArray after; // what is to play after the damaged track
    };
    const Case cases[] = {
        {"files",
         {makeTrackRecord(damaged, {}, {}, {}), makeTrackRecord(clean, {}, {}, {})},
         ffmpegPcm(clean, "s16le")},
        {"parts of one file",
         {partRecord(rip, 0, 75), partRecord(rip, 75, 150), partRecord(rip, 150)},
         whole.mid(cdFrameToSample(75, 44100) * FrameBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineTransportRig rig(Output::Capture, EnginePlayerFactory::Pace::AsFastAsPossible);
        rig.bank.addObjects(c.tracks);
        rig.bank.setSelectionIndex(0);
        rig.transport.whip(nullptr);
        ASSERT_TRUE(rig.waitForStop()) << "stuck at track " << rig.bank.selectionIndex() << ", "
                                       << rig.transport.position() << " us in";
        EXPECT_TRUE(rig.played().endsWith(c.after)) << "the tracks after it, whole";
        EXPECT_EQ(rig.inhibitor.held, 0);
    }
}

// A seek inside a part opens the file again; when that fails, with the next part queued behind
// it, the album ends rather than waiting for a file that never comes.
TEST(PartSeek, ASeekThatCannotOpenTheFileAgainEndsTheAlbum)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("album.flac"));
    ASSERT_TRUE(makeCount(path, 44100, 2.0));
    EngineTransportRig rig(Output::Capture);
    rig.bank.addObjects(
        {partRecord(path, 0, 50), partRecord(path, 50, 100), partRecord(path, 100)});
    rig.bank.setSelectionIndex(0);
    rig.transport.whip(nullptr);
    ASSERT_TRUE(QFile::remove(path));
    rig.transport.seek(200'000);
    ASSERT_TRUE(rig.waitForStop()) << "stuck at track " << rig.bank.selectionIndex();
    EXPECT_EQ(rig.inhibitor.held, 0);
}

} // namespace
