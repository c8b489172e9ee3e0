/*
 * Drives a Transport by commands, album edits and simulated player events, then compares what the
 * rig's fake factory, overlay, alert sheets and sleep inhibitor recorded with what is expected.
 * Two large tables do most of the work: for each row a new rig is brought to a starting state,
 * given one action and checked as a whole after the event loop has run. The remaining tests follow
 * longer sequences, such as resuming, repeating and announcing the next track, and one times the
 * feedback images. The fakes' counters run from the rig's construction, so a check either
 * subtracts an earlier count or relies on a silent setup.
 */
#include "playback/Transport.h"

#include "core/AlbumList.h"
#include "support/FakeDesktop.h"
#include "support/TransportRig.h"
#include "support/Wait.h"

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

// Rows, missing files and expectations all go through this one function, so a track named by its
// letter in a table compares equal to the path the transport hands to the factory.
QString trackPath(const QString& name)
{
    return QStringLiteral("/music/%1.mp3").arg(name);
}

// An album of tracks named by letter in row order: with the default of 3, rows 0, 1 and 2 are a, b
// and c. Rig(0) leaves the album empty for tests that add records of their own.
struct Rig : TransportRig {
    explicit Rig(int tracks = 3)
    {
        for (int i = 0; i < tracks; ++i) {
            // Row 1 gives 'a' + 1, which is "b". The names stay single letters because the repeat
            // tests join them into strings such as "abc".
            const QString name(QChar(u'a' + i));
            bank.addObject(makeTrackRecord(trackPath(name), name, {}, {}));
        }
    }
};

// What a table row does to the transport. The two End values and OutputLost come from the player
// and EmptyAlbum from the album, so the transport has to react to them without being called by the
// test.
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

// One row of the state table: the state to reach first, one action, and everything that must hold
// afterwards. `at` and `select` differ when a row needs the selection to be away from the current
// track, as in "next follows the selection", where a plays, b is selected and c must start.
struct Case {
    const char* name;
    int tracks;
    State start;                      // reached by playing track `at` (and pausing it)
    int at;                           // the track played, or the selection while stopped
    int select;                       // the selection when the command comes
    std::vector<const char*> missing; // track names whose files no longer open
    Act act;
    // Whether the command carries a sender. It matters for Whip, Skip and Past, where a null
    // sender means no feedback image; the other actions take no sender, and the click rows expect
    // images all the same.
    bool user;
    // Expected
    State state;
    int selection;       // -1: none
    const char* playing; // the player's track name, empty for none
    int creates;         // players the command asked for
    // The complete list in the order shown, so an additional image fails the row just as a missing
    // one does.
    std::vector<const char*> images;
    // Compared with the rig's total rather than a difference, which holds because the setup raises
    // no alert: files go missing only after it.
    int alerts;
};

