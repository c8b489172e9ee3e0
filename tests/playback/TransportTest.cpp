#include "playback/Transport.h"

#include "core/AlbumList.h"
#include "support/FakeDesktop.h"
#include "support/TransportRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {
using State = Transport::State;

QString trackPath(const QString& name)
{
    return QStringLiteral("/music/%1.mp3").arg(name);
}

struct Rig : TransportRig {
    explicit Rig(int tracks = 3)
    {
        for (int i = 0; i < tracks; ++i) {
            const QString name(QChar(u'a' + i));
            bank.addObject(makeTrackRecord(trackPath(name), name, {}, {}));
        }
    }
};

enum class Act {
    Whip,
    Skip,
    Past,
    Dead,
    End,
    EndFailed,
    OutputLost,
    Click1,
    Click2,
    Click3,
    EmptyAlbum
};

struct Case {
    const char* name;
    int tracks;
    State start;                      // reached by playing track `at` (and pausing it)
    int at;                           // the track played, or the selection while stopped
    int select;                       // the selection when the command comes
    std::vector<const char*> missing; // track names whose files no longer open
    Act act;
    bool user;
    // Expected
    State state;
    int selection;       // -1: none
    const char* playing; // the player's track name, empty for none
    int creates;         // players the command asked for
    std::vector<const char*> images;
    int alerts;
};

// Sleep prevention is not listed: it must be held exactly while the transport plays.
// clang-format off
const Case cases[] = {
    {"empty album: play/pause does nothing", 0, State::Stopped, 0, 0, {}, Act::Whip, true,
     State::Stopped, -1, "", 0, {}, 0},
    {"empty album: next does nothing", 0, State::Stopped, 0, 0, {}, Act::Skip, true,
     State::Stopped, -1, "", 0, {}, 0},
    {"empty album: previous does nothing", 0, State::Stopped, 0, 0, {}, Act::Past, true,
     State::Stopped, -1, "", 0, {}, 0},
    {"stopped: play starts the selection", 3, State::Stopped, 1, 1, {}, Act::Whip, true,
     State::Playing, 1, "b", 1, {"play"}, 0},
    {"stopped: play without sender shows nothing", 3, State::Stopped, 1, 1, {}, Act::Whip, false,
     State::Playing, 1, "b", 1, {}, 0},
    {"stopped: missing file alerts", 3, State::Stopped, 1, 1, {"b"}, Act::Whip, true,
     State::Stopped, 1, "", 1, {}, 1},
    {"playing: play/pause pauses", 3, State::Playing, 0, 0, {}, Act::Whip, true, State::Paused, 0,
     "a", 0, {"pose"}, 0},
    {"playing another selection: play/pause pauses, starts nothing", 3, State::Playing, 0, 2, {},
     Act::Whip, true, State::Paused, 2, "a", 0, {"pose"}, 0},
    {"paused on the selection: resumes the same player", 3, State::Paused, 1, 1, {}, Act::Whip,
     true, State::Playing, 1, "b", 0, {"play"}, 0},
    {"paused on another track: the selection starts", 3, State::Paused, 0, 2, {}, Act::Whip, true,
     State::Playing, 2, "c", 1, {"play"}, 0},
    {"paused, selected track missing: alert, the paused one is gone", 3, State::Paused, 0, 2,
     {"c"}, Act::Whip, true, State::Stopped, 2, "", 1, {}, 1},
    {"playing: next", 3, State::Playing, 0, 0, {}, Act::Skip, true, State::Playing, 1, "b", 1,
     {"fore"}, 0},
    {"paused: next starts playing", 3, State::Paused, 0, 0, {}, Act::Skip, true, State::Playing, 1,
     "b", 1, {"fore"}, 0},
    {"stopped: next starts playing", 3, State::Stopped, 0, 0, {}, Act::Skip, true,
     State::Playing, 1, "b", 1, {"fore"}, 0},
    {"next follows the selection, not the playing track", 3, State::Playing, 0, 1, {}, Act::Skip,
     false, State::Playing, 2, "c", 1, {}, 0},
    {"next on the last track stops without feedback", 3, State::Playing, 2, 2, {}, Act::Skip, true,
     State::Stopped, 0, "", 0, {}, 0},
    {"next onto a missing file alerts and stops", 3, State::Playing, 0, 0, {"b"}, Act::Skip, true,
     State::Stopped, 1, "", 1, {"fore"}, 1},
    {"previous on the first track does nothing", 3, State::Playing, 0, 0, {}, Act::Past, true,
     State::Playing, 0, "a", 0, {}, 0},
    {"playing: previous", 3, State::Playing, 1, 1, {}, Act::Past, true, State::Playing, 0, "a", 1,
     {"rewd"}, 0},
    {"paused: previous starts playing", 3, State::Paused, 2, 2, {}, Act::Past, true,
     State::Playing, 1, "b", 1, {"rewd"}, 0},
    {"previous onto a missing file alerts and stops", 3, State::Playing, 1, 1, {"a"}, Act::Past,
     true, State::Stopped, 0, "", 1, {"rewd"}, 1},
    {"end of a track plays the next", 3, State::Playing, 0, 0, {}, Act::End, false,
     State::Playing, 1, "b", 1, {}, 0},
    {"a track the player gave up on also leads to the next", 3, State::Playing, 0, 0, {},
     Act::EndFailed, false, State::Playing, 1, "b", 1, {}, 0},
    {"the output lost while playing pauses the track where it was, with the alert", 3,
     State::Playing, 1, 1, {}, Act::OutputLost, false, State::Paused, 1, "b", 0, {}, 1},
    {"the output lost while another row is selected pauses the playing track", 3, State::Playing,
     0, 2, {}, Act::OutputLost, false, State::Paused, 2, "a", 0, {}, 1},
    {"end of the last track stops on the first", 3, State::Playing, 2, 2, {}, Act::End, false,
     State::Stopped, 0, "", 0, {}, 0},
    {"stop while playing", 3, State::Playing, 1, 2, {}, Act::Dead, false, State::Stopped, 0, "", 0,
     {}, 0},
    {"stop while paused", 3, State::Paused, 1, 1, {}, Act::Dead, false, State::Stopped, 0, "", 0,
     {}, 0},
    {"stop while stopped releases nothing", 3, State::Stopped, 2, 2, {}, Act::Dead, false,
     State::Stopped, 0, "", 0, {}, 0},
    {"single click does nothing", 3, State::Stopped, 0, 0, {}, Act::Click1, true, State::Stopped,
     0, "", 0, {}, 0},
    {"double click plays with feedback", 3, State::Stopped, 0, 0, {}, Act::Click2, true,
     State::Playing, 0, "a", 1, {"play"}, 0},
    {"triple click plays and pauses", 3, State::Stopped, 0, 0, {}, Act::Click3, true,
     State::Paused, 0, "a", 1, {"play", "pose"}, 0},
    {"emptying the album stops playback", 3, State::Playing, 1, 1, {}, Act::EmptyAlbum, false,
     State::Stopped, -1, "", 0, {}, 0},
    {"emptying the album while paused lets the player go", 3, State::Paused, 1, 1, {},
     Act::EmptyAlbum, false, State::Stopped, -1, "", 0, {}, 0},
};
// clang-format on

