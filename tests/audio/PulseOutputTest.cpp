// The player against a real sound server: a tone is heard on a null sink's monitor, pause silences
// it and resume goes on, and with no server at all creation fails at once.
#include "EngineTestSupport.h"
#include "audio/EnginePlayer.h"
#include "audio/EnginePlayerFactory.h"
#include "support/AudioFixtures.h"
#include "support/NullSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The server PULSE_SERVER names (the suite's, with its null sink "ci"), or else a daemon of our
// own, started with the suite's script in a private runtime folder and stopped afterwards.
class PulseServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet("PULSE_SERVER"))
            return;
        runtime_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/pulse-XXXXXX"));
        home_ = std::make_unique<QTemporaryDir>();
        QFile::setPermissions(runtime_->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess start;
        start.setProcessEnvironment(daemonEnvironment());
        start.start(QStringLiteral("bash"),
                    {QStringLiteral(PLATTERLY_SOURCE_DIR "/scripts/start-pulse.sh"),
                     home_->filePath(QStringLiteral("pulse.log"))});
        if (!start.waitForFinished(20000) || start.exitCode() != 0) {
            ADD_FAILURE() << "no PulseAudio daemon: " << start.readAllStandardError().toStdString();
            return;
        }
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(runtime_->path()) + "/pulse/native");
        started_ = true;
    }

    void TearDown() override
    {
        if (!started_)
            return;
        QProcess kill;
        kill.setProcessEnvironment(daemonEnvironment());
        kill.start(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
        kill.waitForFinished(10000);
        qunsetenv("PULSE_SERVER");
    }

private:
    QProcessEnvironment daemonEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_->path());
        env.insert(QStringLiteral("HOME"), home_->path());
        return env;
    }

    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<QTemporaryDir> home_;
    bool started_ = false;
};

[[maybe_unused]] auto* const server = ::testing::AddGlobalTestEnvironment(new PulseServer);

// What a sink plays, recorded from its monitor as 48 kHz stereo s16.
class MonitorRecording {
public:
    bool start(const QString& monitor)
    {
        parec_.start(QStringLiteral("parec"),
                     {QStringLiteral("-d"), monitor, QStringLiteral("--format=s16le"),
                      QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                      QStringLiteral("--latency-msec=20")});
        return parec_.waitForStarted(5000) &&
               QTest::qWaitFor([this] { return parec_.bytesAvailable() > 0; }, 5000);
    }
    // Waits until the recording has caught up with the sink: sound, then `quietMs` of silence
    // after it. The monitor hands its samples over a little after the sink played them.
    bool waitForSilenceAfterSound(int quietMs = 100, int timeoutMs = 5000)
    {
        return QTest::qWaitFor(
            [&] {
                raw_ += parec_.readAllStandardOutput();
                const std::vector<std::int16_t> left = leftChannel();
                const auto last = std::find_if(left.rbegin(), left.rend(), [](std::int16_t s) {
                    return std::abs(int(s)) > 1000;
                });
                return last != left.rend() && last - left.rbegin() >= 48 * quietMs;
            },
            timeoutMs);
    }
    // The left channel of everything recorded.
    std::vector<std::int16_t> stop()
    {
        parec_.terminate();
        parec_.waitForFinished(5000);
        raw_ += parec_.readAllStandardOutput();
        return leftChannel();
    }

private:
    std::vector<std::int16_t> leftChannel() const
    {
        std::vector<std::int16_t> left(static_cast<std::size_t>(raw_.size() / 4));
        for (std::size_t i = 0; i < left.size(); ++i)
            std::memcpy(&left[i], raw_.constData() + 4 * i, 2);
        return left;
    }

    QProcess parec_;
    QByteArray raw_;
};

struct Heard {
    double toneSeconds = 0; // time in 10 ms windows that held sound
    double longestGap = 0;  // the longest silence between the first and the last sound
    double rms = 0;         // the median level of the windows that held sound: a window that
                            // the tone only partly fills, at its ends or at a dropout on a busy
                            // machine, does not move it
    double frequency = 0;   // from zero crossings in those windows
};

