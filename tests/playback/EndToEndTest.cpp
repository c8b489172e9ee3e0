// The transport with the real audio engine, the real sound server (a null sink) and the real
// sleep inhibitor talking to a fake portal on a bus of the test's own.
#include "audio/EnginePlayerFactory.h"
#include "core/AlbumList.h"
#include "linux/DBusSleepInhibitor.h"
#include "playback/Transport.h"
#include "support/AudioFixtures.h"
#include "support/FakeDesktop.h"
#include "support/NullSink.h"
#include "support/SleepInhibitorRig.h"
#include "support/Wait.h"
#include "window/FeedView.h"
#include "window/TuneView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {
using State = Transport::State;

constexpr double TrackSeconds = 0.8;

// Records a sink's monitor, to hear what the server played.
class SinkRecorder {
public:
    bool start(const QString& monitor)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            return false;
        process_.start(QStringLiteral("parec"),
                       {QStringLiteral("-d"), monitor, QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                        QStringLiteral("--raw")});
        return process_.waitForStarted(5000);
    }
    // Root mean square of everything recorded so far, in full-scale units.
    double rms()
    {
        pcm_ += process_.readAllStandardOutput();
        const auto* samples = reinterpret_cast<const qint16*>(pcm_.constData());
        const qsizetype count = pcm_.size() / 2;
        double sum = 0;
        for (qsizetype i = 0; i < count; ++i)
            sum += double(samples[i]) * samples[i];
        return count ? std::sqrt(sum / count) / 32768.0 : 0.0;
    }
    ~SinkRecorder()
    {
        process_.kill();
        process_.waitForFinished(2000);
    }

private:
    QProcess process_;
    QByteArray pcm_;
};

struct Player : SleepInhibitorRig {
    QTemporaryDir dir;
    AlbumList bank;
    EventBus bus;
    NullSink sink; // before the factory, whose connection takes the default sink
    EnginePlayerFactory factory{EnginePlayerFactory::Output::Pulse};
    FakeSheets sheets;
    FakeLocalizer text;
    TuneView view{bank, bus};
    // Last: goes before what it uses and the view that shows its images.
    Transport transport_{bank, factory, view.feed(), inhibitor, sheets, text};

    bool setUp()
    {
        const char* names[] = {"1 first.mp3", "2 second.wav", "3 third.m4a"};
        double frequency = 440;
        for (const char* name : names) {
            const QString path = dir.filePath(QString::fromUtf8(name));
            ToneSpec tone;
            tone.seconds = TrackSeconds;
            tone.frequency = frequency;
            frequency *= 1.5;
            QString error;
            if (!makeTone(path, tone, &error)) {
                ADD_FAILURE() << error.toStdString();
                return false;
            }
            bank.addObject(makeTrackRecord(path, {}, {}, {}));
        }
        if (!publishPortal())
            return false;
        view.setTransport(transport_);
        view.awakeFromNib();
        view.resize(320, 320);
        view.show();
        view.activateWindow();
        return QTest::qWaitForWindowActive(&view);
    }
    Transport& transport() { return transport_; }
    bool showing(const char* image)
    {
        return view.feed().isVisible() && view.feed().imageName() == QLatin1String(image);
    }
    // One lock exactly while a track plays, none otherwise.
    bool lockFollowsPlayback()
    {
        const int held = portal.log.takes - portal.log.releases;
        return held == (transport().state() == State::Playing ? 1 : 0);
    }
};
} // namespace

