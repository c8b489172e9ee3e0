// The transport on the real engine while its sound server goes away: the server stopped and
// started again, the device the music plays on unplugged, the stream killed by the server. A
// server of the test's own, so that stopping it disturbs no other test; the sleep lock through
// the real inhibitor and a fake portal. The music is a sweep, so that the pitch heard tells the
// place in the album: nothing may be lost or played twice, and the place must be kept.
#include "audio/EnginePlayer.h"
#include "audio/EnginePlayerFactory.h"
#include "core/AlbumList.h"
#include "linux/DBusSleepInhibitor.h"
#include "playback/Transport.h"
#include "support/FakeDesktop.h"
#include "support/PlaybackFakes.h"
#include "support/SleepInhibitorRig.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {
using State = Transport::State;
using Clock = std::chrono::steady_clock;

constexpr int Rate = 48000;
constexpr double SweepFrom = 200; // Hz at the album's start
constexpr double SweepRate = 300; // Hz more each second
constexpr double AlbumSeconds = 8;
constexpr double JoinSeconds = 2.5; // where the first track ends and the second begins

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Frames [from, to) of the sweep as a 16-bit stereo WAV file.
bool writeSweep(const QString& path, int from, int to)
{
    QByteArray pcm;
    pcm.reserve((to - from) * 4);
    for (int i = from; i < to; ++i) {
        const double t = double(i) / Rate;
        const double phase = 2 * M_PI * (SweepFrom * t + SweepRate / 2 * t * t);
        const auto sample = static_cast<qint16>(std::lround(16000 * std::sin(phase)));
        pcm.append(reinterpret_cast<const char*>(&sample), 2);
        pcm.append(reinterpret_cast<const char*>(&sample), 2);
    }
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray wav = "RIFF" + le32(quint32(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) +
                     le16(2) + le32(Rate) + le32(Rate * 4) + le16(4) + le16(16) + "data" +
                     le32(quint32(pcm.size())) + pcm;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

// A daemon in a runtime folder of the test's own. Each start listens first on a side socket
// only, where the test's ears and pactl connect, and then on the usual socket: so the ears are
// already listening when the player can come back.
class OwnServer {
public:
    OwnServer()
    {
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedServer_ = qgetenv("PULSE_SERVER");
        savedSink_ = qgetenv("PULSE_SINK");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(native()));
        qunsetenv("PULSE_SINK");
    }
    ~OwnServer()
    {
        stop();
        qputenv("PULSE_SERVER", savedServer_);
        if (!savedSink_.isNull())
            qputenv("PULSE_SINK", savedSink_);
    }

    QString native() const { return runtime_.filePath(QStringLiteral("pulse/native")); }
    QString side() const { return runtime_.filePath(QStringLiteral("side")); }

    // The daemon with the null sink "ci", reachable on the side socket alone.
    bool startHidden()
    {
        QProcess daemon;
        daemon.setProcessEnvironment(environment());
        daemon.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("--daemonize=yes"), QStringLiteral("-n"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
             QStringLiteral("--use-pid-file=yes"), QStringLiteral("--disable-shm=yes"),
             QStringLiteral("--log-target=file:") + home_.filePath(QStringLiteral("pulse.log")),
             QStringLiteral("--load=module-native-protocol-unix socket=") + side(),
             QStringLiteral("--load=module-cli-protocol-unix"),
             QStringLiteral("--load=module-null-sink sink_name=ci rate=48000"),
             QStringLiteral("--load=module-always-sink")});
        if (!daemon.waitForFinished(20000) || daemon.exitCode() != 0)
            return false;
        return QTest::qWaitFor([this] { return QFile::exists(side()); }, 5000);
    }
    // The usual socket, where the player finds the server.
    bool open()
    {
        return pactl(
            {QStringLiteral("load-module"), QStringLiteral("module-native-protocol-unix")});
    }
    bool start() { return startHidden() && open(); }
    // As a restart or an upgrade ends it: terminated, its sockets gone.
    bool stop()
    {
        QProcess kill;
        kill.setProcessEnvironment(environment());
        kill.start(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
        kill.waitForFinished(10000);
        return QTest::qWaitFor(
            [this] {
                QProcess check;
                check.setProcessEnvironment(environment());
                check.start(QStringLiteral("pulseaudio"), {QStringLiteral("--check")});
                check.waitForFinished(5000);
                return check.exitCode() != 0;
            },
            10000);
    }

    // The server's command line, which can do what pactl cannot.
    bool pacmd(const QStringList& args)
    {
        QProcess pacmd;
        pacmd.setProcessEnvironment(environment());
        pacmd.start(QStringLiteral("pacmd"), args);
        pacmd.setProcessChannelMode(QProcess::MergedChannels);
        return pacmd.waitForFinished(10000) && pacmd.exitCode() == 0 &&
               pacmd.readAll().trimmed().isEmpty();
    }

    bool pactl(QStringList args, QString* out = nullptr)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), side()} + args);
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
            return false;
        if (out)
            *out = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
        return true;
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PULSE_SERVER"));
        // Off the session bus, where one daemon alone may own the server's name.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("HOME"), home_.path());
        return env;
    }

    QTemporaryDir runtime_{QDir::tempPath() + QStringLiteral("/pulse-XXXXXX")};
    QTemporaryDir home_;
    QByteArray savedServer_, savedSink_;
};