Heard analyse(const std::vector<std::int16_t>& samples, int rate)
{
    const std::size_t window = static_cast<std::size_t>(rate / 100);
    std::vector<bool> loud;
    std::vector<double> levels;
    std::size_t loudSamples = 0, crossings = 0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0;
        std::size_t windowCrossings = 0;
        for (std::size_t i = start; i < start + window; ++i) {
            sum += double(samples[i]) * samples[i];
            if (i > 0 && (samples[i - 1] < 0) != (samples[i] < 0))
                ++windowCrossings;
        }
        const double level = std::sqrt(sum / window);
        const bool isLoud = level > 1000;
        loud.push_back(isLoud);
        if (isLoud) {
            levels.push_back(level);
            loudSamples += window;
            crossings += windowCrossings;
        }
    }
    Heard heard;
    if (loudSamples == 0)
        return heard;
    heard.toneSeconds = double(loudSamples) / rate;
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    heard.rms = levels[levels.size() / 2];
    heard.frequency = crossings / 2.0 / heard.toneSeconds;
    std::size_t first = 0, last = loud.size() - 1, run = 0, longest = 0;
    while (!loud[first])
        ++first;
    while (!loud[last])
        --last;
    for (std::size_t i = first; i <= last; ++i) {
        run = loud[i] ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    heard.longestGap = longest / 100.0;
    return heard;
}

TEST(PulseOutput, ToneIsHeardOnTheSinkAndPauseSilencesIt)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("PULSE_SERVER"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ToneSpec spec;
    spec.seconds = 1.5;
    spec.sampleRate = 48000;
    spec.frequency = 1000;
    ASSERT_TRUE(makeTone(path, spec));

    NullSink sink;
    ASSERT_TRUE(sink.isLoaded());
    EnginePlayerFactory factory; // the sound server, as the application uses it
    MonitorRecording monitor;
    ASSERT_TRUE(monitor.start(sink.monitor()));
    AudioPlayerFactory::Failure failure = AudioPlayerFactory::Failure::None;
    auto player = factory.create(path, &failure);
    ASSERT_TRUE(player) << int(failure);
    EndRecorder end;
    player->setDelegate(&end);
    ASSERT_TRUE(player->prepareToPlay());
    ASSERT_TRUE(player->play());
    // A third of the tone heard, so that the pause comes in its middle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->positionMicroseconds() >= 500'000; }, 5000));
    player->pause();
    QTest::qWait(600); // the silence the pause leaves is what is tested
    EXPECT_EQ(end.reports, 0);
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(end.waitForEnd(5000));
    EXPECT_TRUE(end.successfully);
    EXPECT_TRUE(end.onInterfaceThread);
    EXPECT_TRUE(monitor.waitForSilenceAfterSound());
    const Heard heard = analyse(monitor.stop(), 48000);

    // All of the tone, once: nothing lost or repeated around the pause.
    EXPECT_NEAR(heard.toneSeconds, 1.5, 0.05);
    EXPECT_GE(heard.longestGap, 0.4);
    EXPECT_NEAR(heard.frequency, 1000, 20);
    // At full volume the sink plays the file's own level.
    std::vector<std::int16_t> file;
    const QByteArray pcm = ffmpegPcm(path, "s16le");
    for (qsizetype i = 0; i + 4 <= pcm.size(); i += 4) {
        std::int16_t left;
        std::memcpy(&left, pcm.constData() + i, 2);
        file.push_back(left);
    }
    EXPECT_NEAR(heard.rms, analyse(file, 48000).rms, 50);
}

// Played the moment the factory exists (its connection still being set up), and shorter than
// the server's start-up buffer: the track must still start, drain and report its end.
TEST(PulseOutput, ShortTrackPlayedAtOnceReachesItsEnd)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("PULSE_SERVER"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blip.mp3"));
    ToneSpec spec;
    spec.seconds = 0.05;
    ASSERT_TRUE(makeTone(path, spec));

    EnginePlayerFactory factory;
    auto player = factory.create(path);
    ASSERT_TRUE(player);
    EndRecorder end;
    player->setDelegate(&end);
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(end.waitForEnd(3000));
    EXPECT_TRUE(end.successfully);
    QTest::qWait(100); // an absence: time for a second report to arrive
    EXPECT_EQ(end.reports, 1);
}