void apply(Rig& rig, Act act, bool user)
{
    const void* sender = user ? &rig.user : nullptr;
    Transport& t = rig.transport;
    switch (act) {
    case Act::Whip:
        t.whip(sender);
        break;
    case Act::Skip:
        t.skip(sender);
        break;
    case Act::Past:
        t.past(sender);
        break;
    case Act::Dead:
        t.dead();
        break;
    case Act::End:
        rig.factory.last->finish(true);
        break;
    case Act::EndFailed:
        rig.factory.last->finish(false);
        break;
    case Act::OutputLost:
        rig.factory.last->loseOutput();
        break;
    case Act::Click1:
        t.mouseUp(1);
        break;
    case Act::Click2:
        t.mouseUp(1);
        t.mouseUp(2);
        break;
    case Act::Click3:
        t.mouseUp(1);
        t.mouseUp(2);
        t.mouseUp(3);
        break;
    case Act::EmptyAlbum:
        rig.bank.removeObjects(rig.bank.arrangedObjects());
        break;
    }
}
} // namespace

TEST(Transport, FollowsTheStateTable)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.tracks);
        if (c.tracks > 0)
            rig.bank.setSelectionIndex(Index(c.at));
        if (c.start != State::Stopped)
            rig.transport.whip(nullptr);
        if (c.start == State::Paused)
            rig.transport.whip(nullptr);
        ASSERT_EQ(rig.transport.state(), c.start);
        if (c.tracks > 0)
            rig.bank.setSelectionIndex(Index(c.select));
        for (const char* name : c.missing)
            rig.factory.missing.insert(trackPath(QLatin1String(name)));
        rig.feed.shown.clear();
        const qsizetype createdBefore = rig.factory.created.size();
        const int releasesBefore = rig.inhibitor.uninhibits;

        apply(rig, c.act, c.user);
        QCoreApplication::processEvents(); // lets a player that reported its end go

        EXPECT_EQ(rig.transport.state(), c.state);
        EXPECT_EQ(rig.bank.selectionIndex(), c.selection < 0 ? NoIndex : Index(c.selection));
        const AudioPlayer* player = rig.transport.sharedPlayer();
        EXPECT_EQ(player ? player->path() : QString(),
                  *c.playing ? trackPath(QLatin1String(c.playing)) : QString());
        EXPECT_EQ(rig.factory.created.size() - createdBefore, c.creates);
        QStringList images;
        for (const char* image : c.images)
            images << QLatin1String(image);
        EXPECT_EQ(rig.feed.shown, images);
        EXPECT_EQ(rig.desktop.sheets.begun, c.alerts);
        // Sleep prevention: held exactly while playing, one lock at a time, released only
        // when it was held.
        EXPECT_EQ(rig.inhibitor.held, c.state == State::Playing);
        EXPECT_EQ(rig.transport.isSleepPrevented(), c.state == State::Playing);
        EXPECT_EQ(rig.inhibitor.outOfTurn, 0);
        if (c.act == Act::Dead && c.start != State::Playing) {
            EXPECT_EQ(rig.inhibitor.uninhibits, releasesBefore) << "nothing to release";
        }
        // Only the current player is alive; discarded ones are gone.
        EXPECT_EQ(rig.factory.alive.size(), player ? 1 : 0);
    }
}