// Sleep prevention is not listed: it must be held exactly while the transport plays.
// clang-format off
const Case cases[] = {
    {.name = "empty album: play/pause does nothing", .tracks = 0, .start = State::Stopped, .at = 0,
     .select = 0, .missing = {}, .act = Act::Whip, .user = true, .state = State::Stopped,
     .selection = -1, .playing = "", .creates = 0, .images = {}, .alerts = 0},
    {.name = "empty album: next does nothing", .tracks = 0, .start = State::Stopped, .at = 0,
     .select = 0, .missing = {}, .act = Act::Skip, .user = true, .state = State::Stopped,
     .selection = -1, .playing = "", .creates = 0, .images = {}, .alerts = 0},
    {.name = "empty album: previous does nothing", .tracks = 0, .start = State::Stopped, .at = 0,
     .select = 0, .missing = {}, .act = Act::Past, .user = true, .state = State::Stopped,
     .selection = -1, .playing = "", .creates = 0, .images = {}, .alerts = 0},
    {.name = "stopped: play starts the selection", .tracks = 3, .start = State::Stopped, .at = 1,
     .select = 1, .missing = {}, .act = Act::Whip, .user = true, .state = State::Playing,
     .selection = 1, .playing = "b", .creates = 1, .images = {"play"}, .alerts = 0},
    {.name = "stopped: play without sender shows nothing", .tracks = 3, .start = State::Stopped,
     .at = 1, .select = 1, .missing = {}, .act = Act::Whip, .user = false,
     .state = State::Playing, .selection = 1, .playing = "b", .creates = 1, .images = {},
     .alerts = 0},
    {.name = "stopped: missing file alerts", .tracks = 3, .start = State::Stopped, .at = 1,
     .select = 1, .missing = {"b"}, .act = Act::Whip, .user = true, .state = State::Stopped,
     .selection = 1, .playing = "", .creates = 1, .images = {}, .alerts = 1},
    {.name = "playing: play/pause pauses", .tracks = 3, .start = State::Playing, .at = 0,
     .select = 0, .missing = {}, .act = Act::Whip, .user = true, .state = State::Paused,
     .selection = 0, .playing = "a", .creates = 0, .images = {"pose"}, .alerts = 0},
    {.name = "playing another selection: play/pause pauses, starts nothing", .tracks = 3,
     .start = State::Playing, .at = 0, .select = 2, .missing = {}, .act = Act::Whip,
     .user = true, .state = State::Paused, .selection = 2, .playing = "a", .creates = 0,
     .images = {"pose"}, .alerts = 0},
    {.name = "paused on the selection: resumes the same player", .tracks = 3,
     .start = State::Paused, .at = 1, .select = 1, .missing = {}, .act = Act::Whip,
     .user = true, .state = State::Playing, .selection = 1, .playing = "b", .creates = 0,
     .images = {"play"}, .alerts = 0},
    {.name = "paused on another track: the selection starts", .tracks = 3, .start = State::Paused,
     .at = 0, .select = 2, .missing = {}, .act = Act::Whip, .user = true,
     .state = State::Playing, .selection = 2, .playing = "c", .creates = 1, .images = {"play"},
     .alerts = 0},
    {.name = "paused, selected track missing: alert, the paused one is gone", .tracks = 3,
     .start = State::Paused, .at = 0, .select = 2, .missing = {"c"}, .act = Act::Whip,
     .user = true, .state = State::Stopped, .selection = 2, .playing = "", .creates = 1,
     .images = {}, .alerts = 1},
    {.name = "playing: next", .tracks = 3, .start = State::Playing, .at = 0, .select = 0,
     .missing = {}, .act = Act::Skip, .user = true, .state = State::Playing, .selection = 1,
     .playing = "b", .creates = 1, .images = {"fore"}, .alerts = 0},
    {.name = "paused: next starts playing", .tracks = 3, .start = State::Paused, .at = 0,
     .select = 0, .missing = {}, .act = Act::Skip, .user = true, .state = State::Playing,
     .selection = 1, .playing = "b", .creates = 1, .images = {"fore"}, .alerts = 0},
    {.name = "stopped: next starts playing", .tracks = 3, .start = State::Stopped, .at = 0,
     .select = 0, .missing = {}, .act = Act::Skip, .user = true, .state = State::Playing,
     .selection = 1, .playing = "b", .creates = 1, .images = {"fore"}, .alerts = 0},
    {.name = "next follows the selection, not the playing track", .tracks = 3,
     .start = State::Playing, .at = 0, .select = 1, .missing = {}, .act = Act::Skip,
     .user = false, .state = State::Playing, .selection = 2, .playing = "c", .creates = 1,
     .images = {}, .alerts = 0},
    {.name = "next on the last track stops without feedback", .tracks = 3, .start = State::Playing,
     .at = 2, .select = 2, .missing = {}, .act = Act::Skip, .user = true,
     .state = State::Stopped, .selection = 0, .playing = "", .creates = 0, .images = {},
     .alerts = 0},
    {.name = "next onto a missing file alerts and stops", .tracks = 3, .start = State::Playing,
     .at = 0, .select = 0, .missing = {"b"}, .act = Act::Skip, .user = true,
     .state = State::Stopped, .selection = 1, .playing = "", .creates = 1, .images = {"fore"},
     .alerts = 1},
    {.name = "previous on the first track does nothing", .tracks = 3, .start = State::Playing,
     .at = 0, .select = 0, .missing = {}, .act = Act::Past, .user = true,
     .state = State::Playing, .selection = 0, .playing = "a", .creates = 0, .images = {},
     .alerts = 0},
    {.name = "playing: previous", .tracks = 3, .start = State::Playing, .at = 1, .select = 1,
     .missing = {}, .act = Act::Past, .user = true, .state = State::Playing, .selection = 0,
     .playing = "a", .creates = 1, .images = {"rewd"}, .alerts = 0},
    {.name = "paused: previous starts playing", .tracks = 3, .start = State::Paused, .at = 2,
     .select = 2, .missing = {}, .act = Act::Past, .user = true, .state = State::Playing,
     .selection = 1, .playing = "b", .creates = 1, .images = {"rewd"}, .alerts = 0},
    {.name = "previous onto a missing file alerts and stops", .tracks = 3, .start = State::Playing,
     .at = 1, .select = 1, .missing = {"a"}, .act = Act::Past, .user = true,
     .state = State::Stopped, .selection = 0, .playing = "", .creates = 1, .images = {"rewd"},
     .alerts = 1},
    {.name = "end of a track plays the next", .tracks = 3, .start = State::Playing, .at = 0,
     .select = 0, .missing = {}, .act = Act::End, .user = false, .state = State::Playing,
     .selection = 1, .playing = "b", .creates = 1, .images = {}, .alerts = 0},
    {.name = "a track the player gave up on also leads to the next", .tracks = 3,
     .start = State::Playing, .at = 0, .select = 0, .missing = {}, .act = Act::EndFailed,
     .user = false, .state = State::Playing, .selection = 1, .playing = "b", .creates = 1,
     .images = {}, .alerts = 0},
    {.name = "the output lost while playing pauses the track where it was, with the alert",
     .tracks = 3, .start = State::Playing, .at = 1, .select = 1, .missing = {},
     .act = Act::OutputLost, .user = false, .state = State::Paused, .selection = 1,
     .playing = "b", .creates = 0, .images = {}, .alerts = 1},
    {.name = "the output lost while another row is selected pauses the playing track", .tracks = 3,
     .start = State::Playing, .at = 0, .select = 2, .missing = {}, .act = Act::OutputLost,
     .user = false, .state = State::Paused, .selection = 2, .playing = "a", .creates = 0,
     .images = {}, .alerts = 1},
    {.name = "end of the last track stops on the first", .tracks = 3, .start = State::Playing,
     .at = 2, .select = 2, .missing = {}, .act = Act::End, .user = false,
     .state = State::Stopped, .selection = 0, .playing = "", .creates = 0, .images = {},
     .alerts = 0},
    {.name = "stop while playing", .tracks = 3, .start = State::Playing, .at = 1, .select = 2,
     .missing = {}, .act = Act::Dead, .user = false, .state = State::Stopped, .selection = 0,
     .playing = "", .creates = 0, .images = {}, .alerts = 0},
    {.name = "stop while paused", .tracks = 3, .start = State::Paused, .at = 1, .select = 1,
     .missing = {}, .act = Act::Dead, .user = false, .state = State::Stopped, .selection = 0,
     .playing = "", .creates = 0, .images = {}, .alerts = 0},
    {.name = "stop while stopped releases nothing", .tracks = 3, .start = State::Stopped, .at = 2,
     .select = 2, .missing = {}, .act = Act::Dead, .user = false, .state = State::Stopped,
     .selection = 0, .playing = "", .creates = 0, .images = {}, .alerts = 0},
    {.name = "single click does nothing", .tracks = 3, .start = State::Stopped, .at = 0,
     .select = 0, .missing = {}, .act = Act::Click1, .user = true, .state = State::Stopped,
     .selection = 0, .playing = "", .creates = 0, .images = {}, .alerts = 0},
    {.name = "double click plays with feedback", .tracks = 3, .start = State::Stopped, .at = 0,
     .select = 0, .missing = {}, .act = Act::Click2, .user = true, .state = State::Playing,
     .selection = 0, .playing = "a", .creates = 1, .images = {"play"}, .alerts = 0},
    {.name = "triple click plays and pauses", .tracks = 3, .start = State::Stopped, .at = 0,
     .select = 0, .missing = {}, .act = Act::Click3, .user = true, .state = State::Paused,
     .selection = 0, .playing = "a", .creates = 1, .images = {"play", "pose"}, .alerts = 0},
    {.name = "emptying the album stops playback", .tracks = 3, .start = State::Playing, .at = 1,
     .select = 1, .missing = {}, .act = Act::EmptyAlbum, .user = false, .state = State::Stopped,
     .selection = -1, .playing = "", .creates = 0, .images = {}, .alerts = 0},
    {.name = "emptying the album while paused lets the player go", .tracks = 3,
     .start = State::Paused, .at = 1, .select = 1, .missing = {}, .act = Act::EmptyAlbum,
     .user = false, .state = State::Stopped, .selection = -1, .playing = "", .creates = 0,
     .images = {}, .alerts = 0},
};
// clang-format on

