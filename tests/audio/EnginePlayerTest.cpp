// The player on real files through the capture output: what it plays is exactly what the file
// holds, pause neither drops nor repeats, and the end is reported once, where it belongs.
#include "EngineTestSupport.h"
#include "audio/EnginePlayerFactory.h"
#include "core/NativePath.h"
#include "support/AudioFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using Failure = AudioPlayerFactory::Failure;
using Output = EnginePlayerFactory::Output;
using Pace = EnginePlayerFactory::Pace;

struct FormatCase {
    const char* name;
    const char* file;
    QStringList extra;     // ffmpeg arguments that change the codec
    const char* reference; // ffmpeg's raw format for the same samples
    int rate;
    int channels;
    bool trimsPadding; // ffmpeg itself leaves the encoder's end padding in
    int referenceSkip; // and the priming, where only iTunSMPB declares it
    // Float samples from another decoder than the reference tool's (MP3: libmpg123, not
    // FFmpeg) differ in rounding only; a sample early or late is far more than this.
    float tolerance = 0;
    // The tool cuts the end short by this many samples (Ogg Vorbis: the first packet's block,
    // which yields nothing, counted against the last granule position).
    int referenceShort = 0;
};

float largestDifference(const QByteArray& a, const QByteArray& b)
{
    float largest = 0;
    for (qsizetype i = 0; i + 4 <= std::min(a.size(), b.size()); i += 4) {
        float x = 0, y = 0;
        std::memcpy(&x, a.constData() + i, 4);
        std::memcpy(&y, b.constData() + i, 4);
        largest = std::max(largest, std::abs(x - y));
    }
    return largest;
}

// iTunSMPB for 0.5 s at 44.1 kHz: 1024 samples of priming, 22050 samples of audio.
const QStringList itunesGapless{
    QStringLiteral("-use_editlist"),
    QStringLiteral("0"),
    QStringLiteral("-movflags"),
    QStringLiteral("use_metadata_tags"),
    QStringLiteral("-metadata"),
    QStringLiteral("iTunSMPB= 00000000 00000400 000002BE 0000000000005622")};

QStringList codec(const char* name)
{
    return {QStringLiteral("-c:a"), QString::fromLatin1(name)};
}

// clang-format off
const FormatCase formats[] = {
    {.name = "WavInt16", .file = "tone.wav", .extra = {}, .reference = "s16le", .rate = 44100,
     .channels = 2, .trimsPadding = false, .referenceSkip = 0},
    {.name = "WavInt16Mono48k", .file = "mono.wav", .extra = {}, .reference = "s16le",
     .rate = 48000, .channels = 1, .trimsPadding = false, .referenceSkip = 0},
    {.name = "WavInt24", .file = "tone24.wav", .extra = codec("pcm_s24le"), .reference = "s32le",
     .rate = 44100, .channels = 2, .trimsPadding = false, .referenceSkip = 0},
    {.name = "WavFloat", .file = "float.wav", .extra = codec("pcm_f32le"), .reference = "f32le",
     .rate = 44100, .channels = 2, .trimsPadding = false, .referenceSkip = 0},
    {.name = "Aiff", .file = "tone.aiff", .extra = {}, .reference = "s16le", .rate = 44100,
     .channels = 2, .trimsPadding = false, .referenceSkip = 0},
    {.name = "AiffCFloat", .file = "tone-c.aif", .extra = codec("pcm_f32be"), .reference = "f32le",
     .rate = 44100, .channels = 2, .trimsPadding = false, .referenceSkip = 0},
    {.name = "Mp3", .file = "tone.mp3", .extra = {}, .reference = "f32le", .rate = 44100,
     .channels = 2, .trimsPadding = false, .referenceSkip = 0, .tolerance = 1e-5f},
    {.name = "M4a", .file = "tone.m4a", .extra = {}, .reference = "f32le", .rate = 44100,
     .channels = 2, .trimsPadding = true, .referenceSkip = 0},
    {.name = "M4aItunSMPB", .file = "smpb.m4a", .extra = itunesGapless, .reference = "f32le",
     .rate = 44100, .channels = 2, .trimsPadding = true, .referenceSkip = 1024},
    {.name = "M4aAlac", .file = "alac.m4a", .extra = codec("alac"), .reference = "s16le",
     .rate = 44100, .channels = 2, .trimsPadding = false, .referenceSkip = 0},
    {.name = "Flac", .file = "tone.flac", .extra = {}, .reference = "s16le", .rate = 44100,
     .channels = 2, .trimsPadding = false, .referenceSkip = 0},
    {.name = "Flac24Mono96k", .file = "hires.flac",
     .extra = {QStringLiteral("-sample_fmt"), QStringLiteral("s32")}, .reference = "s32le",
     .rate = 96000, .channels = 1, .trimsPadding = false, .referenceSkip = 0},
    {.name = "WavPack", .file = "tone.wv", .extra = {}, .reference = "s16le", .rate = 44100,
     .channels = 2, .trimsPadding = false, .referenceSkip = 0},
    {.name = "OggVorbis", .file = "tone.ogg", .extra = {}, .reference = "f32le", .rate = 44100,
     .channels = 2, .trimsPadding = false, .referenceSkip = 0, .tolerance = 0,
     .referenceShort = 128},
    {.name = "OggVorbisAsOga", .file = "tone.oga", .extra = {}, .reference = "f32le", .rate = 48000,
     .channels = 1, .trimsPadding = false, .referenceSkip = 0, .tolerance = 0,
     .referenceShort = 128},
    {.name = "Opus", .file = "tone.opus", .extra = {}, .reference = "f32le", .rate = 48000,
     .channels = 2, .trimsPadding = false, .referenceSkip = 0},
};
// clang-format on

class EnginePlayerFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EnginePlayerFormats, PlaysExactlyTheSamplesOfTheFile)
{
    const FormatCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    const double seconds = 0.5;
    ToneSpec spec;
    spec.seconds = seconds;
    spec.sampleRate = c.rate;
    spec.channels = c.channels;
    spec.extraArguments = c.extra;
    QString error;
    ASSERT_TRUE(makeTone(path, spec, &error)) << error.toStdString();
    const QByteArray reference = ffmpegPcm(path, c.reference);
    ASSERT_FALSE(reference.isEmpty());

    EnginePlayerFactory factory(Output::Capture, Pace::AsFastAsPossible);
    Failure failure = Failure::None;
    auto player = factory.create(path, &failure);
    ASSERT_TRUE(player);
    EXPECT_EQ(failure, Failure::None);
    // The length the desktop's media controls show, as the file declares it: MP3 counts whole
    // frames, the encoder's delay and padding with them.
    EXPECT_NEAR(double(player->lengthMicroseconds()), seconds * 1e6, 60'000);
    EndRecorder end;
    player->setDelegate(&end);
    ASSERT_TRUE(player->prepareToPlay());
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(end.waitForEnd());
    EXPECT_TRUE(end.successfully);

    const auto log = factory.capture();
    const PcmFormat format = log->format();
    EXPECT_EQ(format.rate, c.rate);
    EXPECT_EQ(format.channels, c.channels);
    const QByteArray played = log->pcm();
    const int frameBytes = format.bytesPerFrame();
    const auto sourceFrames = static_cast<qsizetype>(seconds * c.rate);
    // Encoder delay and padding are gone: exactly the samples that were encoded.
    EXPECT_EQ(played.size() / frameBytes, sourceFrames);
    if (c.referenceShort > 0) {
        ASSERT_EQ(reference.size(), played.size() - c.referenceShort * frameBytes);
        EXPECT_TRUE(played.left(reference.size()) == reference);
    } else if (c.trimsPadding) {
        ASSERT_GT(reference.size(), played.size());
        EXPECT_TRUE(played == reference.mid(c.referenceSkip * frameBytes, played.size()));
    } else if (c.tolerance > 0) {
        ASSERT_EQ(played.size(), reference.size());
        EXPECT_LE(largestDifference(played, reference), c.tolerance);
    } else {
        EXPECT_EQ(played.size(), reference.size());
        EXPECT_TRUE(played == reference);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EnginePlayerFormats, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(info.param.name); });

class EnginePlayerTest : public ::testing::Test {
protected:
    QString tone(const QString& name, double seconds = 0.5)
    {
        const QString path = dir_.filePath(name);
        ToneSpec spec;
        spec.seconds = seconds;
        QString error;
        EXPECT_TRUE(makeTone(path, spec, &error)) << error.toStdString();
        return path;
    }
    QString file(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

TEST_F(EnginePlayerTest, PauseAndResumeNeitherDropNorRepeatSamples)
{
    const QString path = tone(QStringLiteral("tone.wav"), 2.0);
    EnginePlayerFactory factory(Output::Capture, Pace::RealTime);
    auto player = factory.create(path);
    ASSERT_TRUE(player);
    EndRecorder end;
    player->setDelegate(&end);
    ASSERT_TRUE(player->prepareToPlay());
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    const auto log = factory.capture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->frames() > 44100 / 4; }, 5000));