TEST(Transport, PlayingThroughTheAlbumKeepsOneLockAndEndsOnTheFirstTrack)
{
    Rig rig;
    rig.transport.whip(&rig.user);
    QStringList played;
    while (rig.factory.last && rig.transport.state() == State::Playing) {
        played << rig.factory.last->path();
        rig.factory.last->finish(true);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(played, QStringList({trackPath(QStringLiteral("a")), trackPath(QStringLiteral("b")),
                                   trackPath(QStringLiteral("c"))}));
    EXPECT_EQ(rig.transport.state(), State::Stopped);
    EXPECT_EQ(rig.bank.selectionIndex(), 0u);
    EXPECT_EQ(rig.inhibitor.inhibits, 1);
    EXPECT_EQ(rig.inhibitor.uninhibits, 1);
    EXPECT_EQ(rig.inhibitor.reason, QStringLiteral("Playing Music"));
    EXPECT_TRUE(rig.factory.alive.isEmpty());
}

TEST(Transport, PauseThenReselectingThePausedTrackResumesIt)
{
    Rig rig;
    rig.transport.whip(&rig.user);
    FakePlayer* first = rig.factory.last;
    rig.transport.whip(&rig.user);
    rig.bank.setSelectionIndex(2);
    rig.bank.setSelectionIndex(0);
    rig.transport.whip(&rig.user);
    EXPECT_EQ(rig.factory.last, first);
    EXPECT_EQ(first->plays, 2);
    EXPECT_EQ(rig.factory.created.size(), 1);
    EXPECT_EQ(rig.inhibitor.inhibits, 2);
    EXPECT_EQ(rig.inhibitor.uninhibits, 1);
}

// Parts of one file share the path: play on another part is that part, from its start, and
// the factory hears which part comes next.
TEST(Transport, APartOfTheFileOfThePausedPartIsAnotherTrack)
{
    Rig rig(0);
    TrackRecords parts;
    for (const char* start : {"0", "750"}) {
        TrackRecord record = makeTrackRecord(trackPath(QStringLiteral("rip")), {}, {}, {});
        record.insert(TrackKey::Start, QString::fromLatin1(start));
        parts << record;
    }
    rig.bank.addObjects(parts);
    rig.transport.whip(&rig.user);
    FakePlayer* first = rig.factory.last;
    EXPECT_EQ(first->source(), TrackSource::of(parts[0]));
    ASSERT_FALSE(rig.factory.nextSources.isEmpty());
    EXPECT_EQ(rig.factory.nextSources.last(), TrackSource::of(parts[1]));
    rig.transport.whip(&rig.user);
    rig.bank.setSelectionIndex(1);
    rig.transport.whip(&rig.user);
    ASSERT_NE(rig.factory.last, nullptr);
    EXPECT_EQ(rig.factory.last->source(), TrackSource::of(parts[1]));
    EXPECT_EQ(rig.factory.created.size(), 2);
    EXPECT_EQ(rig.transport.state(), State::Playing);
}

TEST(Transport, MissingFileAlertsEachTimeAndNeverAdvances)
{
    Rig rig;
    rig.bank.setSelectionIndex(1);
    rig.factory.missing.insert(trackPath(QStringLiteral("b")));
    rig.desktop.text.translations[QStringLiteral("OK")] = QStringLiteral("D'accord");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        rig.transport.whip(&rig.user);
        ASSERT_EQ(rig.desktop.sheets.begun, attempt);
        const Alert* alert = rig.desktop.sheets.alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->messageText, QStringLiteral("Missing Audio Files"));
        EXPECT_EQ(alert->informativeText,
                  QStringLiteral("Audio files might be deleted, moved or renamed. Platterly can "
                                 "not play this album."));
        EXPECT_EQ(alert->buttons, QStringList{QStringLiteral("D'accord")});
        rig.desktop.sheets.finish(AlertFirstButtonReturn);
        EXPECT_EQ(rig.bank.selectionIndex(), 1u);
        EXPECT_EQ(rig.transport.state(), State::Stopped);
    }
    EXPECT_EQ(rig.factory.created, QStringList(3, trackPath(QStringLiteral("b"))));
    EXPECT_TRUE(rig.feed.shown.isEmpty());
    EXPECT_EQ(rig.inhibitor.inhibits, 0);
    EXPECT_TRUE(rig.desktop.text.asked.contains(QStringLiteral("Missing Audio Files")));
}