void apply(Rig& rig, Act act, bool user)
{
    // The address serves only as a non-null sender; null stands for a command that no control
    // sent.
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
        // Needs a current player, so rows with End, EndFailed or OutputLost must start playing.
        // From a stopped start `last` would be null here.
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
        // A double click arrives as the release with count 1 followed by the one with count 2, so
        // both are sent. The single click row shows that the first does nothing by itself.
        t.mouseUp(1);
        t.mouseUp(2);
        break;
    case Act::Click3:
        // The third release acts as a further play/pause: the second one starts the track and this
        // one pauses it, hence the images "play" then "pose" in that row.
        t.mouseUp(1);
        t.mouseUp(2);
        t.mouseUp(3);
        break;
    case Act::EmptyAlbum:
        // The album is emptied through the bank alone. The transport must notice by itself that
        // its track is gone and let the player go, whether playing or paused.
        rig.bank.removeObjects(rig.bank.arrangedObjects());
        break;
    }
}
} // namespace

// Setup comes in a fixed order: select, play, pause, select again, and only then remove files and
// take the counts. The row's own action is therefore the one thing measured.
TEST(Transport, FollowsTheStateTable)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.tracks);
        // An empty album has no row to select, so its rows keep the bank's own idea of no
        // selection.
        if (c.tracks > 0)
            rig.bank.setSelectionIndex(Index(c.at));
        // Both conditions hold for a paused start, so that one gets two calls: the first plays the
        // track at `at`, the second pauses it. The null sender keeps the setup free of images.
        if (c.start != State::Stopped)
            rig.transport.whip(nullptr);
        if (c.start == State::Paused)
            rig.transport.whip(nullptr);
        // A failed ASSERT leaves the whole test function, so the rows after a broken setup are not
        // run. The EXPECTs further down let the remaining rows go on.
        ASSERT_EQ(rig.transport.state(), c.start);
        // Moves the selection away from the current track where a row asks for it. This must
        // follow the setup's play, which starts whatever is selected at that moment.
        if (c.tracks > 0)
            rig.bank.setSelectionIndex(Index(c.select));
        // Files disappear only now. Any earlier, a row whose starting track is among them could
        // not reach its starting state.
        for (const char* name : c.missing)
            rig.factory.missing.insert(trackPath(QLatin1String(name)));
        rig.feed.shown.clear();
        // The list of created players also holds failed attempts: a missing file gives `creates` 1
        // together with an empty `playing`.
        const qsizetype createdBefore = rig.factory.created.size();
        // A paused start has already released the lock once in the setup, so the count before the
        // action is needed to tell a second release from that one.
        const int releasesBefore = rig.inhibitor.uninhibits;

        apply(rig, c.act, c.user);
        QCoreApplication::processEvents(); // lets a player that reported its end go

        EXPECT_EQ(rig.transport.state(), c.state);
        // The table writes -1 for no selection, while the bank reports NoIndex.
        EXPECT_EQ(rig.bank.selectionIndex(), c.selection < 0 ? NoIndex : Index(c.selection));
        // Null once the transport is stopped. Taken after the event loop has run, so it is the
        // player that remains and not one about to be let go.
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
        // The transport's own view of the lock must agree with what the inhibitor saw; checking
        // one alone would miss the two drifting apart.
        EXPECT_EQ(rig.transport.isSleepPrevented(), c.state == State::Playing);
        EXPECT_EQ(rig.inhibitor.outOfTurn, 0);
        // Stop while paused or stopped finds no lock held, as pausing has given it back already.
        // Releasing again would raise the count above the one taken before the action.
        if (c.act == Act::Dead && c.start != State::Playing) {
            EXPECT_EQ(rig.inhibitor.uninhibits, releasesBefore) << "nothing to release";
        }
        // Only the current player is alive; discarded ones are gone.
        EXPECT_EQ(rig.factory.alive.size(), player ? 1 : 0);
    }
}

