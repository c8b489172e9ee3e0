// Tracks cut from one continuous tone play back to back through the transport and the capture
// output as one stream: what is played is each track's own samples, in order, with nothing
// added or lost at the joins, and whatever the transport chooses at the last moment is what
// plays.
#include "EngineTestSupport.h"
#include "audio/GainDecoder.h"
#include "support/AudioFixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Output = EnginePlayerFactory::Output;
using Pace = EnginePlayerFactory::Pace;
using State = Transport::State;

constexpr int Rate = 44100;
// Where the tone is cut: lengths that are no multiple of any codec's frame.
constexpr int Cuts[] = {0, 23000, 45111, 68000};

// Samples [start, end) of one long tone, in the format the file name says.
bool makePiece(const QString& path, int start, int end, double frequency = 441.3,
               QStringList extra = {}, int rate = Rate)
{
    ToneSpec spec;
    spec.sampleRate = rate;
    spec.seconds = double(Cuts[3] + rate) / rate;
    spec.frequency = frequency;
    spec.extraArguments =
        QStringList{QStringLiteral("-af"), QStringLiteral("atrim=start_sample=%1:end_sample=%2,"
                                                          "asetpts=PTS-STARTPTS")
                                               .arg(start)
                                               .arg(end)} +
        extra;
    QString error;
    const bool made = makeTone(path, spec, &error);
    EXPECT_TRUE(made) << error.toStdString();
    return made;
}

// What our decoder makes of the file alone, in the format it plays in: the file's own, or float
// where its album gain applies.
QByteArray decodeAlone(const QString& path, int* frameBytes = nullptr)
{
    auto opened = openTrack(path, GainMode::Album);
    if (!opened)
        return {};
    std::unique_ptr<Decoder> decoder = opened.take();
    decoder->setOutputFormat(decoder->sourceFormat());
    if (frameBytes)
        *frameBytes = decoder->sourceFormat().bytesPerFrame();
    QByteArray pcm;
    std::vector<std::uint8_t> chunk;
    while (decoder->next(chunk) == Decoder::Step::Pcm)
        pcm.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
    return pcm;
}

// iTunSMPB for a track of `samples` after the AAC encoder's 1024 samples of priming.
QStringList itunesGapless(int samples)
{
    const int padding = (samples + 1024 + 1023) / 1024 * 1024 + 1024 - samples - 1024;
    return {QStringLiteral("-use_editlist"),
            QStringLiteral("0"),
            QStringLiteral("-movflags"),
            QStringLiteral("use_metadata_tags"),
            QStringLiteral("-metadata"),
            QStringLiteral("iTunSMPB= 00000000 00000400 %1 %2")
                .arg(padding, 8, 16, QLatin1Char('0'))
                .arg(samples, 16, 16, QLatin1Char('0'))
                .toUpper()};
}

// The transport on the real engine, its capture output at a device's pace.
struct Rig : EngineTransportRig {
    Rig() : EngineTransportRig(Output::Capture) {}
};

struct JoinCase {
    const char* name;
    const char* extension;
    bool lossless;
    bool itunes;   // iTunSMPB instead of the edit list ffmpeg writes
    bool exactCut; // the file declares the length it was cut to
    int rate = Rate;
    QStringList tags = {}; // ffmpeg arguments that tag each track
};

