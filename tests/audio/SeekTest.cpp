// Seeking lands on the asked sample: a decoder moved to frame N yields what a fresh decode
// yields from frame N on, in every format the engine decodes; and a player moved within its
// track plays from there, keeps its state, and still has the next track right behind its last
// sample.
#include "EngineTestSupport.h"
#include "audio/GainDecoder.h"
#include "support/AudioFixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Output = EnginePlayerFactory::Output;
using State = Transport::State;

std::unique_ptr<Decoder> openForPlaying(const QString& path)
{
    auto opened = openTrack(path, GainMode::Album);
    if (!opened) {
        ADD_FAILURE() << opened.error().toString().toStdString();
        return nullptr;
    }
    std::unique_ptr<Decoder> decoder = opened.take();
    EXPECT_TRUE(decoder->setOutputFormat(decoder->sourceFormat()));
    return decoder;
}

QByteArray readAll(Decoder& decoder)
{
    QByteArray pcm;
    std::vector<std::uint8_t> chunk;
    while (decoder.next(chunk) == Decoder::Step::Pcm)
        pcm.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
    return pcm;
}

// Float PCM that matches the reference at its own place: the difference is far below what one
// frame early or late makes (AAC's noise substitution draws from a generator whose state a
// fresh decode does not share, and Opus's float rounding differs in the last bit).
void expectAligned(const QByteArray& got, const QByteArray& want, int channels)
{
    const auto* a = reinterpret_cast<const float*>(got.constData());
    const auto* b = reinterpret_cast<const float*>(want.constData());
    const qsizetype n = std::min(got.size(), want.size()) / qsizetype(sizeof(float));
    auto energy = [&](int lag) {
        double sum = 0;
        for (qsizetype i = 8 * channels; i < n - 8 * channels; ++i) {
            const double d = double(a[i]) - double(b[i + lag * channels]);
            sum += d * d;
        }
        return sum;
    };
    if (n < 32 * channels)
        return;
    const double here = energy(0);
    EXPECT_LT(here * 100, energy(1)) << "not one frame early";
    EXPECT_LT(here * 100, energy(-1)) << "not one frame late";
}

struct FormatCase {
    const char* name;
    const char* extension;
    bool exact = true; // the same bits as the fresh decode; else the same place
    int rate = 44100;
    QStringList extra = {};
};