// Plays a, b and c to their ends with no command after the first. The lock must span the changes
// of track, so three tracks take one inhibit and one uninhibit rather than three of each.
TEST(Transport, PlayingThroughTheAlbumKeepsOneLockAndEndsOnTheFirstTrack)
{
    Rig rig;
    rig.transport.whip(&rig.user);
    QStringList played;
    // The loop itself runs no events, so the next player must be current as soon as finish()
    // returns; otherwise a's path would be listed twice. It ends when the last track's end stops
    // the transport.
    while (rig.factory.last && rig.transport.state() == State::Playing) {
        played << rig.factory.last->path();
        rig.factory.last->finish(true);
    }
    // Players that reported their end go in the event loop, so the check that none is alive has to
    // wait for it.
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

// Moving the selection to c and back while a is paused must not cost a its player. What counts is
// the selection when play is pressed, not where it has been in between.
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
    // The pointer check alone could be satisfied by a new player placed at a freed one's address;
    // a single creation rules that out.
    EXPECT_EQ(rig.factory.created.size(), 1);
    // Play takes the lock, pause gives it back and resuming takes it again: two inhibits and one
    // uninhibit, with the lock held at the end.
    EXPECT_EQ(rig.inhibitor.inhibits, 2);
    EXPECT_EQ(rig.inhibitor.uninhibits, 1);
}

// Parts of one file share the path: play on another part is that part, from its start, and
// the factory hears which part comes next.
TEST(Transport, APartOfTheFileOfThePausedPartIsAnotherTrack)
{
    Rig rig(0);
    TrackRecords parts;
    // Starts are counted in CD frames, 75 to the second, so the second part begins at 750 / 75 =
    // 10 s. Neither record has an end of its own.
    for (const char* start : {"0", "750"}) {
        TrackRecord record = makeTrackRecord(trackPath(QStringLiteral("rip")), {}, {}, {});
        record.insert(TrackKey::Start, QString::fromLatin1(start));
        parts << record;
    }
    rig.bank.addObjects(parts);
    rig.transport.whip(&rig.user);
    FakePlayer* first = rig.factory.last;
    // Sources are compared instead of paths, because both parts have the path of "rip" and a path
    // check would pass for the wrong part.
    EXPECT_EQ(first->source(), TrackSource::of(parts[0]));
    ASSERT_FALSE(rig.factory.nextSources.isEmpty());
    EXPECT_EQ(rig.factory.nextSources.last(), TrackSource::of(parts[1]));
    rig.transport.whip(&rig.user);
    // With part 0 paused, selecting part 1 and pressing play must start a second player. A
    // transport that compared paths alone would take it for the paused track and resume part 0.
    rig.bank.setSelectionIndex(1);
    rig.transport.whip(&rig.user);
    ASSERT_NE(rig.factory.last, nullptr);
    EXPECT_EQ(rig.factory.last->source(), TrackSource::of(parts[1]));
    // The count proves that a second player was made, which comparing pointers could not do
    // reliably if the first one's memory were used again.
    EXPECT_EQ(rig.factory.created.size(), 2);
    EXPECT_EQ(rig.transport.state(), State::Playing);
}