// What a sink's monitor heard (left channel), with the moment its first samples came in.
class Ears {
public:
    bool start(const OwnServer& server, const QString& monitor)
    {
        parec_.start(QStringLiteral("parec"),
                     {QStringLiteral("-s"), server.side(), QStringLiteral("-d"), monitor,
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                      QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
        if (!parec_.waitForStarted(5000) ||
            !QTest::qWaitFor([this] { return parec_.bytesAvailable() > 0; }, 5000))
            return false;
        started_ = Clock::now();
        return true;
    }
    // Everything heard, once parec has ended (or been ended).
    std::vector<qint16> stop()
    {
        if (parec_.state() != QProcess::NotRunning) {
            parec_.terminate();
            parec_.waitForFinished(5000);
        }
        const QByteArray raw = parec_.readAllStandardOutput();
        for (qsizetype i = 0; i + 4 <= raw.size(); i += 4) {
            qint16 left;
            std::memcpy(&left, raw.constData() + i, 2);
            heard_.push_back(left);
        }
        return heard_;
    }
    Clock::time_point started() const { return started_; }

private:
    QProcess parec_;
    Clock::time_point started_;
    std::vector<qint16> heard_;
};

constexpr std::size_t Window = Rate / 100; // 10 ms

bool loud(const std::vector<qint16>& s, std::size_t window)
{
    double sum = 0;
    for (std::size_t i = window * Window; i < (window + 1) * Window; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / Window) > 1000;
}

// The first sound in a recording, in seconds from its start; -1 for none.
double firstSound(const std::vector<qint16>& s)
{
    for (std::size_t w = 0; (w + 1) * Window <= s.size(); ++w) {
        if (loud(s, w))
            return double(w) / 100;
    }
    return -1;
}

// The place in the album that each stretch of sound came from, against how much sound had been
// heard by then: with nothing lost or repeated the two are the same. `offset` is their mean
// difference in seconds over the recordings given, each read as 50 ms stretches of sound.
struct Place {
    double offset = 0;
    int stretches = 0;
    double heard = 0; // seconds of sound up to the end of the last recording
};

Place place(const std::vector<const std::vector<qint16>*>& recordings, double heardBefore)
{
    Place result;
    result.heard = heardBefore;
    double sum = 0;
    for (const auto* s : recordings) {
        const std::size_t windows = s->size() / Window;
        std::vector<bool> isLoud(windows);
        for (std::size_t w = 0; w < windows; ++w)
            isLoud[w] = loud(*s, w);
        for (std::size_t w = 0; w < windows; ++w) {
            if (!isLoud[w])
                continue;
            // Every fifth window begins a stretch, when all five hold sound.
            const auto stretch = isLoud.begin() + long(w);
            if (w % 5 == 0 && w + 5 <= windows && std::count(stretch, stretch + 5, true) == 5) {
                int crossings = 0;
                for (std::size_t i = w * Window + 1; i < (w + 5) * Window; ++i)
                    crossings += ((*s)[i - 1] < 0) != ((*s)[i] < 0);
                const double frequency = crossings / 2.0 / 0.05;
                const double from = (frequency - SweepFrom) / SweepRate;
                sum += from - (result.heard + 0.025);
                ++result.stretches;
            }
            result.heard += 0.01;
        }
    }
    result.offset = result.stretches ? sum / result.stretches : 0;
    return result;
}

// The transport on the real engine, an album of two tracks cut from one sweep.
struct Rig : SleepInhibitorRig {
    explicit Rig(std::chrono::milliseconds grace)
        : factory(EnginePlayerFactory::Output::Pulse, EnginePlayerFactory::Pace::RealTime,
                  GainMode::Album, grace)
    {
    }
    bool setUp()
    {
        const QString first = dir.filePath(QStringLiteral("1.wav"));
        const QString second = dir.filePath(QStringLiteral("2.wav"));
        const int join = int(JoinSeconds * Rate);
        if (!writeSweep(first, 0, join) || !writeSweep(second, join, int(AlbumSeconds * Rate)))
            return false;
        bank.addObject(makeTrackRecord(first, {}, {}, {}));
        bank.addObject(makeTrackRecord(second, {}, {}, {}));
        bank.setSelectionIndex(0);
        return daemon.isUp() && publishPortal();
    }
    int locksHeld() const { return portal.log.takes - portal.log.releases; }

    QTemporaryDir dir;
    AlbumList bank;
    FakeOverlay overlay;
    FakeSheets sheets;
    FakeLocalizer text;
    EnginePlayerFactory factory;
    Transport transport{bank, factory, overlay, inhibitor, sheets, text};
    int user = 0;
};

enum class Outage { ServerRestart, SinkUnplugged, StreamKilled };

struct Case {
    const char* name;
    Outage outage;
    double at;      // seconds of sound before it happens
    double away;    // seconds the server stays away (restarts)
    double graceMs; // the output's grace period
    bool next;      // the user asks for the next track while the server is away
};

// clang-format off
const Case cases[] = {
    {.name = "ServerRestartsAtOnce", .outage = Outage::ServerRestart, .at = 1.2, .away = 0.0,
     .graceMs = 30000, .next = false},
    {.name = "ServerAwayForTwoSeconds", .outage = Outage::ServerRestart, .at = 1.2, .away = 2.0,
     .graceMs = 30000, .next = false},
    {.name = "ServerRestartsInATracksLastMoments", .outage = Outage::ServerRestart,
     .at = JoinSeconds - 0.15, .away = 0.5, .graceMs = 30000, .next = false},
    {.name = "NextWhileTheServerIsAway", .outage = Outage::ServerRestart, .at = 1.2, .away = 1.0,
     .graceMs = 30000, .next = true},
    {.name = "ServerAwayLongerThanTheGracePeriod", .outage = Outage::ServerRestart, .at = 1.2,
     .away = 3.5, .graceMs = 1500, .next = false},
    {.name = "SinkUnplugged", .outage = Outage::SinkUnplugged, .at = 1.2, .away = 0,
     .graceMs = 30000, .next = false},
    {.name = "StreamKilledByTheServer", .outage = Outage::StreamKilled, .at = 1.2, .away = 0,
     .graceMs = 30000, .next = false},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class Reconnect : public ::testing::TestWithParam<Case> {};

// Runs the event loop until `length` seconds have passed since `since`.
void waitUntil(Clock::time_point since, double length)
{
    while (seconds(Clock::now() - since) < length)
        QTest::qWait(10);
}

TEST_P(Reconnect, KeepsThePlaceAndComesBackByItself)
{
    const Case& c = GetParam();
    const bool longOutage = c.away * 1000 > c.graceMs;
    OwnServer server;
    ASSERT_TRUE(server.start());
    QString usb;
    if (c.outage == Outage::SinkUnplugged) {
        // The device the music plays on, made the default before the player starts.
        ASSERT_TRUE(server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                  QStringLiteral("sink_name=usb"), QStringLiteral("rate=48000")},
                                 &usb));
        ASSERT_TRUE(server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("usb")}));
    }
    Rig rig{std::chrono::milliseconds(qint64(c.graceMs))};
    ASSERT_TRUE(rig.setUp());
    Ears before;
    ASSERT_TRUE(before.start(server, c.outage == Outage::SinkUnplugged
                                         ? QStringLiteral("usb.monitor")
                                         : QStringLiteral("ci.monitor")));
    Ears after; // on the sink that plays after the outage, when the first one went
    if (c.outage == Outage::SinkUnplugged) {
        ASSERT_TRUE(after.start(server, QStringLiteral("ci.monitor")));
    }

    rig.transport.whip(&rig.user);
    ASSERT_EQ(rig.transport.state(), State::Playing);
    const AudioPlayer* player = rig.transport.sharedPlayer();
    TRY_COMPARE(rig.locksHeld(), 1);
    // About `at` seconds into the album.
    const auto* engine = dynamic_cast<const EnginePlayer*>(player);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->firstSampleHandedOver().has_value(); }));
    waitUntil(*engine->firstSampleHandedOver(), c.at);
    ASSERT_EQ(rig.transport.sharedPlayer(), player) << "still on the first track";

    Clock::time_point back;
    switch (c.outage) {
    case Outage::ServerRestart: {
        ASSERT_TRUE(server.stop());
        const Clock::time_point gone = Clock::now();
        waitUntil(gone, c.away);
        if (!longOutage) {
            EXPECT_EQ(rig.transport.state(), State::Playing) << "nothing to see while away";
            EXPECT_EQ(rig.sheets.begun, 0);
            EXPECT_EQ(rig.locksHeld(), 1);
            // The track kept is the one heard last: a join counts once it was heard.
            const std::vector<qint16> sofar = before.stop(); // the server took them along
            const double heard = place({&sofar}, 0).heard;
            if (std::abs(heard - JoinSeconds) > 0.05) {
                EXPECT_EQ(rig.bank.selectionIndex(), Index(heard < JoinSeconds ? 0 : 1))
                    << heard << " s heard";
            }
        }
        if (c.next) {
            // The next track waits for the server as the one before did.
            rig.transport.skip(&rig.user);
            EXPECT_EQ(rig.transport.state(), State::Playing);
            EXPECT_EQ(rig.bank.selectionIndex(), Index(1));
            EXPECT_EQ(rig.sheets.begun, 0);
            player = rig.transport.sharedPlayer();
        }
        ASSERT_TRUE(server.startHidden());
        ASSERT_TRUE(after.start(server, QStringLiteral("ci.monitor")));
        ASSERT_TRUE(server.open());
        back = Clock::now();
        break;
    }
    case Outage::SinkUnplugged:
        back = Clock::now();
        ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), usb}));
        break;
    case Outage::StreamKilled: {
        QString streams;
        ASSERT_TRUE(server.pactl(
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")},
            &streams));
        ASSERT_EQ(streams.count(u'\n'), 0)
            << "the player's stream alone: " << streams.toStdString();
        back = Clock::now();
        ASSERT_TRUE(
            server.pacmd({QStringLiteral("kill-sink-input"), streams.section(u'\t', 0, 0)}));
        break;
    }
    }

    if (longOutage) {
        // Paused at the place, the lock let go, one alert; nothing plays when the server is back.
        EXPECT_EQ(rig.transport.state(), State::Paused);
        EXPECT_EQ(rig.transport.sharedPlayer(), player);
        EXPECT_EQ(rig.bank.selectionIndex(), Index(0));
        EXPECT_EQ(rig.sheets.begun, 1);
        ASSERT_NE(rig.sheets.alert(), nullptr);
        EXPECT_EQ(rig.sheets.alert()->messageText, QStringLiteral("No Sound Output"));
        EXPECT_EQ(rig.locksHeld(), 0);
        QTest::qWait(1000); // an absence: a second with the server back, and still paused
        EXPECT_EQ(rig.transport.state(), State::Paused);
        rig.sheets.finish(AlertFirstButtonReturn);
        back = Clock::now();
        rig.transport.whip(&rig.user); // Space, once the server is there
        EXPECT_EQ(rig.transport.state(), State::Playing);
        EXPECT_EQ(rig.transport.sharedPlayer(), player) << "the kept player, not a new one";
    }
    waitUntil(back, 2.0);
    EXPECT_EQ(rig.transport.state(), State::Playing);
    EXPECT_EQ(rig.sheets.begun, longOutage ? 1 : 0);
    EXPECT_EQ(rig.locksHeld(), 1);
    EXPECT_EQ(rig.portal.log.takes, longOutage ? 2 : 1) << "one lock throughout";
    rig.transport.dead();

    // What was heard: the sweep from its start, each part once, before and after the outage.
    std::vector<qint16> first = before.stop();
    std::vector<qint16> second = after.stop();
    Clock::time_point secondFrom = after.started();
    if (c.outage != Outage::ServerRestart) {
        // The first ears stayed (the server moves a recording off a sink that goes): what they
        // heard after the outage began is not part of the first half.
        const auto cut = std::min(
            first.size(), std::size_t(seconds(back - before.started()) * Rate) / Window * Window);
        if (c.outage == Outage::StreamKilled) {
            second.assign(first.begin() + long(cut), first.end());
            secondFrom = before.started() + std::chrono::microseconds(cut * 1000000 / Rate);
        }
        first.resize(cut);
    }
    const Place was = place({&first}, 0);
    const Place then = place({&second}, was.heard);
    ASSERT_GT(was.stretches, 10);
    ASSERT_GT(then.stretches, 10) << "heard again after the outage";
    EXPECT_NEAR(was.offset, 0, 0.05) << "the album from its start";
    // The place where the listener stopped hearing, or the next track's start.
    const double skipped = c.next ? JoinSeconds - was.heard : 0;
    EXPECT_NEAR(then.offset - was.offset, skipped, 0.1)
        << (then.offset > was.offset + skipped ? "lost" : "played twice") << " across the outage";
    const double comeback = seconds(secondFrom - back) + firstSound(second);
    EXPECT_LT(comeback, 2.0) << "heard again within 2 s";
    if (longOutage) {
        EXPECT_GT(comeback, 0.0) << "nothing played before Space";
    }
    std::printf("[ figures ] %s: lost %+.3f s, heard again after %.3f s\n", c.name,
                then.offset - was.offset - skipped, comeback);
}

INSTANTIATE_TEST_SUITE_P(Playback, Reconnect, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