    player->pause();
    EXPECT_FALSE(player->isPlaying());
    const auto atPause = log->frames();
    QTest::qWait(300); // an absence: nothing more is played while paused
    // At most the block in hand when the pause came.
    EXPECT_LE(log->frames() - atPause, 441);
    EXPECT_LT(log->frames(), 44100 * 3 / 2); // paused well before the end
    EXPECT_EQ(end.reports, 0);

    ASSERT_TRUE(player->play());
    ASSERT_TRUE(end.waitForEnd());
    EXPECT_TRUE(end.successfully);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(log->pcm() == ffmpegPcm(path, "s16le"));
}

TEST_F(EnginePlayerTest, ReportsTheEndOnceOnTheInterfaceThreadAfterTheLastSample)
{
    const QString path = tone(QStringLiteral("tone.mp3"), 0.4);
    EnginePlayerFactory factory(Output::Capture, Pace::RealTime);
    auto player = factory.create(path);
    ASSERT_TRUE(player);
    EndRecorder end;
    player->setDelegate(&end);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(player->play()); // without prepare, as a new player may be
    ASSERT_TRUE(end.waitForEnd());
    // Played at the pace of a device, not merely decoded.
    EXPECT_GE(clock.elapsed(), 380);
    EXPECT_EQ(factory.capture()->frames(), 17640);
    QTest::qWait(200); // an absence: time for a second report to arrive
    EXPECT_EQ(end.reports, 1);
    EXPECT_TRUE(end.onInterfaceThread);
    EXPECT_EQ(end.player, player.get());
    // A finished player is spent.
    EXPECT_FALSE(player->play());
    QTest::qWait(100); // an absence, as above
    EXPECT_EQ(end.reports, 1);
}

TEST_F(EnginePlayerTest, StoppedOrDestroyedPlayersNeverReport)
{
    const QString path = tone(QStringLiteral("tone.wav"), 0.2);
    EnginePlayerFactory factory(Output::Null, Pace::AsFastAsPossible);
    EndRecorder end;
    {
        auto player = factory.create(path);
        ASSERT_TRUE(player);
        player->setDelegate(&end);
        ASSERT_TRUE(player->play());
        // Let the whole file play out unseen by the event loop, then destroy the player with
        // its report still queued.
        QThread::msleep(200);
    }
    auto stopped = factory.create(path);
    ASSERT_TRUE(stopped);
    stopped->setDelegate(&end);
    ASSERT_TRUE(stopped->play());
    QThread::msleep(200); // played out unseen, as above, and then stopped
    stopped->stop();
    EXPECT_FALSE(stopped->isPlaying());
    QTest::qWait(300); // an absence: time for a queued report to arrive
    EXPECT_EQ(end.reports, 0);

    // After stop, play starts the file again from its beginning, and that playthrough reports.
    ASSERT_TRUE(stopped->play());
    ASSERT_TRUE(end.waitForEnd());
    EXPECT_TRUE(end.successfully);
}