// Pressing play on a missing track is repeated three times, to show that the failure leaves
// nothing behind: each attempt asks the factory afresh, raises its own alert, and keeps both the
// selection and the stopped state.
TEST(Transport, MissingFileAlertsEachTimeAndNeverAdvances)
{
    Rig rig;
    rig.bank.setSelectionIndex(1);
    rig.factory.missing.insert(trackPath(QStringLiteral("b")));
    // Only the button has a translation here, so the button must read "D'accord" while the other
    // two texts appear as they were asked for.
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
        // Answers the alert before the next attempt, so each round begins with no sheet open.
        rig.desktop.sheets.finish(AlertFirstButtonReturn);
        EXPECT_EQ(rig.bank.selectionIndex(), 1u);
        EXPECT_EQ(rig.transport.state(), State::Stopped);
    }
    // Three attempts, all for b. If the failure were treated like the end of a track, c would
    // appear in this list.
    EXPECT_EQ(rig.factory.created, QStringList(3, trackPath(QStringLiteral("b"))));
    EXPECT_TRUE(rig.feed.shown.isEmpty());
    // The lock is not taken and given back around a failed start; it is not asked for at all.
    EXPECT_EQ(rig.inhibitor.inhibits, 0);
    EXPECT_TRUE(rig.desktop.text.asked.contains(QStringLiteral("Missing Audio Files")));
}

// The factory fails for want of an output, though the file is there. The alert must say so instead
// of blaming deleted or moved files.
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
    // The long text goes through translation as well. No translation is set, so the text shown is
    // the same as the key that was looked up.
    EXPECT_TRUE(rig.desktop.text.asked.contains(alert->informativeText));
    EXPECT_EQ(rig.transport.state(), State::Stopped);
    EXPECT_FALSE(rig.inhibitor.held);
}

// Losing the output acts as a pause with an alert: the player is kept, the lock is given back, and
// the next play goes on with that same player.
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
    // Both images belong to the two presses of play. The loss in between shows none, since no user
    // command caused the pause.
    EXPECT_EQ(rig.feed.shown, QStringList({QStringLiteral("play"), QStringLiteral("play")}));
    EXPECT_EQ(rig.inhibitor.inhibits, 2);
    // The single release comes from the loss; the resumed playback still holds the lock taken by
    // the second inhibit.
    EXPECT_EQ(rig.inhibitor.uninhibits, 1);
    EXPECT_EQ(rig.inhibitor.outOfTurn, 0);
    // Still the one alert from the loss, so resuming raised no other.
    EXPECT_EQ(rig.desktop.sheets.begun, 1);
}

TEST(Transport, TellsTheFactoryWhichTrackComesNext)
{
    Rig rig(4);
    rig.transport.whip(nullptr);
    // Exactly one announcement for one start, made by the time whip() returns, without the event
    // loop.
    EXPECT_EQ(rig.factory.nextPaths, QStringList{trackPath(QStringLiteral("b"))});

    // A burst of edits while playing: announced once, after it.
    rig.factory.nextPaths.clear();
    // After these edits the rows are a, b, c, e with c selected. The next track is counted from
    // the selection, so e is announced although a is the one playing.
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
    // Pausing a announces nothing. Then c announces e, e as the last row announces an empty path,
    // c announces e again, and stopping sends the empty path. The two empty entries thus have
    // different causes.
    EXPECT_EQ(rig.factory.nextPaths, QStringList({e, QString(), e, QString()}));
}

// As rows enter the album, the factory is offered their tracks so it can prepare them, until it
// says it wants no more.
TEST(Transport, TellsTheFactoryOfTheTracksThatComeWhileItWantsThem)
{
    Rig rig(2);
    const auto path = [](const char* name) { return trackPath(QLatin1String(name)); };
    // The rig added a and b one at a time in its constructor, and both were offered without any
    // play command.
    EXPECT_EQ(rig.factory.prepared, QStringList({path("a"), path("b")}));
    // Inserted rows too; once the factory has what it needs, what comes is not looked at.
    rig.factory.wantsNoMoreAfter = path("d");
    rig.bank.insertObject(makeTrackRecord(path("c"), {}, {}, {}), 0);
    // d and e come in one batch with the limit at d, so the offering must stop in the middle of
    // the batch: e is left out, and so is f, which comes later.
    rig.bank.addObjects(
        {makeTrackRecord(path("d"), {}, {}, {}), makeTrackRecord(path("e"), {}, {}, {})});
    rig.bank.addObject(makeTrackRecord(path("f"), {}, {}, {}));
    EXPECT_EQ(rig.factory.prepared, QStringList({path("a"), path("b"), path("c"), path("d")}));
}