TEST(Transport, NoSoundOutputHasItsOwnAlert)
{
    Rig rig;
    rig.factory.noSoundOutput = true;
    rig.transport.whip(&rig.user);
    const Alert* alert = rig.desktop.sheets.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText, QStringLiteral("No Sound Output"));
    EXPECT_TRUE(alert->informativeText.contains(QStringLiteral("No sound output is available")));
    EXPECT_FALSE(alert->informativeText.contains(QStringLiteral("deleted, moved or renamed")));
    EXPECT_EQ(alert->buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(rig.desktop.text.asked.contains(alert->informativeText));
    EXPECT_EQ(rig.transport.state(), State::Stopped);
    EXPECT_FALSE(rig.inhibitor.held);
}

TEST(Transport, AfterTheOutputWasLostPlayResumesTheSamePlayerWhereItWas)
{
    Rig rig;
    rig.transport.whip(&rig.user);
    FakePlayer* player = rig.factory.last;
    player->loseOutput();
    ASSERT_EQ(rig.desktop.sheets.begun, 1);
    EXPECT_EQ(rig.desktop.sheets.alert()->messageText, QStringLiteral("No Sound Output"));
    rig.desktop.sheets.finish(AlertFirstButtonReturn);
    EXPECT_FALSE(rig.inhibitor.held);

    rig.transport.whip(&rig.user);
    EXPECT_EQ(rig.transport.state(), State::Playing);
    EXPECT_EQ(rig.factory.last, player) << "kept, not made again";
    EXPECT_EQ(player->plays, 2);
    EXPECT_EQ(rig.factory.created.size(), 1);
    EXPECT_EQ(rig.feed.shown, QStringList({QStringLiteral("play"), QStringLiteral("play")}));
    EXPECT_EQ(rig.inhibitor.inhibits, 2);
    EXPECT_EQ(rig.inhibitor.uninhibits, 1);
    EXPECT_EQ(rig.inhibitor.outOfTurn, 0);
    EXPECT_EQ(rig.desktop.sheets.begun, 1);
}

