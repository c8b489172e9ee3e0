/*
 * Drives a real view offscreen or on screen with fake players, and checks what clicks, keys, media
 * keys and bus events do to the transport state, the selected row and the feedback image. Input
 * goes to the view, which commands the transport; the transport works on the shared track list and
 * shows its feedback through the view's own feed. Each test builds a fresh fixture, but steps
 * within a test build on one another, so their order matters. The last tests cover drawing: where
 * the feedback lies, how its images render, and how lyrics stack between cover and feedback.
 */
#include "window/TuneView.h"

#include "core/AlbumList.h"
#include "playback/LyricsFollower.h"
#include "playback/TrackLyrics.h"
#include "playback/Transport.h"
#include "resources/Images.h"
#include "support/FakeDesktop.h"
#include "support/PlaybackFakes.h"
#include "support/Wait.h"
#include "window/CoverImageView.h"
#include "window/FeedView.h"
#include "window/LyricsView.h"

#include <QAction>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

namespace {
using State = Transport::State;

// Members are built in the order declared: the view needs the list and the bus, and the transport
// needs the view's feed, so moving a member can hand out a reference to something not yet built.
struct View {
    View()
    {
        for (const char* name : {"a", "b", "c"})
            bank.addObject(makeTrackRecord(QStringLiteral("/music/%1.mp3").arg(QLatin1String(name)),
                                           {}, {}, {}));
        // The transport is built after the view, so it can't be a constructor argument and is
        // handed over here.
        view.setTransport(transport_);
        view.awakeFromNib();
        // The default click place (150, 100) is the middle of this size; change both together.
        view.resize(300, 200);
        view.show();
    }
    // A release of the left button at the given time (ms) and place, as the platform sends it.
    void release(quint64 time, QPointF at = {150, 100})
    {
        QMouseEvent event(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
        // The stamp stands in for real time, so a test can make a click fast or slow without
        // waiting.
        event.setTimestamp(time);
        QCoreApplication::sendEvent(&view, &event);
    }
    State state() { return transport_.state(); }

    AlbumList bank;
    EventBus bus;
    FakePlayerFactory factory;
    FakeInhibitor inhibitor;
    FakeDesktop desktop;
    TuneView view{bank, bus};
    // Last: goes before the fakes it uses and the view that shows its images.
    Transport transport_{bank, factory, view.feed(), inhibitor, desktop.sheets, desktop.text};
};
} // namespace

TEST(TuneView, EveryFurtherClickOfAQuickRunToggles)
{
    View v;
    // Half the platform's interval keeps each click within reach of the one before. With an
    // interval of 400 ms the gap is 200, and the clicks fall at 10000, 10200, 10400, then 12400
    // after the slow step.
    const quint64 gap = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) / 2;
    quint64 t = 10000;
    v.release(t);
    EXPECT_EQ(v.state(), State::Stopped) << "a single click does nothing";
    v.release(t += gap);
    EXPECT_EQ(v.state(), State::Playing) << "double click";
    EXPECT_EQ(v.view.feed().imageName(), QStringLiteral("play"));
    v.release(t += gap);
    EXPECT_EQ(v.state(), State::Paused) << "the third click of the run toggles again";
    EXPECT_EQ(v.view.feed().imageName(), QStringLiteral("pose"));

    // A slow click starts a new run; so does one far from the last.
    v.release(t += 10 * gap);
    EXPECT_EQ(v.state(), State::Paused);
    // Quick enough, but 130 pixels left of and 80 above the last click, so it counts as a first
    // click. The next one at the same place completes the pair and toggles.
    v.release(t += gap, {20, 20});
    EXPECT_EQ(v.state(), State::Paused);
    v.release(t += gap, {20, 20});
    EXPECT_EQ(v.state(), State::Playing);
}