// Frames [start, end) of one long 48 kHz tone, as a WAV file.
bool makeCut(const QString& path, int start, int end, double frequency)
{
    ToneSpec spec;
    spec.seconds = double(end) / 48000 + 1;
    spec.sampleRate = 48000;
    spec.frequency = frequency;
    spec.extraArguments = {QStringLiteral("-af"),
                           QStringLiteral("atrim=start_sample=%1:end_sample=%2,"
                                          "asetpts=PTS-STARTPTS")
                               .arg(start)
                               .arg(end)};
    return makeTone(path, spec);
}

// The largest step from one sample to the next inside the sound, its first and last 10 ms left
// out (where a tone starts or stops): a click at a join shows as a step far above the tone's own.
int largestStep(const std::vector<std::int16_t>& samples)
{
    const auto loud = [](std::int16_t s) { return std::abs(int(s)) > 1000; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    if (first == samples.end())
        return 0;
    const std::size_t from = std::size_t(first - samples.begin()) + 480;
    const std::size_t to = std::size_t(samples.rend() - last) - 480;
    int largest = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        largest = std::max(largest, std::abs(int(samples[i]) - int(samples[i - 1])));
    return largest;
}

// 10 ms windows of sound whose zero crossings put them above the given frequency.
int windowsAbove(const std::vector<std::int16_t>& samples, double frequency)
{
    int count = 0;
    for (std::size_t start = 0; start + 480 <= samples.size(); start += 480) {
        int crossings = 0;
        double sum = 0;
        for (std::size_t i = start + 1; i < start + 480; ++i) {
            sum += double(samples[i]) * samples[i];
            crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        }
        if (std::sqrt(sum / 480) > 1000 && crossings / 2.0 / 0.01 > frequency)
            ++count;
    }
    return count;
}

// Three tracks cut from one tone, played by the transport: the server plays them as one
// stream, with no gap and no click where one track meets the next.
TEST(PulseOutput, AnAlbumCutFromOneTonePlaysAcrossItsJoins)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("PULSE_SERVER"));
    QTemporaryDir dir;
    const int cuts[] = {0, 24000, 45000, 72000};
    QStringList tracks;
    for (int i = 0; i < 3; ++i) {
        tracks << dir.filePath(QStringLiteral("%1.wav").arg(i + 1));
        ASSERT_TRUE(makeCut(tracks.last(), cuts[i], cuts[i + 1], 1000));
    }
    NullSink sink;
    ASSERT_TRUE(sink.isLoaded());
    MonitorRecording monitor;
    ASSERT_TRUE(monitor.start(sink.monitor()));
    EngineTransportRig rig(EnginePlayerFactory::Output::Pulse);
    rig.add(tracks);
    rig.bank.setSelectionIndex(0);
    rig.transport.whip(nullptr);
    ASSERT_TRUE(rig.waitForStop(10000));
    EXPECT_TRUE(monitor.waitForSilenceAfterSound());
    const std::vector<std::int16_t> heard = monitor.stop();

    const Heard tone = analyse(heard, 48000);
    EXPECT_NEAR(tone.toneSeconds, 1.5, 0.03);
    EXPECT_EQ(tone.longestGap, 0);
    // A 1 kHz tone at its level steps by at most about 540 from one sample to the next.
    EXPECT_LT(largestStep(heard), 700);
    EXPECT_EQ(rig.bank.selectionIndex(), Index(0));
}