TEST(Transport, TellsTheFactoryWhichTrackComesNext)
{
    Rig rig(4);
    rig.transport.whip(nullptr);
    EXPECT_EQ(rig.factory.nextPaths, QStringList{trackPath(QStringLiteral("b"))});

    // A burst of edits while playing: announced once, after it.
    rig.factory.nextPaths.clear();
    rig.bank.setSelectionIndex(2);
    rig.bank.removeObjectsAtArrangedObjectIndexes({3});
    rig.bank.addObject(makeTrackRecord(trackPath(QStringLiteral("e")), {}, {}, {}));
    EXPECT_TRUE(rig.factory.nextPaths.isEmpty()) << "not during the burst";
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.factory.nextPaths, QStringList{trackPath(QStringLiteral("e"))});

    // The last track has none after it; stopping withdraws the announcement.
    rig.factory.nextPaths.clear();
    rig.transport.whip(nullptr); // pauses a
    rig.transport.whip(nullptr); // c starts
    rig.transport.skip(nullptr); // e starts, the last
    rig.transport.past(nullptr); // c again
    rig.transport.dead();
    QCoreApplication::processEvents();
    const QString e = trackPath(QStringLiteral("e"));
    EXPECT_EQ(rig.factory.nextPaths, QStringList({e, QString(), e, QString()}));
}

TEST(Feedback, EachImageHidesOneSecondAfterItsOwnShowing)
{
    FakeOverlay feed;
    Feedback feedback(feed);
    QElapsedTimer clock;
    clock.start();
    feedback.acts(QStringLiteral("fore"));
    EXPECT_TRUE(feed.visible);
    QTest::qWait(400); // the second showing comes while the first is still up
    feedback.acts(QStringLiteral("fore"));
    EXPECT_TRUE(feed.visible);
    QTRY_VERIFY_WITH_TIMEOUT(!feed.visible, 3000);
    const qint64 firstHide = clock.elapsed();
    EXPECT_GE(firstHide, 900) << "the first image shows for a second";
    EXPECT_LT(firstHide, 1400) << "the second image does not extend it";
    EXPECT_EQ(feed.hides, 1);
    QTRY_COMPARE_WITH_TIMEOUT(feed.hides, 2, 3000); // the second one's own hide still comes
    EXPECT_EQ(feed.shown, QStringList(2, QStringLiteral("fore")));
}

namespace {
enum class Move { Seek, Cue };

struct SeekCase {
    const char* name;
    State start; // reached with track a
    int select;  // the selection when the command comes
    std::int64_t length;
    bool seekable;
    std::vector<const char*> missing;
    Move move;
    std::int64_t at;
    // Expected
    State state;
    const char* playing;
    std::vector<std::int64_t> seeks; // what the player of `playing` was asked
    std::int64_t position;           // the transport's position afterwards
    int creates;
    std::vector<std::int64_t> jumps;
};

constexpr std::int64_t Length = 10'000'000;

// clang-format off
const SeekCase seekCases[] = {
    {"stopped: a seek does nothing", State::Stopped, 0, Length, true, {}, Move::Seek, 5'000'000,
     State::Stopped, "", {}, 0, 0, {}},
    {"playing: plays on from the place", State::Playing, 0, Length, true, {}, Move::Seek,
     5'000'000, State::Playing, "a", {5'000'000}, 5'000'000, 0, {5'000'000}},
    {"paused: stays paused at the place", State::Paused, 0, Length, true, {}, Move::Seek,
     2'500'000, State::Paused, "a", {2'500'000}, 2'500'000, 0, {2'500'000}},
    {"the playing track is moved, not the selection", State::Playing, 2, Length, true, {},
     Move::Seek, 1'000, State::Playing, "a", {1'000}, 1'000, 0, {1'000}},
    {"before the start is the start", State::Playing, 0, Length, true, {}, Move::Seek, -3'000'000,
     State::Playing, "a", {0}, 0, 0, {0}},
    {"the last microsecond is still the track", State::Playing, 0, Length, true, {}, Move::Seek,
     Length - 1, State::Playing, "a", {Length - 1}, Length - 1, 0, {Length - 1}},
    {"at the end: the next track, as at the end of a track", State::Playing, 0, Length, true, {},
     Move::Seek, Length, State::Playing, "b", {}, 0, 1, {}},
    {"past the end while paused: the next track plays", State::Paused, 0, Length, true, {},
     Move::Seek, Length + 7, State::Playing, "b", {}, 0, 1, {}},
    {"past the end of the last track: stopped on the first", State::Playing, 2, Length, true, {},
     Move::Seek, Length * 2, State::Stopped, "", {}, 0, 0, {}},
    {"unknown length: the player is asked", State::Playing, 0, -1, true, {}, Move::Seek,
     Length * 2, State::Playing, "a", {Length * 2}, Length * 2, 0, {Length * 2}},
    {"a player that cannot seek: no jump", State::Playing, 0, Length, false, {}, Move::Seek,
     5'000'000, State::Playing, "a", {5'000'000}, 0, 0, {}},
    {"stopped: cue makes a paused player at the place", State::Stopped, 1, Length, true, {},
     Move::Cue, 4'000'000, State::Paused, "b", {4'000'000}, 4'000'000, 1, {4'000'000}},
    {"cue at 0 asks no seek", State::Stopped, 1, Length, true, {}, Move::Cue, 0, State::Paused,
     "b", {}, 0, 1, {0}},
    {"cue past the end starts at the top", State::Stopped, 1, Length, true, {}, Move::Cue,
     Length + 1, State::Paused, "b", {}, 0, 1, {0}},
    {"cue while playing another track lets it go", State::Playing, 2, Length, true, {}, Move::Cue,
     3'000, State::Paused, "c", {3'000}, 3'000, 1, {3'000}},
    {"cue of a missing file: stopped, no alert", State::Stopped, 1, Length, true, {"b"},
     Move::Cue, 3'000, State::Stopped, "", {}, 0, 1, {}},
};
// clang-format on
} // namespace