TEST(PlaybackEndToEnd, AnAlbumPlaysThroughTheSoundServerWithFeedbackAndOneSleepLock)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test sound server (PULSE_SERVER)";
    Player p;
    ASSERT_TRUE(p.daemon.isUp()) << "needs dbus-daemon";
    ASSERT_TRUE(p.setUp());
    SinkRecorder recorder;
    const bool recording = p.sink.isLoaded() && recorder.start(p.sink.monitor());
    EXPECT_TRUE(recording) << "a sink of the test's own, recorded with parec";

    // From the selected track to the album's end, started by the Space key.
    p.bank.setSelectionIndex(1);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&p.view, Qt::Key_Space);
    EXPECT_EQ(p.transport().state(), State::Playing);
    EXPECT_TRUE(p.showing("play"));
    TRY_COMPARE(p.portal.log.takes, 1);
    EXPECT_EQ(p.portal.log.reason, QStringLiteral("Playing Music"));
    TRY_VERIFY_WITH_TIMEOUT(!p.view.feed().isVisible(), 3000);
    TRY_COMPARE_WITH_TIMEOUT(p.bank.selectionIndex(), Index(2), 10000);
    EXPECT_EQ(p.transport().state(), State::Playing);
    EXPECT_EQ(p.transport().sharedPlayer()->path(), p.bank.arrangedObjects()[2][TrackKey::Path]);
    EXPECT_TRUE(p.lockFollowsPlayback());
    EXPECT_EQ(p.portal.log.takes, 1) << "the step to the next track keeps the one lock";
    TRY_COMPARE_WITH_TIMEOUT(p.transport().state(), State::Stopped, 10000);
    EXPECT_GE(clock.elapsed(), qint64(2 * TrackSeconds * 1000 * 0.9)) << "played in real time";
    EXPECT_EQ(p.bank.selectionIndex(), Index(0));
    TRY_COMPARE(p.portal.log.releases, 1);
    EXPECT_EQ(p.sheets.begun, 0);
    if (recording) {
        EXPECT_GT(recorder.rms(), 0.02) << "the tones reached the sink";
    }

    // Pause, resume, next and previous with their keys, each confirmed by its image.
    QTest::keyClick(&p.view, Qt::Key_Space);
    EXPECT_EQ(p.transport().state(), State::Playing);
    const AudioPlayer* first = p.transport().sharedPlayer();
    // A fifth of the track heard, so that a restart would show in the place.
    TRY_VERIFY_WITH_TIMEOUT(p.transport().position() >= 200000, 5000);
    QTest::keyClick(&p.view, Qt::Key_Space);
    EXPECT_EQ(p.transport().state(), State::Paused);
    EXPECT_TRUE(p.showing("pose"));
    TRY_VERIFY(p.lockFollowsPlayback());
    QTest::qWait(300); // paused for longer than the rest of the track
    QTest::keyClick(&p.view, Qt::Key_Space);
    EXPECT_EQ(p.transport().state(), State::Playing);
    EXPECT_EQ(p.transport().sharedPlayer(), first) << "resumed, not restarted";
    EXPECT_TRUE(p.showing("play"));
    TRY_VERIFY(p.lockFollowsPlayback());

    QTest::keyClick(&p.view, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(p.bank.selectionIndex(), Index(1));
    EXPECT_EQ(p.transport().state(), State::Playing);
    EXPECT_TRUE(p.showing("fore"));
    QTest::keyClick(&p.view, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(p.bank.selectionIndex(), Index(0));
    EXPECT_EQ(p.transport().state(), State::Playing);
    EXPECT_TRUE(p.showing("rewd"));
    ASSERT_TRUE(p.settle()); // a lock taken too many would be in by now
    EXPECT_TRUE(p.lockFollowsPlayback());
    EXPECT_EQ(p.portal.log.takes, 3) << "play, resume; next and previous keep the lock";

    // The track that previous started plays to its end, and the next one follows.
    TRY_COMPARE_WITH_TIMEOUT(p.bank.selectionIndex(), Index(1), 10000);
    EXPECT_EQ(p.transport().state(), State::Playing);
    p.view.dead();
    EXPECT_EQ(p.transport().state(), State::Stopped);
    TRY_VERIFY(p.lockFollowsPlayback());
    EXPECT_EQ(p.sheets.begun, 0);
}