TEST_F(EnginePlayerTest, FilesThatHoldNoPlayableAudioFailAtCreate)
{
    QFile text(file(QStringLiteral("x.mp3")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("This is not audio at all, just a few words of text.\n");
    text.close();
    QFile empty(file(QStringLiteral("empty.wav")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // Monkey's Audio has no encoder to make a real file with: a header without frames.
    QFile ape(file(QStringLiteral("header.ape")));
    ASSERT_TRUE(ape.open(QIODevice::WriteOnly));
    ape.write(QByteArray("MAC \x96\x0f", 6) + QByteArray(200, '\0'));
    ape.close();
    const QString paths[] = {file(QStringLiteral("x.mp3")),
                             file(QStringLiteral("empty.wav")),
                             file(QStringLiteral("header.ape")),
                             file(QStringLiteral("missing.mp3")),
                             dir_.path(),
                             QString()};

    EnginePlayerFactory factory(Output::Null);
    for (const QString& path : paths) {
        Failure failure = Failure::None;
        EXPECT_FALSE(factory.create(path, &failure)) << path.toStdString();
        EXPECT_EQ(failure, Failure::CannotOpen) << path.toStdString();
    }
}

// A user's report can say from the log alone why a track did not play or stopped early.
TEST_F(EnginePlayerTest, TheLogSaysWhyATrackDidNotPlayOrStopped)
{
    QFile text(file(QStringLiteral("words.flac")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("Not audio at all, just a few words of text.\n").repeated(20));
    text.close();
    ToneSpec flac;
    flac.seconds = 0.2;
    flac.extraArguments = {QStringLiteral("-c:a"), QStringLiteral("flac")};
    ASSERT_TRUE(makeTone(file(QStringLiteral("tone.mka")), flac));
    ASSERT_TRUE(QFile::rename(file(QStringLiteral("tone.mka")), file(QStringLiteral("mka.ogg"))));
    // Garbled in the middle: it opens, then fails partway.
    const QString garbled = tone(QStringLiteral("garbled.m4a"), 2.0);
    {
        QFile f(garbled);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() / 3);
        f.write(QByteArray(4000, '\xff'));
    }

    struct Case {
        QString path;
        const char* said; // after the path: what went wrong, the failed call, the reason
    } cases[] = {
        {file(QStringLiteral("missing.flac")),
         " cannot be played: open: No such file or directory"},
        {file(QStringLiteral("words.flac")),
         " cannot be played: av_find_best_stream: Stream not found"},
        {file(QStringLiteral("mka.ogg")),
         " cannot be played: avformat_open_input: matroska,webm is not a format the player plays"},
        {garbled, " stopped: avcodec_send_packet: Invalid data found when processing input"},
    };
    EnginePlayerFactory factory(Output::Capture, Pace::AsFastAsPossible);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        AudioLogCapture log;
        if (auto player = factory.create(c.path)) {
            EndRecorder end;
            player->setDelegate(&end);
            ASSERT_TRUE(player->play());
            ASSERT_TRUE(end.waitForEnd());
            EXPECT_FALSE(end.successfully);
        }
        const QStringList lines = log.lines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines[0].toStdString(), (c.path + QString::fromLatin1(c.said)).toStdString());
    }
}

TEST_F(EnginePlayerTest, OpensPathsWhoseNamesAreNotUtf8)
{
    const QString made = tone(QStringLiteral("tone.wav"), 0.1);
    const QByteArray odd = QFile::encodeName(dir_.path()) + "/caf\xe9 \xff.wav";
    ASSERT_EQ(std::rename(QFile::encodeName(made).constData(), odd.constData()), 0);
    const QString path = pathFromNative(odd);

    EnginePlayerFactory factory(Output::Capture, Pace::AsFastAsPossible);
    auto player = factory.create(path);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->path(), path);
    EndRecorder end;
    player->setDelegate(&end);
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(end.waitForEnd());
    EXPECT_EQ(factory.capture()->frames(), 4410);
    std::remove(odd.constData()); // QTemporaryDir cannot name it
}

TEST_F(EnginePlayerTest, DamagedFilesEndCleanly)
{
    struct Damage {
        const char* file;
        bool truncate;     // cut in half, or else overwrite a stretch in the middle
        int expectSuccess; // 1, 0, or -1 for either
    };
    const Damage cases[] = {
        {"cut.wav", true, -1},       {"cut.mp3", true, -1},       {"cut.m4a", true, -1},
        {"cut.aiff", true, -1},      {"garbled.m4a", false, 0},   {"cut.flac", true, -1},
        {"cut.ogg", true, -1},       {"garbled.opus", false, -1}, {"cut.wv", true, -1},
        {"garbled.flac", false, -1},
    };
    EnginePlayerFactory factory(Output::Capture, Pace::AsFastAsPossible);
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.file);
        const QString path = tone(QString::fromLatin1(d.file), 2.0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        if (d.truncate) {
            ASSERT_TRUE(f.resize(size / 2));
        } else {
            f.seek(size / 3);
            f.write(QByteArray(4000, '\xff'));
        }
        f.close();

        Failure failure = Failure::None;
        auto player = factory.create(path, &failure);
        if (!player) {
            EXPECT_EQ(failure, Failure::CannotOpen);
            continue;
        }
        EndRecorder end;
        player->setDelegate(&end);
        ASSERT_TRUE(player->play());
        ASSERT_TRUE(end.waitForEnd());
        if (d.expectSuccess >= 0) {
            EXPECT_EQ(end.successfully, d.expectSuccess == 1);
        }
    }
}

} // namespace