// clang-format off
const FormatCase formats[] = {
    {"Wav", "wav"},
    {"Aiff", "aiff"},
    {"Mp3", "mp3"},
    {"M4aAac", "m4a", false},
    {.name = "M4aAacItunSMPB", .extension = "m4a", .exact = false, .rate = 44100,
     .extra = {QStringLiteral("-use_editlist"), QStringLiteral("0"), QStringLiteral("-movflags"), QStringLiteral("use_metadata_tags"), QStringLiteral("-metadata"), QStringLiteral("iTunSMPB= 00000000 00000400 00000354 000000000001FFAC")}},
    {.name = "M4aAlac", .extension = "m4a", .exact = true, .rate = 44100,
     .extra = {QStringLiteral("-c:a"), QStringLiteral("alac")}},
    {"Flac", "flac"},
    {.name = "FlacWithGain", .extension = "flac", .exact = true, .rate = 44100,
     .extra = {QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=-6.00 dB")}},
    {"WavPack", "wv"},
    {"OggVorbis", "ogg"},
    {"Opus", "opus", false, 48000},
};
// clang-format on

class DecoderSeek : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecoderSeek, FrameNThenOnIsTheFreshDecodeFromFrameN)
{
    const FormatCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.%1").arg(QLatin1String(c.extension)));
    ToneSpec spec;
    spec.seconds = 3.0;
    spec.sampleRate = c.rate;
    spec.frequency = 441.3;
    spec.extraArguments = c.extra;
    QString error;
    ASSERT_TRUE(makeTone(path, spec, &error)) << error.toStdString();

    auto fresh = openForPlaying(path);
    ASSERT_TRUE(fresh);
    const int frameBytes = fresh->sourceFormat().bytesPerFrame();
    const QByteArray whole = readAll(*fresh);
    const std::int64_t total = whole.size() / frameBytes;
    ASSERT_GT(total, c.rate * 2);

    // The first frames; near the start (decoded on from it); far in (a jump back to a packet
    // before it); the last frame; the end; past it.
    const std::int64_t targets[] = {1,         1000,      c.rate / 10 + 7, c.rate * 3 / 2 + 3,
                                    total - 1, total - 0, total + 5000};
    for (const std::int64_t target : targets) {
        SCOPED_TRACE(target);
        auto decoder = openForPlaying(path);
        ASSERT_TRUE(decoder);
        const AudioStatus moved = decoder->seek(target);
        ASSERT_TRUE(moved) << moved.error().toString().toStdString();
        const QByteArray rest = readAll(*decoder);
        const qsizetype from = qsizetype(std::min(target, total)) * frameBytes;
        ASSERT_EQ(rest.size(), whole.size() - from);
        if (c.exact) {
            EXPECT_TRUE(rest == whole.mid(from)) << "the same samples from frame " << target;
        } else {
            expectAligned(rest, whole.mid(from), fresh->sourceFormat().channels);
        }
    }

    // Moved twice, and back to the start: the fresh decode again.
    auto decoder = openForPlaying(path);
    ASSERT_TRUE(decoder->seek(c.rate * 2));
    std::vector<std::uint8_t> chunk;
    ASSERT_EQ(decoder->next(chunk), Decoder::Step::Pcm);
    ASSERT_TRUE(decoder->seek(0));
    if (c.exact) {
        EXPECT_TRUE(readAll(*decoder) == whole);
    } else {
        expectAligned(readAll(*decoder), whole, fresh->sourceFormat().channels);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecoderSeek, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(info.param.name); });

// Three tracks cut from one tone, the first 2 s long, on the capture output at a device's pace.
struct SeekRig : EngineTransportRig {
    SeekRig() : EngineTransportRig(Output::Capture) {}

    bool make(const QTemporaryDir& dir)
    {
        const int lengths[] = {88200, 22050, 22050};
        for (int i = 0; i < 3; ++i) {
            const QString path = dir.filePath(QStringLiteral("%1.flac").arg(i + 1));
            ToneSpec spec;
            spec.seconds = double(lengths[i]) / 44100;
            spec.frequency = 331.7 + 100 * i;
            QString error;
            if (!makeTone(path, spec, &error)) {
                ADD_FAILURE() << error.toStdString();
                return false;
            }
            pcm.push_back(ffmpegPcm(path, "s16le"));
            paths << path;
        }
        add(paths);
        return true;
    }

    QStringList paths;
    std::vector<QByteArray> pcm;
};

constexpr std::int64_t Target = 1'500'000; // microseconds: frame 66150 of the first track
constexpr qsizetype TargetBytes = 66150 * 4;

TEST(PlayerSeek, WhilePlayingPlaysOnFromTheFrameWithTheNextTrackRightBehind)
{
    QTemporaryDir dir;
    SeekRig rig;
    ASSERT_TRUE(rig.make(dir));
    rig.transport.whip(nullptr);
    const auto log = rig.factory.capture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->frames() > 4410; }, 5000));

    rig.transport.seek(Target);
    EXPECT_EQ(rig.transport.state(), State::Playing);
    ASSERT_TRUE(rig.waitForStop());

    // Whatever played before the seek, then the first track from the frame on and the others
    // behind it in one output.
    const QByteArray expected = rig.pcm[0].mid(TargetBytes) + rig.pcm[1] + rig.pcm[2];
    EXPECT_EQ(log->starts(), 2) << "one output before the seek, one after it for the rest";
    EXPECT_TRUE(rig.played().endsWith(expected));
    EXPECT_LT(rig.played().size() - expected.size(), rig.pcm[0].size() / 2)
        << "what played before the seek was short";
    EXPECT_EQ(rig.inhibitor.held, 0);
}

TEST(PlayerSeek, WhilePausedStaysSilentAtTheFrameUntilPlay)
{
    QTemporaryDir dir;
    SeekRig rig;
    ASSERT_TRUE(rig.make(dir));
    rig.transport.whip(nullptr);
    const auto log = rig.factory.capture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->frames() > 4410; }, 5000));
    rig.transport.whip(nullptr);
    rig.transport.seek(Target);
    EXPECT_EQ(rig.transport.state(), State::Paused);
    EXPECT_EQ(rig.transport.position(), Target);
    log->clear();
    QTest::qWait(300); // an absence: nothing is heard while paused
    EXPECT_EQ(log->frames(), 0) << "nothing heard while paused";
    EXPECT_EQ(rig.transport.position(), Target);

    rig.transport.whip(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.transport.position() > Target + 100'000; }, 5000))
        << "the position moves on from the place with the output";
    ASSERT_TRUE(rig.waitForStop());
    EXPECT_TRUE(rig.played() == rig.pcm[0].mid(TargetBytes) + rig.pcm[1] + rig.pcm[2]);
}

TEST(PlayerSeek, ACuedTrackStartsAtItsPlaceWithNothingHeardBefore)
{
    QTemporaryDir dir;
    SeekRig rig;
    ASSERT_TRUE(rig.make(dir));
    rig.transport.cueAt(Target);
    EXPECT_EQ(rig.transport.state(), State::Paused);
    EXPECT_EQ(rig.transport.position(), Target);
    QTest::qWait(300); // an absence: nothing is heard while cued
    EXPECT_EQ(rig.factory.capture()->frames(), 0);
    EXPECT_EQ(rig.inhibitor.held, 0);

    rig.transport.whip(nullptr);
    ASSERT_TRUE(rig.waitForStop());
    EXPECT_TRUE(rig.played() == rig.pcm[0].mid(TargetBytes) + rig.pcm[1] + rig.pcm[2]);
}

} // namespace
