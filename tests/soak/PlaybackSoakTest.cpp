// An album of several hundred short tracks of every format plays to its end by itself through
// the capture output, faster than real time, with the real transport and the real sleep
// inhibitor talking to a fake portal on a bus of the test's own.
#include "app/AllocatorArenas.h"
#include "audio/EnginePlayerFactory.h"
#include "core/AlbumList.h"
#include "linux/DBusSleepInhibitor.h"
#include "playback/Transport.h"
#include "support/AudioFixtures.h"
#include "support/FakeDesktop.h"
#include "support/PlaybackFakes.h"
#include "support/Sanitizers.h"
#include "support/SleepInhibitorRig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

namespace {
using Output = EnginePlayerFactory::Output;
using Pace = EnginePlayerFactory::Pace;
using State = Transport::State;

constexpr int Rate = 44100;
constexpr int Tracks = 400;

// Resident memory, with what the allocator keeps but does not use given back first.
std::int64_t residentBytes()
{
    ::malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

struct Source {
    const char* name;
    int frames; // whole frames of audio encoded in it
};

// The same rate and layout for every file, so the count does not depend on conversions.
const Source sources[] = {
    {"a.mp3", 4410}, {"b.m4a", 6615}, {"c.wav", 3307}, {"d.aiff", 5000}, {"e.mp3", 2205},
};
} // namespace

TEST(PlaybackSoak, SeveralHundredTracksOfMixedFormatsPlayToTheEndOfTheAlbum)
{
    limitAllocatorArenas(); // as the player does
    QTemporaryDir dir;
    QStringList paths;
    for (const Source& source : sources) {
        ToneSpec tone;
        tone.sampleRate = Rate;
        tone.seconds = double(source.frames) / Rate;
        const QString path = dir.filePath(QString::fromLatin1(source.name));
        QString error;
        ASSERT_TRUE(makeTone(path, tone, &error)) << error.toStdString();
        paths << path;
    }

    AlbumList bank;
    std::int64_t expectedFrames = 0;
    TrackRecords records;
    for (int i = 0; i < Tracks; ++i) {
        // A mixed order, so that every change of format is met many times.
        const int k = (i * 3 + i / 5) % int(std::size(sources));
        records << makeTrackRecord(paths[k], {}, {}, {});
        expectedFrames += sources[k].frames;
    }
    bank.addObjects(records);
    bank.setSelectionIndex(0);

    SleepInhibitorRig sleep;
    ASSERT_TRUE(sleep.daemon.isUp()) << "needs dbus-daemon";
    ASSERT_TRUE(sleep.publishPortal());

    EnginePlayerFactory factory(Output::Capture, Pace::AsFastAsPossible);
    const auto capture = factory.capture();
    capture->setKeepsPcm(false); // only the count: the log must not grow with the album
    FakeOverlay overlay;
    FakeSheets sheets;
    FakeLocalizer text;
    Transport transport(bank, factory, overlay, sleep.inhibitor, sheets, text);

    // Resident memory once a track of every source has played (the mixed order plays each in
    // the first five), so that both decoder libraries have made their tables and first buffers.
    std::int64_t afterWarmUp = -1;
    const Index warmedUp = Index(std::size(sources));
    int steps = 0;
    QObject::connect(bank.selectionModel(), &QItemSelectionModel::selectionChanged, [&] {
        if (transport.state() == State::Stopped)
            return;
        ++steps;
        if (afterWarmUp < 0 && bank.selectionIndex() == warmedUp)
            afterWarmUp = residentBytes();
    });

    QElapsedTimer clock;
    clock.start();
    int user = 0;
    transport.whip(&user);
    ASSERT_EQ(transport.state(), State::Playing);
    EXPECT_TRUE(overlay.visible);

    ASSERT_TRUE(QTest::qWaitFor([&] { return transport.state() == State::Stopped; }, 120000))
        << "stuck on track " << bank.selectionIndex() << " after " << steps << " steps";
    const std::int64_t afterAlbum = residentBytes();
    const qint64 elapsed = clock.elapsed();

    EXPECT_EQ(steps, Tracks - 1) << "every track led to the next by itself";
    EXPECT_EQ(bank.selectionIndex(), Index(0)) << "the first record is selected again";
    EXPECT_EQ(transport.sharedPlayer(), nullptr);
    EXPECT_EQ(capture->frames(), expectedFrames) << "every sample of every track, once";
    EXPECT_EQ(sheets.begun, 0) << "no track failed to start";
    // Far faster than the album's own length, which a real-time pace would take.
    EXPECT_LT(elapsed, expectedFrames * 1000 / Rate);

    EXPECT_TRUE(QTest::qWaitFor([&] { return sleep.portal.log.releases > 0; }, 5000));
    EXPECT_EQ(sleep.portal.log.releases, 1) << "the lock is released at the end";
    EXPECT_EQ(sleep.portal.log.takes, 1) << "the steps to the next track keep the one lock";
    EXPECT_EQ(sleep.portal.log.reason, QStringLiteral("Playing Music"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay.visible; }, 3000))
        << "the feedback overlay is hidden";
    EXPECT_EQ(overlay.shown, QStringList{QStringLiteral("play")})
        << "the automatic steps show no feedback";

    ASSERT_GT(afterWarmUp, 0);
    const double growthMb = double(afterAlbum - afterWarmUp) / (1024.0 * 1024.0);
    std::printf("album of %d tracks in %lld ms; resident memory after the first %d tracks %.1f MB, "
                "after the album %.1f MB (%+.2f MB)\n",
                Tracks, static_cast<long long>(elapsed), int(warmedUp),
                double(afterWarmUp) / 1048576.0, double(afterAlbum) / 1048576.0, growthMb);
#ifdef PLATTERLY_ASAN
    // The sanitizer's quarantine keeps freed memory resident on purpose.
    (void)growthMb;
#else
    EXPECT_LT(growthMb, 2.0);
#endif
}