TEST(TuneView, KeysAndTheWhipEventActAsTheUser)
{
    View v;
    v.view.activateWindow();
    // Shortcuts fire only in the active window, so without this wait the key presses below could
    // be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v.view));
    EXPECT_EQ(v.view.playPauseAction()->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(v.view.nextAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Right));
    EXPECT_EQ(v.view.previousAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Left));

    struct Step {
        std::function<void()> press;
        State state;
        Index selection;
        const char* image;
    };
    // Each row starts from the state the row before left: Space starts track 0, next moves to 1,
    // previous returns to 0, then the bus events pause and stop. The stop row expects "pose", the
    // same image as the pause before it.
    const Step steps[] = {
        {[&] { QTest::keyClick(&v.view, Qt::Key_Space); }, State::Playing, 0, "play"},
        {[&] { QTest::keyClick(&v.view, Qt::Key_Right, Qt::ControlModifier); }, State::Playing, 1,
         "fore"},
        {[&] { QTest::keyClick(&v.view, Qt::Key_Left, Qt::ControlModifier); }, State::Playing, 0,
         "rewd"},
        {[&] { v.bus.post(Events::Whip); }, State::Paused, 0, "pose"},
        {[&] { v.bus.post(Events::Read); }, State::Stopped, 0, "pose"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.image);
        step.press();
        EXPECT_EQ(v.state(), step.state);
        EXPECT_EQ(v.bank.selectionIndex(), step.selection);
        EXPECT_EQ(v.view.feed().imageName(), QLatin1String(step.image));
    }
    // One player for each track start: Space, next and previous. Pausing and stopping make none.
    EXPECT_EQ(v.factory.created.size(), 3);
}

TEST(TuneView, MediaKeysGiveTheSameCommands)
{
    View v;
    v.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v.view));
    struct Step {
        Qt::Key key;
        State state;
        Index selection;
        const char* image;
    };
    const Step steps[] = {
        {Qt::Key_MediaPlay, State::Playing, 0, "play"},
        {Qt::Key_MediaPause, State::Paused, 0, "pose"},
        {Qt::Key_MediaPause, State::Paused, 0, "pose"}, // pauses only
        {Qt::Key_MediaTogglePlayPause, State::Playing, 0, "play"},
        {Qt::Key_MediaNext, State::Playing, 1, "fore"},
        {Qt::Key_MediaPrevious, State::Playing, 0, "rewd"},
        {Qt::Key_MediaPlay, State::Paused, 0, "pose"}, // toggles
        {Qt::Key_MediaStop, State::Stopped, 0, "pose"},
    };
    int step = 0;
    for (const Step& s : steps) {
        // Traces by number, since image names repeat among the rows.
        SCOPED_TRACE(step++);
        // Keys without text: keyClick would look for one.
        QTest::sendKeyEvent(QTest::Click, &v.view, s.key, char(0), Qt::NoModifier);
        EXPECT_EQ(v.state(), s.state);
        EXPECT_EQ(v.bank.selectionIndex(), s.selection);
        EXPECT_EQ(v.view.feed().imageName(), QLatin1String(s.image));
    }
}

TEST(TuneView, PlayStateNamesTheTrackThatPlays)
{
    View v;
    for (int i = 0; i < 3; ++i) { // titles A, B, C
        TrackRecord named = v.bank.arrangedObjects().at(i);
        named[TrackKey::Title] = QString(QLatin1Char(char('A' + i)));
        // Removing row i and inserting the titled record at i keeps the order, so row 1 becomes B
        // and rows 0 and 2 stay put.
        v.bank.removeObjectsAtArrangedObjectIndexes({Index(i)});
        v.bank.insertObject(named, Index(i));
    }
    // Sets the row outright, so the test doesn't depend on what the edits above did to the
    // selection.
    v.bank.setSelectionIndex(0);
    EXPECT_EQ(v.view.playState(), QStringLiteral("Stopped: A — Unknown"));
    v.view.whip(&v);
    EXPECT_EQ(v.view.playState(), QStringLiteral("Playing: A — Unknown"));
    v.view.whip(&v);
    EXPECT_EQ(v.view.playState(), QStringLiteral("Paused: A — Unknown"));
    v.bank.setSelectionIndex(2);
    EXPECT_EQ(v.view.playState(), QStringLiteral("Paused: A — Unknown"))
        << "the paused track, not the row selected since";
    // Stopping still names A, though row 2 is selected.
    v.view.dead();
    EXPECT_EQ(v.view.playState(), QStringLiteral("Stopped: A — Unknown"));
    v.bank.removeObjects(v.bank.arrangedObjects());
    EXPECT_EQ(v.view.playState(), QStringLiteral("No tracks"));
}