// The track queued behind the first is already on the server when, in the first track's last
// moments, the user selects it: the transport goes on to the track after it instead, and the one
// dropped must not be heard.
TEST(PulseOutput, ATrackDroppedInTheLastMomentsIsNotHeard)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("PULSE_SERVER"));
    QTemporaryDir dir;
    const double tones[] = {1000, 3000, 600};
    QStringList tracks;
    for (double frequency : tones) {
        tracks << dir.filePath(QStringLiteral("%1.wav").arg(frequency));
        ASSERT_TRUE(makeCut(tracks.last(), 0, 38400, frequency)); // 0.8 s
    }
    NullSink sink;
    ASSERT_TRUE(sink.isLoaded());
    MonitorRecording monitor;
    ASSERT_TRUE(monitor.start(sink.monitor()));
    EngineTransportRig rig(EnginePlayerFactory::Output::Pulse);
    rig.add(tracks);
    rig.bank.setSelectionIndex(0);
    rig.transport.whip(nullptr);
    const auto* player = dynamic_cast<const EnginePlayer*>(rig.transport.sharedPlayer());
    ASSERT_TRUE(player);
    // About 100 ms before the first track's end, with the server's 200 ms buffer well into the
    // second track.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->positionMicroseconds() >= 700'000; }, 5000));
    ASSERT_EQ(rig.transport.sharedPlayer(), player) << "still on the first track";
    rig.bank.setSelectionIndex(1);
    ASSERT_TRUE(rig.waitForStop(10000));
    EXPECT_TRUE(monitor.waitForSilenceAfterSound());
    const std::vector<std::int16_t> heard = monitor.stop();

    EXPECT_EQ(windowsAbove(heard, 2000), 0) << "the dropped track was heard";
    const Heard tone = analyse(heard, 48000);
    EXPECT_NEAR(tone.toneSeconds, 1.6, 0.05) << "the first track and the third";
    EXPECT_EQ(tone.longestGap, 0);
}

// What the sink plays of a file, recorded from its monitor.
std::vector<std::int16_t> heardOnTheSink(const QString& path)
{
    NullSink sink;
    EXPECT_TRUE(sink.isLoaded());
    MonitorRecording monitor;
    if (!monitor.start(sink.monitor()))
        return {};
    EnginePlayerFactory factory; // the sound server, with the album gain as by default
    auto player = factory.create(path);
    EXPECT_TRUE(player);
    if (!player)
        return {};
    EndRecorder end;
    player->setDelegate(&end);
    EXPECT_TRUE(player->play());
    EXPECT_TRUE(end.waitForEnd(5000));
    EXPECT_TRUE(monitor.waitForSilenceAfterSound());
    return monitor.stop();
}

// The loudness gain on the real server: a tone tagged -6 dB for its album plays 6 dB below the
// same tone untagged, and a +10 dB gain whose peak tag says 0.9 is held at full scale.
TEST(PulseOutput, TheAlbumGainIsHeardAndNeverDrivesPastFullScale)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("PULSE_SERVER"));
    QTemporaryDir dir;
    const auto tone = [&](const QString& name, double volume, const QStringList& tags) {
        const QString path = dir.filePath(name);
        ToneSpec spec;
        spec.seconds = 0.8;
        spec.sampleRate = 48000;
        spec.frequency = 1000;
        spec.extraArguments =
            QStringList{QStringLiteral("-af"), QStringLiteral("volume=%1").arg(volume)} + tags;
        EXPECT_TRUE(makeTone(path, spec));
        return path;
    };
    const QStringList quieter{QStringLiteral("-metadata"),
                              QStringLiteral("REPLAYGAIN_ALBUM_GAIN=-6.00 dB")};
    const QStringList louder{
        QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_ALBUM_GAIN=+10.00 dB"),
        QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_ALBUM_PEAK=0.900000")};
    // The sine source gives 1/8 of full scale, and its upmix to stereo 1/sqrt(2) of that:
    // volume 10.182 peaks at 0.9.
    const Heard plain = analyse(heardOnTheSink(tone(QStringLiteral("plain.flac"), 4, {})), 48000);
    const Heard tagged =
        analyse(heardOnTheSink(tone(QStringLiteral("tagged.flac"), 4, quieter)), 48000);
    ASSERT_GT(plain.rms, 0);
    ASSERT_GT(tagged.rms, 0);
    EXPECT_NEAR(plain.toneSeconds, 0.8, 0.03);
    EXPECT_NEAR(tagged.toneSeconds, 0.8, 0.03);
    EXPECT_NEAR(20 * std::log10(tagged.rms / plain.rms), -6.0, 0.1);

    const std::vector<std::int16_t> limited =
        heardOnTheSink(tone(QStringLiteral("loud.flac"), 10.182, louder));
    const Heard heard = analyse(limited, 48000);
    // A sine at full scale, not a clipped one (whose flattened tops would raise its RMS).
    EXPECT_NEAR(heard.rms, 32767 / std::sqrt(2.0), 200);
    const auto [low, high] = std::minmax_element(limited.begin(), limited.end());
    EXPECT_GE(*high, 32000);
    EXPECT_LE(*low, -32000);
    const auto atFullScale =
        std::count_if(limited.begin(), limited.end(), [](std::int16_t s) { return s >= 32767; });
    // One sample a period at the very top (1 kHz at 48 kHz: one in 48), not flattened tops.
    EXPECT_LE(atFullScale, qsizetype(limited.size() / 40)) << "the tops are not flattened";
}