TEST(Transport, SeeksAndCuesFollowTheirTable)
{
    for (const SeekCase& c : seekCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.factory.defaultLength = c.length;
        if (c.start != State::Stopped)
            rig.transport.whip(nullptr);
        if (c.start == State::Paused)
            rig.transport.whip(nullptr);
        if (rig.factory.last)
            rig.factory.last->seekable = c.seekable;
        ASSERT_EQ(rig.transport.state(), c.start);
        rig.bank.setSelectionIndex(Index(c.select));
        for (const char* name : c.missing)
            rig.factory.missing.insert(trackPath(QLatin1String(name)));
        rig.feed.shown.clear();
        const qsizetype createdBefore = rig.factory.created.size();
        std::vector<std::int64_t> jumps;
        QObject::connect(&rig.transport, &Transport::positionJumped,
                         [&](std::int64_t at) { jumps.push_back(at); });

        if (c.move == Move::Seek) {
            rig.transport.seek(c.at);
        } else {
            rig.transport.cueAt(c.at);
        }
        QCoreApplication::processEvents();

        EXPECT_EQ(rig.transport.state(), c.state);
        const AudioPlayer* player = rig.transport.sharedPlayer();
        EXPECT_EQ(player ? player->path() : QString(),
                  *c.playing ? trackPath(QLatin1String(c.playing)) : QString());
        if (player) {
            EXPECT_EQ(rig.factory.last->seeks, c.seeks);
        }
        EXPECT_EQ(rig.transport.position(), c.position);
        EXPECT_EQ(rig.factory.created.size() - createdBefore, c.creates);
        EXPECT_EQ(jumps, c.jumps);
        EXPECT_TRUE(rig.feed.shown.isEmpty()) << "no feedback image for a seek or a cue";
        EXPECT_EQ(rig.desktop.sheets.begun, 0);
        EXPECT_EQ(rig.inhibitor.held, c.state == State::Playing);
        EXPECT_EQ(rig.inhibitor.outOfTurn, 0);
        EXPECT_EQ(rig.factory.alive.size(), player ? 1 : 0);
    }
}

TEST(Transport, PlayAfterACueGoesOnWithTheCuedPlayer)
{
    Rig rig;
    rig.bank.setSelectionIndex(1);
    rig.transport.cueAt(4'000'000);
    FakePlayer* cued = rig.factory.last;
    ASSERT_NE(cued, nullptr);
    EXPECT_EQ(cued->plays, 0) << "nothing heard";
    EXPECT_EQ(cued->prepares, 1);
    EXPECT_FALSE(rig.inhibitor.held);
    EXPECT_EQ(rig.factory.nextPaths.last(), trackPath(QStringLiteral("c")));

    rig.transport.whip(&rig.user);
    EXPECT_EQ(rig.factory.last, cued) << "the same player, from its place";
    EXPECT_EQ(cued->plays, 1);
    EXPECT_EQ(rig.factory.created.size(), 1);
    EXPECT_EQ(rig.transport.state(), State::Playing);
    EXPECT_TRUE(rig.inhibitor.held);
    EXPECT_EQ(rig.feed.shown, QStringList{QStringLiteral("play")});
}