TEST(TuneView, FeedbackShowsCentredOverTheCoverForASecond)
{
    View v;
    v.view.whip(&v);
    FeedView& feed = v.view.feed();
    EXPECT_TRUE(feed.isVisible());
    EXPECT_EQ(feed.geometry().center(), v.view.rect().center());
    EXPECT_LT(feed.width(), v.view.height());
    EXPECT_TRUE(feed.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the view";
    // The feed is narrower than 200 and centred at about x = 150, so its left edge lies beyond 50
    // and the pixel at (5, 5) shows only what is beneath.
    const QImage shot = v.view.grab().toImage();
    EXPECT_NE(shot.pixel(v.view.rect().center()), shot.pixel(5, 5)) << "the image is drawn";
    TRY_VERIFY_WITH_TIMEOUT(!feed.isVisible(), 3000);
}

TEST(TuneView, FeedbackImagesAreClearAtAnySize)
{
    for (const char* name : {"play", "pose", "fore", "rewd"}) {
        SCOPED_TRACE(name);
        for (int side : {16, 64, 1024}) {
            const QImage image = renderApplicationImage(QLatin1String(name), QSize(side, side));
            ASSERT_FALSE(image.isNull());
            // A white glyph on a darkened square: both show at every size.
            const QColor middle = image.pixelColor(side / 2, side / 2);
            // A tenth in from the edge: pixel 1 at side 16, 6 at 64 and 102 at 1024.
            const QColor corner = image.pixelColor(side / 10, side / 10);
            EXPECT_GT(corner.alpha(), 0);
            EXPECT_LT(corner.lightness(), 60);
            // "pose" is not required to be bright in its middle; only its background is checked.
            if (QLatin1String(name) != QLatin1String("pose")) {
                EXPECT_GT(middle.lightness(), 200) << side;
            }
        }
    }
}

// The lyrics lie over the cover while Show Lyrics is on and the track has some; a feedback
// image still shows above them, and the cover below shows as before when they go.
TEST(TuneView, LyricsOverTheCoverUnderTheFeedback)
{
    View v;
    // Only the first track has lyrics; the others get an empty result. The first line is stamped
    // zero, so it is current as soon as play starts, and the next is nine seconds off.
    TrackLyrics lyrics(v.bank, v.transport_, [](const LyricsRequest& request) {
        return request.path.endsWith(u"a.mp3") ? readLrc(u"[00:00.00]Sung now\n[00:09.00]Next")
                                               : Lyrics{};
    });
    LyricsFollower follower(lyrics, v.transport_);
    v.view.setLyrics(lyrics, follower);
    LyricsView& shown = v.view.lyricsView();
    v.view.showLyricsAction()->setChecked(true);
    EXPECT_FALSE(shown.isVisible()) << "nothing plays: no lyrics";

    v.view.whip(&v);
    // Waits rather than checks at once, so the lyrics may arrive after play has begun.
    TRY_VERIFY_WITH_TIMEOUT(shown.isVisible(), 3000);
    EXPECT_EQ(shown.accessibleText(), QStringLiteral("Sung now"));
    EXPECT_EQ(shown.geometry(), v.view.rect());
    EXPECT_TRUE(shown.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the view";
    // Children are drawn in order: the feedback image comes after the lyrics.
    const QObjectList children = v.view.children();
    EXPECT_GT(children.indexOf(&v.view.feed()), children.indexOf(&shown));
    EXPECT_GT(children.indexOf(&shown), children.indexOf(static_cast<QWidget*>(&v.view.pics())));
    EXPECT_TRUE(follower.isActive());

    v.view.showLyricsAction()->trigger(); // Ctrl+L
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(follower.isActive()) << "no timer while hidden";
    v.view.showLyricsAction()->trigger();
    EXPECT_TRUE(shown.isVisible());
    // A track without lyrics shows its cover alone.
    v.view.skip(&v);
    // The skip went from a to b, for which the source returns nothing; the action is still
    // checked, so being switched on is not enough to show the view.
    EXPECT_FALSE(shown.isVisible());
    // Stops play while the lyrics and follower still exist, as both are destroyed before the
    // fixture.
    v.transport_.dead();
}