// Two showings overlap, and each has its own time to hide. Shown at 0 and 400 ms, they hide at
// about 1000 and 1400 ms.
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
    TRY_VERIFY_WITH_TIMEOUT(!feed.visible, 3000);
    const qint64 firstHide = clock.elapsed();
    EXPECT_GE(firstHide, 900) << "the first image shows for a second";
    // A hide put off by the second showing would come no sooner than 400 + 1000 = 1400 ms, so this
    // bound tells the two behaviours apart. The 900 ms above leaves some room for timers that fire
    // a little early.
    EXPECT_LT(firstHide, 1400) << "the second image does not extend it";
    EXPECT_EQ(feed.hides, 1);
    TRY_COMPARE_WITH_TIMEOUT(feed.hides, 2, 3000); // the second one's own hide still comes
    EXPECT_EQ(feed.shown, QStringList(2, QStringLiteral("fore")));
}

namespace {
// Seek moves the current player, whichever row is selected. Cue makes a paused player for the
// selected row and lets any other go.
enum class Move { Seek, Cue };

// One row of the seek table. Times are in microseconds from the start of the track, and the setup
// plays row 0 unless the row starts stopped.
struct SeekCase {
    const char* name;
    State start; // reached with track a
    int select;  // the selection when the command comes
    // A length of -1 means unknown. No end can be recognised then, so a place far out is passed to
    // the player instead of leading to the next track.
    std::int64_t length;
    // Applied to the setup's player, so it has an effect only in rows that start playing or
    // paused.
    bool seekable;
    std::vector<const char*> missing;
    Move move;
    std::int64_t at;
    // Expected
    State state;
    const char* playing;
    // Holds the place after it was brought into range: a seek to -3'000'000 reaches the player as
    // 0.
    std::vector<std::int64_t> seeks; // what the player of `playing` was asked
    std::int64_t position;           // the transport's position afterwards
    int creates;
    // The places the transport reported as jumps. A cue at 0 reports 0 without asking the player
    // to seek, while a refused seek or a change to the next track reports nothing.
    std::vector<std::int64_t> jumps;
};

// Ten seconds. Places run from 0 to Length - 1, so a seek to Length itself already counts as the
// end and goes on to the next track.
constexpr std::int64_t Length = 10'000'000;

// clang-format off
const SeekCase seekCases[] = {
    {.name = "stopped: a seek does nothing", .start = State::Stopped, .select = 0, .length = Length,
     .seekable = true, .missing = {}, .move = Move::Seek, .at = 5'000'000,
     .state = State::Stopped, .playing = "", .seeks = {}, .position = 0, .creates = 0,
     .jumps = {}},
    {.name = "playing: plays on from the place", .start = State::Playing, .select = 0,
     .length = Length, .seekable = true, .missing = {}, .move = Move::Seek, .at = 5'000'000,
     .state = State::Playing, .playing = "a", .seeks = {5'000'000}, .position = 5'000'000,
     .creates = 0, .jumps = {5'000'000}},
    {.name = "paused: stays paused at the place", .start = State::Paused, .select = 0,
     .length = Length, .seekable = true, .missing = {}, .move = Move::Seek, .at = 2'500'000,
     .state = State::Paused, .playing = "a", .seeks = {2'500'000}, .position = 2'500'000,
     .creates = 0, .jumps = {2'500'000}},
    {.name = "the playing track is moved, not the selection", .start = State::Playing, .select = 2,
     .length = Length, .seekable = true, .missing = {}, .move = Move::Seek, .at = 1'000,
     .state = State::Playing, .playing = "a", .seeks = {1'000}, .position = 1'000, .creates = 0,
     .jumps = {1'000}},
    {.name = "before the start is the start", .start = State::Playing, .select = 0,
     .length = Length, .seekable = true, .missing = {}, .move = Move::Seek, .at = -3'000'000,
     .state = State::Playing, .playing = "a", .seeks = {0}, .position = 0, .creates = 0,
     .jumps = {0}},
    {.name = "the last microsecond is still the track", .start = State::Playing, .select = 0,
     .length = Length, .seekable = true, .missing = {}, .move = Move::Seek, .at = Length - 1,
     .state = State::Playing, .playing = "a", .seeks = {Length - 1}, .position = Length - 1,
     .creates = 0, .jumps = {Length - 1}},
    {.name = "at the end: the next track, as at the end of a track", .start = State::Playing,
     .select = 0, .length = Length, .seekable = true, .missing = {}, .move = Move::Seek,
     .at = Length, .state = State::Playing, .playing = "b", .seeks = {}, .position = 0,
     .creates = 1, .jumps = {}},
    {.name = "past the end while paused: the next track plays", .start = State::Paused, .select = 0,
     .length = Length, .seekable = true, .missing = {}, .move = Move::Seek, .at = Length + 7,
     .state = State::Playing, .playing = "b", .seeks = {}, .position = 0, .creates = 1,
     .jumps = {}},
    {.name = "past the end of the last track: stopped on the first", .start = State::Playing,
     .select = 2, .length = Length, .seekable = true, .missing = {}, .move = Move::Seek,
     .at = Length * 2, .state = State::Stopped, .playing = "", .seeks = {}, .position = 0,
     .creates = 0, .jumps = {}},
    {.name = "unknown length: the player is asked", .start = State::Playing, .select = 0,
     .length = -1, .seekable = true, .missing = {}, .move = Move::Seek, .at = Length * 2,
     .state = State::Playing, .playing = "a", .seeks = {Length * 2}, .position = Length * 2,
     .creates = 0, .jumps = {Length * 2}},
    {.name = "a player that cannot seek: no jump", .start = State::Playing, .select = 0,
     .length = Length, .seekable = false, .missing = {}, .move = Move::Seek, .at = 5'000'000,
     .state = State::Playing, .playing = "a", .seeks = {5'000'000}, .position = 0, .creates = 0,
     .jumps = {}},
    {.name = "stopped: cue makes a paused player at the place", .start = State::Stopped,
     .select = 1, .length = Length, .seekable = true, .missing = {}, .move = Move::Cue,
     .at = 4'000'000, .state = State::Paused, .playing = "b", .seeks = {4'000'000},
     .position = 4'000'000, .creates = 1, .jumps = {4'000'000}},
    {.name = "cue at 0 asks no seek", .start = State::Stopped, .select = 1, .length = Length,
     .seekable = true, .missing = {}, .move = Move::Cue, .at = 0, .state = State::Paused,
     .playing = "b", .seeks = {}, .position = 0, .creates = 1, .jumps = {0}},
    {.name = "cue past the end starts at the top", .start = State::Stopped, .select = 1,
     .length = Length, .seekable = true, .missing = {}, .move = Move::Cue, .at = Length + 1,
     .state = State::Paused, .playing = "b", .seeks = {}, .position = 0, .creates = 1,
     .jumps = {0}},
    {.name = "cue while playing another track lets it go", .start = State::Playing, .select = 2,
     .length = Length, .seekable = true, .missing = {}, .move = Move::Cue, .at = 3'000,
     .state = State::Paused, .playing = "c", .seeks = {3'000}, .position = 3'000, .creates = 1,
     .jumps = {3'000}},
    {.name = "cue of a missing file: stopped, no alert", .start = State::Stopped, .select = 1,
     .length = Length, .seekable = true, .missing = {"b"}, .move = Move::Cue, .at = 3'000,
     .state = State::Stopped, .playing = "", .seeks = {}, .position = 0, .creates = 1,
     .jumps = {}},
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
        // Rows that start stopped have no player yet; the cue makes theirs later.
        if (rig.factory.last)
            rig.factory.last->seekable = c.seekable;
        ASSERT_EQ(rig.transport.state(), c.start);
        rig.bank.setSelectionIndex(Index(c.select));
        for (const char* name : c.missing)
            rig.factory.missing.insert(trackPath(QLatin1String(name)));
        rig.feed.shown.clear();
        const qsizetype createdBefore = rig.factory.created.size();
        std::vector<std::int64_t> jumps;
        // Connected after the setup, so only jumps caused by the row's own command are collected.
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
            // `last` is the newest player. Where a seek past the end led to b, this is b's player
            // with an empty list, which shows that b starts from its top and does not inherit the
            // place.
            EXPECT_EQ(rig.factory.last->seeks, c.seeks);
        }
        // A player that cannot seek is still asked for 5'000'000, but the position stays 0. The
        // transport must report where the player is, not where it was sent.
        EXPECT_EQ(rig.transport.position(), c.position);
        EXPECT_EQ(rig.factory.created.size() - createdBefore, c.creates);
        EXPECT_EQ(jumps, c.jumps);
        EXPECT_TRUE(rig.feed.shown.isEmpty()) << "no feedback image for a seek or a cue";
        // Holds for the cue of a missing file too: a cue fails silently, whereas play on the same
        // track would alert.
        EXPECT_EQ(rig.desktop.sheets.begun, 0);
        EXPECT_EQ(rig.inhibitor.held, c.state == State::Playing);
        EXPECT_EQ(rig.inhibitor.outOfTurn, 0);
        EXPECT_EQ(rig.factory.alive.size(), player ? 1 : 0);
    }
}

// A cue prepares a track without sounding it, so the play that follows must be a resume. A new
// player would lose the place at 4 s.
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
    // The cue already announces the track after the cued one, so the factory need not wait for
    // play to learn of c.
    EXPECT_EQ(rig.factory.nextPaths.last(), trackPath(QStringLiteral("c")));

    rig.transport.whip(&rig.user);
    EXPECT_EQ(rig.factory.last, cued) << "the same player, from its place";
    // One play in all: the cue itself did not start the player and pause it again.
    EXPECT_EQ(cued->plays, 1);
    EXPECT_EQ(rig.factory.created.size(), 1);
    EXPECT_EQ(rig.transport.state(), State::Playing);
    EXPECT_TRUE(rig.inhibitor.held);
    EXPECT_EQ(rig.feed.shown, QStringList{QStringLiteral("play")});
}

namespace {
using Repeat = Transport::Repeat;

// One row of the repeat table. `played` and `announced` are strings of track letters, with "-" for
// no next track.
struct RepeatCase {
    const char* name;
    Repeat repeat;
    // In a row that keeps playing, `played` is one letter longer than this list, as the last
    // player has not ended: four ends give "abcab".
    std::vector<bool> ends; // how each player in turn ends: true played through, false gave up
    const char* played;     // the tracks that played, in order, the last one still playing
    const char* announced;  // what the factory was told would come next, in order
    State finally;
};

// "/music/b.mp3" becomes "b". The empty path that withdraws an announcement becomes "-", so it
// stays visible in the joined string.
QString letter(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("-") : QFileInfo(path).baseName();
}

// A track that played through follows the repeat mode, while one that gave up moves on even under
// Repeat::Track, so a broken file is not tried for ever. For the same reason an album stops once
// all three tracks in turn have given up, though Repeat::Album would wrap from c to a.
TEST(Transport, RepeatingGoesOnFromTheEndAsAnyTrackEnds)
{
    // clang-format off
    const RepeatCase cases[] = {
        {.name = "off stops after the last track", .repeat = Repeat::Off,
         .ends = {true, true, true}, .played = "abc", .announced = "bc-",
         .finally = State::Stopped},
        {.name = "album wraps to the first track", .repeat = Repeat::Album,
         .ends = {true, true, true, true}, .played = "abcab", .announced = "bcabc",
         .finally = State::Playing},
        {.name = "track plays itself again", .repeat = Repeat::Track, .ends = {true, true},
         .played = "aaa", .announced = "a", .finally = State::Playing},
        {.name = "a track that gives up goes on to the next one", .repeat = Repeat::Track,
         .ends = {true, false}, .played = "aab", .announced = "ab",
         .finally = State::Playing},
        {.name = "an album of tracks that all give up stops", .repeat = Repeat::Album,
         .ends = {false, false, false}, .played = "abc", .announced = "bca-",
         .finally = State::Stopped},
    };
    // clang-format on
    for (const RepeatCase& c : cases) {
        Rig rig;
        rig.transport.setRepeat(c.repeat);
        rig.transport.whip(&rig.user);
        for (bool end : c.ends) {
            // Stops the test if the transport ended before the row's list did, instead of calling
            // finish() through a null pointer.
            ASSERT_NE(rig.factory.last, nullptr) << c.name;
            rig.factory.last->finish(end);
        }
        QCoreApplication::processEvents();
        QString played;
        // No file is missing in this test, so the list of created players is also the list of
        // tracks played, in order.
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
        // The one image comes from the first press of play. Tracks that follow by themselves show
        // none, however many there are.
        EXPECT_TRUE(rig.feed.shown == QStringList{QStringLiteral("play")}) << c.name;
    }
}

// Next is a request to leave the track, so under Repeat::Track it goes on as well: from c, the
// last row, to a in both modes.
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
        // Wrapping works in one direction only: previous on a does not go to c, even when the
        // album repeats.
        EXPECT_EQ(rig.bank.selectionIndex(), 0u);
    }
}

// The factory needs the new next track at once, since the current one may end at any time. Unlike
// album edits, a change of repeat is announced without waiting for the event loop.
TEST(Transport, ChangingRepeatWhilePlayingAnnouncesTheNewNextTrack)
{
    Rig rig;
    rig.bank.setSelectionIndex(2);
    rig.transport.whip(nullptr);
    QSignalSpy changes(&rig.transport, &Transport::repeatChanged);
    rig.transport.setRepeat(Repeat::Album);
    // Setting the mode it already has must neither announce nor signal; the strict comparison
    // below would show a second "a".
    rig.transport.setRepeat(Repeat::Album);
    rig.transport.setRepeat(Repeat::Track);
    rig.transport.setRepeat(Repeat::Off);
    QString announced;
    for (const QString& path : rig.factory.nextPaths)
        announced += letter(path);
    // With c playing as the last row: "-" from the start with repeat off, a for the album, c for
    // the track itself, and "-" when switched off again. Repeats are not merged here as they are
    // in the table test.
    EXPECT_EQ(announced, QStringLiteral("-ac-"));
    // Four calls but three changes, because the second Album changed nothing.
    EXPECT_EQ(changes.size(), 3);
}
} // namespace