namespace {
using Repeat = Transport::Repeat;

struct RepeatCase {
    const char* name;
    Repeat repeat;
    std::vector<bool> ends; // how each player in turn ends: true played through, false gave up
    const char* played;     // the tracks that played, in order, the last one still playing
    const char* announced;  // what the factory was told would come next, in order
    State finally;
};

QString letter(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("-") : QFileInfo(path).baseName();
}

TEST(Transport, RepeatingGoesOnFromTheEndAsAnyTrackEnds)
{
    const RepeatCase cases[] = {
        {"off stops after the last track",
         Repeat::Off,
         {true, true, true},
         "abc",
         "bc-",
         State::Stopped},
        {"album wraps to the first track",
         Repeat::Album,
         {true, true, true, true},
         "abcab",
         "bcabc",
         State::Playing},
        {"track plays itself again", Repeat::Track, {true, true}, "aaa", "a", State::Playing},
        {"a track that gives up goes on to the next one",
         Repeat::Track,
         {true, false},
         "aab",
         "ab",
         State::Playing},
        {"an album of tracks that all give up stops",
         Repeat::Album,
         {false, false, false},
         "abc",
         "bca-",
         State::Stopped},
    };
    for (const RepeatCase& c : cases) {
        Rig rig;
        rig.transport.setRepeat(c.repeat);
        rig.transport.whip(&rig.user);
        for (bool end : c.ends) {
            ASSERT_NE(rig.factory.last, nullptr) << c.name;
            rig.factory.last->finish(end);
        }
        QCoreApplication::processEvents();
        QString played;
        for (const QString& path : rig.factory.created)
            played += letter(path);
        QString announced;
        for (const QString& path : rig.factory.nextPaths)
            announced += letter(path);
        // Repeated announcements of the same track are one (the factory keeps the last).
        announced.erase(std::unique(announced.begin(), announced.end()), announced.end());
        EXPECT_EQ(played, QLatin1String(c.played)) << c.name;
        EXPECT_EQ(announced, QLatin1String(c.announced)) << c.name;
        EXPECT_EQ(rig.transport.state(), c.finally) << c.name;
        // One sleep lock for the whole run, let go only when it stops.
        EXPECT_EQ(rig.inhibitor.inhibits, 1) << c.name;
        EXPECT_EQ(rig.inhibitor.held, c.finally == State::Playing) << c.name;
        EXPECT_TRUE(rig.feed.shown == QStringList{QStringLiteral("play")}) << c.name;
    }
}

TEST(Transport, NextOnTheLastTrackGoesToTheFirstWhenRepeating)
{
    for (Repeat repeat : {Repeat::Album, Repeat::Track}) {
        Rig rig;
        rig.transport.setRepeat(repeat);
        rig.bank.setSelectionIndex(2);
        rig.transport.whip(&rig.user);
        rig.transport.skip(&rig.user);
        EXPECT_EQ(rig.bank.selectionIndex(), 0u);
        EXPECT_EQ(rig.transport.state(), State::Playing);
        EXPECT_EQ(rig.factory.last->path(), trackPath(QStringLiteral("a")));
        // Previous on the first track still does nothing.
        rig.transport.past(&rig.user);
        EXPECT_EQ(rig.bank.selectionIndex(), 0u);
    }
}

TEST(Transport, ChangingRepeatWhilePlayingAnnouncesTheNewNextTrack)
{
    Rig rig;
    rig.bank.setSelectionIndex(2);
    rig.transport.whip(nullptr);
    QSignalSpy changes(&rig.transport, &Transport::repeatChanged);
    rig.transport.setRepeat(Repeat::Album);
    rig.transport.setRepeat(Repeat::Album);
    rig.transport.setRepeat(Repeat::Track);
    rig.transport.setRepeat(Repeat::Off);
    QString announced;
    for (const QString& path : rig.factory.nextPaths)
        announced += letter(path);
    EXPECT_EQ(announced, QStringLiteral("-ac-"));
    EXPECT_EQ(changes.size(), 3);
}
} // namespace