// The server ends the player's stream (as it does when its device goes away): the log says
// so with the server's reason, once, and the output goes on in a stream of its own.
TEST(PulseOutput, AStreamTheServerEndsIsLoggedWithItsReasonAndPlaysOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ToneSpec spec;
    spec.seconds = 3;
    spec.sampleRate = 48000;
    ASSERT_TRUE(makeTone(path, spec));
    NullSink sink;
    ASSERT_TRUE(sink.isLoaded());
    AudioLogCapture log;
    EnginePlayerFactory factory;
    auto player = factory.create(path);
    ASSERT_TRUE(player);
    EndRecorder end;
    player->setDelegate(&end);
    ASSERT_TRUE(player->play());

    // The player's stream, once the server has it on the test's sink.
    auto run = [](const QStringList& arguments) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), arguments);
        pactl.waitForFinished(10000);
        return QString::fromLatin1(pactl.readAllStandardOutput());
    };
    QString input;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QString sinkIndex;
            for (const QString& line :
                 run({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                     .split(u'\n')) {
                const QStringList fields = line.split(u'\t');
                if (fields.size() > 1 && fields[1] == sink.monitor().chopped(8))
                    sinkIndex = fields[0];
            }
            for (const QString& line : run({QStringLiteral("list"), QStringLiteral("short"),
                                            QStringLiteral("sink-inputs")})
                                           .split(u'\n')) {
                const QStringList fields = line.split(u'\t');
                if (fields.size() > 1 && fields[1] == sinkIndex)
                    input = fields[0];
            }
            return !input.isEmpty();
        },
        5000));
    // pactl cannot end a stream: the server's command line can, on a socket of the test's own.
    const QString cli = dir.filePath(QStringLiteral("cli"));
    const QString cliModule =
        run({QStringLiteral("load-module"), QStringLiteral("module-cli-protocol-unix"),
             QStringLiteral("socket=") + cli})
            .trimmed();
    if (cliModule.isEmpty())
        GTEST_SKIP() << "this sound server has no command line to end a stream with";
    {
        QLocalSocket command;
        command.connectToServer(cli);
        ASSERT_TRUE(command.waitForConnected(5000));
        command.write("kill-sink-input " + input.toLatin1() + "\n");
        ASSERT_TRUE(command.waitForBytesWritten(5000));
        command.disconnectFromServer();
    }
    run({QStringLiteral("unload-module"), cliModule});

    ASSERT_TRUE(log.waitFor(QStringLiteral("sound output: playback stream: ")))
        << log.lines().join(u'\n').toStdString();
    ASSERT_TRUE(end.waitForEnd());
    EXPECT_TRUE(end.successfully);
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.value(0).toStdString(), "sound output: playback stream: Entity killed");
}

TEST(PulseOutput, WithoutAServerCreateFailsAtOnceWithNoSoundOutput)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(makeTone(path));
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.path()) + "/no-server/native");

    QElapsedTimer clock;
    clock.start();
    {
        EnginePlayerFactory factory;
        for (int attempt = 0; attempt < 2; ++attempt) {
            AudioPlayerFactory::Failure failure = AudioPlayerFactory::Failure::None;
            EXPECT_FALSE(factory.create(path, &failure));
            EXPECT_EQ(failure, AudioPlayerFactory::Failure::NoSoundOutput);
        }
        // No sound output is the reason that matters, even for a file that is missing too.
        AudioPlayerFactory::Failure failure = AudioPlayerFactory::Failure::None;
        EXPECT_FALSE(factory.create(dir.filePath(QStringLiteral("missing.mp3")), &failure));
        EXPECT_EQ(failure, AudioPlayerFactory::Failure::NoSoundOutput);
    }
    EXPECT_LT(clock.elapsed(), 1000);
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

} // namespace