// clang-format off
const JoinCase joinCases[] = {
    {.name = "Wav", .extension = "wav", .lossless = true, .itunes = false, .exactCut = true},
    {.name = "Aiff", .extension = "aiff", .lossless = true, .itunes = false, .exactCut = true},
    {.name = "Mp3", .extension = "mp3", .lossless = false, .itunes = false, .exactCut = true},
    // The MP4 muxer of ffmpeg 5 declares a few samples less than its encoder was given; the
    // player plays what the file declares.
    {.name = "M4aEditList", .extension = "m4a", .lossless = false, .itunes = false,
     .exactCut = false},
    {.name = "M4aItunSMPB", .extension = "m4a", .lossless = false, .itunes = true,
     .exactCut = true},
    {.name = "Flac", .extension = "flac", .lossless = true, .itunes = false, .exactCut = true},
    {.name = "WavPack", .extension = "wv", .lossless = true, .itunes = false, .exactCut = true},
    {.name = "OggVorbis", .extension = "ogg", .lossless = false, .itunes = false, .exactCut = true},
    // Opus always decodes at 48 kHz: a tone of that rate keeps the cuts exact.
    {.name = "Opus", .extension = "opus", .lossless = false, .itunes = false, .exactCut = true,
     .rate = 48000},
    // The same gain on every track of the album: the joins stay exact, in float.
    {.name = "FlacAlbumGain", .extension = "flac", .lossless = false, .itunes = false,
     .exactCut = true, .rate = Rate,
     .tags = {QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_ALBUM_GAIN=-6.00 dB")}},
    {.name = "OpusAlbumGain", .extension = "opus", .lossless = false, .itunes = false,
     .exactCut = true, .rate = 48000,
     .tags = {QStringLiteral("-metadata"), QStringLiteral("R128_ALBUM_GAIN=-1024")}},
};
// clang-format on

class GaplessJoins : public ::testing::TestWithParam<JoinCase> {};

TEST_P(GaplessJoins, AnAlbumCutFromOneToneIsPlayedAsOneStreamSampleForSample)
{
    const JoinCase& c = GetParam();
    QTemporaryDir dir;
    QStringList tracks;
    QByteArray alone;
    for (int i = 0; i < 3; ++i) {
        const QString path =
            dir.filePath(QStringLiteral("%1.%2").arg(i + 1).arg(QLatin1String(c.extension)));
        const int samples = Cuts[i + 1] - Cuts[i];
        ASSERT_TRUE(makePiece(path, Cuts[i], Cuts[i + 1], 441.3,
                              (c.itunes ? itunesGapless(samples) : QStringList{}) + c.tags,
                              c.rate));
        int frameBytes = 0;
        const QByteArray pcm = decodeAlone(path, &frameBytes);
        if (c.exactCut) {
            ASSERT_EQ(pcm.size(), qsizetype(samples) * frameBytes) << "each track alone is exact";
        }
        ASSERT_GT(pcm.size(), 0);
        alone += pcm;
        tracks << path;
    }

    Rig rig;
    rig.add(tracks);
    rig.bank.setSelectionIndex(0);
    rig.transport.whip(nullptr);
    ASSERT_EQ(rig.transport.state(), State::Playing);
    ASSERT_TRUE(rig.waitForStop());

    const auto log = rig.factory.capture();
    EXPECT_EQ(log->starts(), 1) << "one output stream for the whole album";
    EXPECT_EQ(log->frames() * log->format().bytesPerFrame(), alone.size());
    EXPECT_TRUE(rig.played() == alone) << "each track's samples, back to back";
    if (!c.tags.isEmpty()) {
        EXPECT_EQ(log->format().type, SampleType::F32) << "the gain applied in float";
    }
    if (c.lossless) {
        // And that is the tone itself, uncut.
        const QString whole = dir.filePath(QStringLiteral("whole.wav"));
        ASSERT_TRUE(makePiece(whole, 0, Cuts[3]));
        EXPECT_TRUE(rig.played() == ffmpegPcm(whole, "s16le"));
    }
    // The album's end still stops with the first record selected, the lock let go.
    EXPECT_EQ(rig.bank.selectionIndex(), Index(0));
    EXPECT_EQ(rig.inhibitor.held, 0);
    EXPECT_EQ(rig.sheets.begun, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, GaplessJoins, ::testing::ValuesIn(joinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Four tracks of their own tones; during the last moments of the first, the user selects
// another track. The transport then goes on to the track after the new selection (or stops),
// and that is what plays, not the track queued at first.
TEST(GaplessLastMoment, ASelectionChangeNearTheEndPlaysTheNewlyChosenTrack)
{
    struct Case {
        const char* name;
        Index select;    // selected while the first track plays
        int msBeforeEnd; // when
        int nextTrack;   // what must follow the first one; -1 for none
        bool otherRate;  // the chosen track needs a stream of its own
        bool joinInTime; // its file is surely opened before the join (else it may start afresh)
    };
    // clang-format off
    const Case cases[] = {
        {.name = "next of the selection", .select = 2, .msBeforeEnd = 400, .nextTrack = 3,
         .otherRate = false, .joinInTime = true},
        {.name = "at the very end", .select = 2, .msBeforeEnd = 100, .nextTrack = 3,
         .otherRate = false, .joinInTime = false},
        {.name = "in another format", .select = 2, .msBeforeEnd = 300, .nextTrack = 3,
         .otherRate = true, .joinInTime = false},
        {.name = "the last track: nothing follows", .select = 3, .msBeforeEnd = 200,
         .nextTrack = -1, .otherRate = false, .joinInTime = false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const int samples = Rate * 3 / 5;
        const double tones[] = {300, 700, 1100, 1500};
        QStringList tracks;
        for (int i = 0; i < 4; ++i) {
            const bool otherRate = c.otherRate && i == 3;
            const QString path = dir.filePath(QStringLiteral("%1.wav").arg(i + 1));
            QStringList extra;
            if (otherRate)
                extra << QStringLiteral("-ar") << QStringLiteral("48000");
            ASSERT_TRUE(makePiece(path, 0, samples, tones[i], extra));
            tracks << path;
        }
        Rig rig;
        rig.add(tracks);
        rig.bank.setSelectionIndex(0);
        rig.transport.whip(nullptr);
        // The moment, by what the output has played of the first track.
        const auto log = rig.factory.capture();
        const int before = Rate * c.msBeforeEnd / 1000;
        ASSERT_TRUE(QTest::qWaitFor([&] { return log->frames() >= samples - before; }, 5000));
        ASSERT_EQ(rig.transport.sharedPlayer()->path(), tracks[0]);
        rig.bank.setSelectionIndex(c.select);
        ASSERT_TRUE(rig.waitForStop());

        QByteArray expected = decodeAlone(tracks[0]);
        const QByteArray first = rig.played().left(expected.size());
        EXPECT_TRUE(first == expected);
        if (c.nextTrack < 0) {
            EXPECT_EQ(log->frames(), samples) << "nothing after the first track";
        } else if (c.otherRate) {
            EXPECT_EQ(log->starts(), 2);
            EXPECT_TRUE(rig.played().mid(first.size()) == decodeAlone(tracks[c.nextTrack]))
                << "the chosen track, from a stream of its own";
        } else {
            if (c.joinInTime) {
                EXPECT_EQ(log->starts(), 1) << "still one stream";
            }
            expected += decodeAlone(tracks[c.nextTrack]);
            EXPECT_TRUE(rig.played() == expected) << "the first track, then the chosen one";
        }
        EXPECT_EQ(rig.bank.selectionIndex(), Index(0));
        EXPECT_EQ(rig.inhibitor.held, 0);
    }
}

} // namespace
