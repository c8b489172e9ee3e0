/*
 * Checks what a listener sees of the playing track: the title text built from a track record, and
 * the play mark on a row of the album list. The title tests compare text and count change signals,
 * which are delivered through posted events. The mark test drives the transport and reads the mark
 * straight back from the list. In it the mark and the selection part ways, since the mark stays
 * with the player's track.
 */
#include "playback/NowPlaying.h"

#include "core/AlbumList.h"
#include "playback/Transport.h"
#include "support/FakeDesktop.h"
#include "support/TransportRig.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {
using Mark = AlbumList::PlayMark;

TEST(NowPlaying, TitleOfATrack)
{
    // The path stands in for an absent title, without folder or last suffix: "/m/x.y.wav" gives
    // "x.y". The dash appears only between two texts, so an artist alone stands bare.
    const struct {
        const char* name;
        TrackRecord record;
        const char* title;
    } cases[] = {
        {"title and artist",
         makeTrackRecord(QStringLiteral("/m/01 a.mp3"), QStringLiteral("Blue"),
                         QStringLiteral("Ann"), {}),
         "Blue — Ann"},
        {"no artist: the title alone",
         makeTrackRecord(QStringLiteral("/m/a.mp3"), QStringLiteral("Blue"), {}, {}), "Blue"},
        {"no title: the file's name",
         makeTrackRecord(QStringLiteral("/m/01 Blue.flac"), {}, QStringLiteral("Ann"), {}),
         "01 Blue — Ann"},
        {"neither", makeTrackRecord(QStringLiteral("/m/x.y.wav"), {}, {}, {}), "x.y"},
        {"a record from a document with keys missing",
         TrackRecord{{TrackKey::Path, QStringLiteral("/m/Song.mp3")}}, "Song"},
        {"no path and no title", TrackRecord{{TrackKey::Artist, QStringLiteral("Ann")}}, "Ann"},
        {"text as written", makeTrackRecord({}, QStringLiteral("日本 ☃"), QStringLiteral("—"), {}),
         "日本 ☃ — —"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NowPlaying::titleOf(c.record), QString::fromUtf8(c.title)) << c.name;
}

struct Rig : TransportRig {
    Rig()
    {
        for (const char* name : {"a", "b", "c"})
            bank.addObject(makeTrackRecord(QStringLiteral("/music/%1.mp3").arg(QLatin1String(name)),
                                           QString::fromLatin1(name).toUpper(),
                                           QStringLiteral("Ann"), {}));
    }
    // Built before the constructor's body runs, so it sees the three tracks arrive in an album
    // that was empty.
    NowPlaying now{bank, transport};
};

TEST(NowPlaying, TitleFollowsTheSelectionOnceAChange)
{
    Rig rig;
    // Delivers what filling the album posted, so that the spy attached next does not count it.
    QCoreApplication::sendPostedEvents();
    QSignalSpy titles(&rig.now, &NowPlaying::titleChanged);
    EXPECT_EQ(rig.now.title(), QStringLiteral("A — Ann"));
    // Five steps but four signals: adding D at the end leaves A selected, so that step must be
    // silent.
    const std::function<void()> steps[] = {
        [&] { rig.bank.setSelectionIndex(2); },
        [&] { rig.transport.skip(&rig.user); }, // past the last: stops, the first selected
        [&] {
            rig.bank.addObject(
                makeTrackRecord(QStringLiteral("/music/d.mp3"), QStringLiteral("D"), {}, {}));
        },
        [&] { rig.bank.removeObjectsAtArrangedObjectIndexes({0}); },
        [&] { rig.bank.removeObjects(rig.bank.arrangedObjects()); },
    };
    for (const auto& step : steps) {
        step();
        // Delivered after each step, so that two steps cannot merge into one signal.
        QCoreApplication::sendPostedEvents();
    }
    ASSERT_EQ(titles.count(), 4);
    EXPECT_EQ(titles[0][0].toString(), QStringLiteral("C — Ann"));
    EXPECT_EQ(titles[1][0].toString(), QStringLiteral("A — Ann"));
    EXPECT_EQ(titles[2][0].toString(), QStringLiteral("B — Ann")) << "the next took its place";
    EXPECT_EQ(titles[3][0].toString(), QString()) << "an empty album";
}

TEST(NowPlaying, MarkIsOnTheRowThePlayerHolds)
{
    Rig rig;
    auto mark = [&] { return std::pair(rig.bank.playMarkRow(), rig.bank.playMark()); };
    EXPECT_EQ(mark(), std::pair(NoIndex, Mark::None));
    rig.transport.whip(&rig.user);
    EXPECT_EQ(mark(), std::pair(Index(0), Mark::Playing));
    rig.bank.setSelectionIndex(2); // a click on another row while it plays
    EXPECT_EQ(mark(), std::pair(Index(0), Mark::Playing));
    rig.transport.whip(&rig.user);
    EXPECT_EQ(mark(), std::pair(Index(0), Mark::Paused));
    rig.bank.insertObject(makeTrackRecord(QStringLiteral("/music/z.mp3"), {}, {}, {}), 0);
    EXPECT_EQ(mark(), std::pair(Index(1), Mark::Paused)) << "rows above come in";
    rig.transport.whip(&rig.user); // paused on another track: the selected one starts
    EXPECT_EQ(mark(), std::pair(Index(3), Mark::Playing));
    // The track that ends is on row 3, but the selection is on row 1, so row 2 plays next.
    rig.bank.setSelectionIndex(1);
    rig.factory.last->finish(true); // its end: the track after the selection
    EXPECT_EQ(mark(), std::pair(Index(2), Mark::Playing));
    rig.transport.dead();
    EXPECT_EQ(mark(), std::pair(NoIndex, Mark::None));
}
} // namespace
