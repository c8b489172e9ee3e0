/*
 * Drives the player's MPRIS service from the outside, as a desktop media controller would, and
 * compares what comes over the bus with what the transport and the fake output behind it did. A
 * Rig puts the pieces together: MediaControls over the track bank and the transport, MprisService
 * publishing those controls on a private bus, and an MprisClient on a second connection. Client
 * and service share one thread, so signals arrive only while the event loop runs. The tests
 * therefore make a change, call sync(), and only then read the recorded signals. Larger behaviours
 * are written as tables of cases or steps.
 */
#include "MprisClient.h"
#include "core/AlbumList.h"
#include "core/NativePath.h"
#include "linux/MprisService.h"
#include "playback/MediaControls.h"
#include "playback/Transport.h"
#include "support/FakeDesktop.h"
#include "support/PrivateBus.h"
#include "support/TransportRig.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {
using State = Transport::State;

// Gives "/music/1.mp3" for index 1. The records, the expected track ids and URLs and the fake
// factory's set of missing files all have to agree on this text, so they take it from here.
QString trackPath(int index)
{
    return QStringLiteral("/music/%1.mp3").arg(index);
}

// The player with a fake audio output and fake desktop, published on a bus daemon of the
// test's own through a connection of its own; the client is another connection, as a
// controller is.
struct Rig : TransportRig {
    // The order matters. The records go in before publishing, so that filling the album is not
    // part of what a test observes. The client comes after publish(), because the service's name
    // is settled there and may be an instance name. Passing 0 tracks gives the empty album.
    explicit Rig(PrivateBus& daemon, int tracks = 3)
    {
        for (int i = 0; i < tracks; ++i)
            bank.addObject(makeTrackRecord(trackPath(i), QStringLiteral("Title %1").arg(i),
                                           QStringLiteral("Artist %1").arg(i),
                                           QStringLiteral("Album")));
        published = service.publish(daemon.connect());
        client = std::make_unique<MprisClient>(daemon.connect(), service.serviceName());
        settle();
    }

    // Runs what the commands left on the event loop and waits for the signals sent so far.
    void settle()
    {
        // The round trip comes before the clearing; the other way round, signals still on their
        // way would arrive afterwards and be counted against the test's own step. Only changes is
        // emptied, while seeked keeps what it has collected.
        client->sync();
        client->changes.clear();
    }

    // Brings a fresh, stopped rig to the given state with track at selected. whip() starts the
    // selection when stopped and pauses it when playing, so Paused takes two calls:
    // reach(State::Paused, 1) starts track 1 and then pauses it. The feedback images and signals
    // from getting there are dropped, leaving only those of the command under test.
    void reach(State state, int at)
    {
        bank.setSelectionIndex(Index(at));
        if (state != State::Stopped)
            transport.whip(nullptr);
        if (state == State::Paused)
            transport.whip(nullptr);
        feed.shown.clear();
        settle();
    }

    // Members are built in this order and destroyed in reverse. The controls need the base class's
    // bank and transport, the service needs the controls, and its callbacks use raises, quits and
    // opener, so all of these have to stand above it. The client, built last, goes first.
    MediaControls controls{bank, transport};
    int raises = 0, quits = 0;
    std::function<bool(const QString&)> opener; // none: nothing opens
    // The last callback looks at opener when it is called, so a test can set it after the rig is
    // built. While it is empty the answer is false.
    MprisService service{controls, [this] { ++raises; }, [this] { ++quits; },
                         [this](const QString& path) { return opener && opener(path); }};
    bool published = false;
    std::unique_ptr<MprisClient> client;
};

// One row of the state table: the album's size, the state and track to begin from, the method
// called, and what must hold afterwards. For example, Next while playing track 2 of a three-track
// album must leave the transport stopped with track 0 selected and show no image.
struct MethodCase {
    const char* name;
    int tracks;
    State start;
    int at; // the selected (and played) track
    const char* method;
    // Expected
    State state;
    int selection; // -1: none
    // The feedback images the method itself shows, in order. The whole list is compared, so an
    // empty one means that none may appear.
    std::vector<const char*> images;
};

// clang-format off
const MethodCase methodCases[] = {
    {.name = "play/pause starts the selection", .tracks = 3, .start = State::Stopped, .at = 1,
     .method = "PlayPause", .state = State::Playing, .selection = 1, .images = {"play"}},
    {.name = "play/pause pauses", .tracks = 3, .start = State::Playing, .at = 1,
     .method = "PlayPause", .state = State::Paused, .selection = 1, .images = {"pose"}},
    {.name = "play/pause resumes", .tracks = 3, .start = State::Paused, .at = 1,
     .method = "PlayPause", .state = State::Playing, .selection = 1, .images = {"play"}},
    {.name = "play starts", .tracks = 3, .start = State::Stopped, .at = 0, .method = "Play",
     .state = State::Playing, .selection = 0, .images = {"play"}},
    {.name = "play resumes", .tracks = 3, .start = State::Paused, .at = 2, .method = "Play",
     .state = State::Playing, .selection = 2, .images = {"play"}},
    {.name = "play while playing does nothing", .tracks = 3, .start = State::Playing, .at = 0,
     .method = "Play", .state = State::Playing, .selection = 0, .images = {}},
    {.name = "pause pauses", .tracks = 3, .start = State::Playing, .at = 2, .method = "Pause",
     .state = State::Paused, .selection = 2, .images = {"pose"}},
    {.name = "pause while paused does nothing", .tracks = 3, .start = State::Paused, .at = 0,
     .method = "Pause", .state = State::Paused, .selection = 0, .images = {}},
    {.name = "pause while stopped does not start", .tracks = 3, .start = State::Stopped, .at = 0,
     .method = "Pause", .state = State::Stopped, .selection = 0, .images = {}},
    {.name = "next", .tracks = 3, .start = State::Playing, .at = 0, .method = "Next",
     .state = State::Playing, .selection = 1, .images = {"fore"}},
    {.name = "next while stopped starts the next", .tracks = 3, .start = State::Stopped, .at = 1,
     .method = "Next", .state = State::Playing, .selection = 2, .images = {"fore"}},
    {.name = "next on the last stops on the first", .tracks = 3, .start = State::Playing, .at = 2,
     .method = "Next", .state = State::Stopped, .selection = 0, .images = {}},
    {.name = "previous", .tracks = 3, .start = State::Paused, .at = 2, .method = "Previous",
     .state = State::Playing, .selection = 1, .images = {"rewd"}},
    {.name = "previous on the first does nothing", .tracks = 3, .start = State::Playing, .at = 0,
     .method = "Previous", .state = State::Playing, .selection = 0, .images = {}},
    {.name = "stop", .tracks = 3, .start = State::Playing, .at = 2, .method = "Stop",
     .state = State::Stopped, .selection = 0, .images = {}},
    {.name = "stop while paused", .tracks = 3, .start = State::Paused, .at = 1, .method = "Stop",
     .state = State::Stopped, .selection = 0, .images = {}},
    {.name = "seek keeps playing, without feedback", .tracks = 3, .start = State::Playing, .at = 1,
     .method = "Seek", .state = State::Playing, .selection = 1, .images = {}},
    {.name = "set position keeps playing", .tracks = 3, .start = State::Playing, .at = 1,
     .method = "SetPosition", .state = State::Playing, .selection = 1, .images = {}},
    {.name = "seek while stopped does nothing", .tracks = 3, .start = State::Stopped, .at = 1,
     .method = "Seek", .state = State::Stopped, .selection = 1, .images = {}},
    {.name = "empty album: play/pause", .tracks = 0, .start = State::Stopped, .at = 0,
     .method = "PlayPause", .state = State::Stopped, .selection = -1, .images = {}},
    {.name = "empty album: play", .tracks = 0, .start = State::Stopped, .at = 0, .method = "Play",
     .state = State::Stopped, .selection = -1, .images = {}},
    {.name = "empty album: next", .tracks = 0, .start = State::Stopped, .at = 0, .method = "Next",
     .state = State::Stopped, .selection = -1, .images = {}},
};
// clang-format on

QVariantList argumentsFor(const QString& method)
{
    // The arguments have to match the D-Bus signature of the method. Seek takes one int64 offset
    // in microseconds, so 5'000'000 is five seconds; a plain int would go out as a 32-bit value.
    // SetPosition takes an object path first, here the id of track 1, which is the track its row
    // in the table selects. The other methods take nothing.
    if (method == u"Seek")
        return {qlonglong(5'000'000)};
    if (method == u"SetPosition")
        return {QVariant::fromValue(QDBusObjectPath(mediaTrackId(1, trackPath(1)))),
                qlonglong(5'000'000)};
    return {};
}
} // namespace

TEST(Mpris, MethodsFollowTheTransportsStateTable)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    for (const MethodCase& c : methodCases) {
        SCOPED_TRACE(c.name);
        // Each row gets a rig of its own on the shared daemon, so no state carries over from one
        // row to the next. The previous rig is destroyed at the end of its pass, before this one
        // asks for the bus name.
        Rig rig(daemon, c.tracks);
        ASSERT_TRUE(rig.published);
        // An empty album has no row to select, and its cases all begin stopped, which is how a new
        // rig starts.
        if (c.tracks > 0)
            rig.reach(c.start, c.at);
        ASSERT_EQ(rig.transport.state(), c.start);
        // Counted after reach(), which may have made a player of its own, so that a difference
        // later on can only come from the method called.
        const qsizetype created = rig.factory.created.size();

        const QString method = QLatin1String(c.method);
        const QDBusMessage reply = rig.client->call(method, argumentsFor(method));

        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(rig.transport.state(), c.state);
        // The table writes -1 for no selection, and the bank's own value for that is NoIndex.
        EXPECT_EQ(rig.bank.selectionIndex(), c.selection < 0 ? NoIndex : Index(c.selection));
        QStringList images;
        for (const char* image : c.images)
            images << QLatin1String(image);
        EXPECT_EQ(rig.feed.shown, images);
        // The inhibitor must be held in exactly one state: a pause or a stop has to release it,
        // and a resume has to take it again.
        EXPECT_EQ(rig.inhibitor.held, c.state == State::Playing);
        EXPECT_TRUE(rig.desktop.sheets.begun == 0);
        // Seek and SetPosition carry values chosen by another program. They may act on the player
        // that already exists, but must not cause one to be made, not even when the transport is
        // stopped.
        if (method == u"Seek" || method == u"SetPosition") {
            EXPECT_EQ(rig.factory.created.size(), created) << "no player for outside arguments";
        }
    }
}

TEST(Mpris, PlayOnAMissingFileAlertsAsTheUsersCommandDoes)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    Rig rig(daemon);
    // No selection is made in this test. Play on a fresh rig goes for the first row, so that is
    // the file to mark as missing.
    rig.factory.missing.insert(trackPath(0));
    rig.client->call(QStringLiteral("Play"));
    EXPECT_EQ(rig.transport.state(), State::Stopped);
    // Asserted, not just expected, because the next line reads through this pointer.
    ASSERT_NE(rig.desktop.sheets.alert(), nullptr);
    EXPECT_EQ(rig.desktop.sheets.alert()->messageText, QStringLiteral("Missing Audio Files"));
    EXPECT_EQ(rig.client->get(QStringLiteral("PlaybackStatus")).toString(),
              QStringLiteral("Stopped"));
}

TEST(Mpris, ApplicationPropertiesAndRaiseAndQuit)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    Rig rig(daemon);
    // The daemon belongs to this test alone, so nobody else can hold the plain name and no
    // instance suffix is expected.
    EXPECT_EQ(rig.service.serviceName(), MprisService::BaseName);
    // The true selects the root interface, where the properties of the application are. Calls
    // without it go to the Player interface.
    EXPECT_EQ(rig.client->get(QStringLiteral("Identity"), true).toString(),
              QStringLiteral("Platterly"));
    EXPECT_EQ(rig.client->get(QStringLiteral("DesktopEntry"), true).toString(),
              QStringLiteral(PLATTERLY_APP_ID));
    EXPECT_TRUE(rig.client->get(QStringLiteral("CanQuit"), true).toBool());
    EXPECT_TRUE(rig.client->get(QStringLiteral("CanRaise"), true).toBool());
    EXPECT_FALSE(rig.client->get(QStringLiteral("HasTrackList"), true).toBool());
    EXPECT_EQ(rig.client->get(QStringLiteral("SupportedUriSchemes"), true).toStringList(),
              QStringList{QStringLiteral("file")});
    const QStringList types =
        rig.client->get(QStringLiteral("SupportedMimeTypes"), true).toStringList();
    EXPECT_TRUE(types.contains(QStringLiteral("application/x-platterly-album")));
    EXPECT_TRUE(types.contains(QStringLiteral("audio/mpeg")));
    EXPECT_TRUE(types.contains(QStringLiteral("audio/x-ape")));
    EXPECT_FALSE(rig.client->get(QStringLiteral("CanSeek")).toBool()) << "nothing to seek in";
    EXPECT_TRUE(rig.client->get(QStringLiteral("CanControl")).toBool());
    EXPECT_TRUE(rig.client->get(QStringLiteral("CanPlay")).toBool());
    EXPECT_TRUE(rig.client->get(QStringLiteral("CanPause")).toBool());

    // Answered first, carried out from the event loop: a quit alert never holds the caller.
    EXPECT_EQ(rig.client->call(QStringLiteral("Raise"), {}, true).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(rig.client->call(QStringLiteral("Quit"), {}, true).type(),
              QDBusMessage::ReplyMessage);
    // The client's own waiting runs the event loop too, so the callbacks may have run already.
    // This pass takes care of what is still queued, and the counts then have to be exactly one
    // each.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.raises, 1);
    EXPECT_EQ(rig.quits, 1);
}

TEST(Mpris, EmptyAlbumShowsNoTrackAndCannotPlay)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    Rig rig(daemon, 0);
    const QVariantMap metadata = rig.client->metadata();
    // With no track there is still a track id, the one MPRIS sets aside for this, and the size
    // check below shows that it is the only entry. A controller gets no empty title or artist to
    // display.
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              NoTrackId);
    EXPECT_EQ(metadata.size(), 1);
    EXPECT_FALSE(rig.client->get(QStringLiteral("CanPlay")).toBool());
    EXPECT_FALSE(rig.client->get(QStringLiteral("CanGoNext")).toBool());
    EXPECT_FALSE(rig.client->get(QStringLiteral("CanGoPrevious")).toBool());

    // The album fills: one change, with what play would start.
    rig.bank.addObject(makeTrackRecord(trackPath(0), {}, {}, {}));
    rig.client->sync();
    // CanPlay and Metadata change together and must share one signal. The record was added without
    // a title, artist or album, and the title is then given as "Unknown", not left empty.
    ASSERT_EQ(rig.client->changes.size(), 1);
    const QVariantMap changed = rig.client->changes.at(0).changed;
    EXPECT_TRUE(changed.value(QStringLiteral("CanPlay")).toBool());
    EXPECT_EQ(
        changed.value(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:title")),
        QStringLiteral("Unknown"));
}

// Metadata and status after each step of an album played through, each change signalled once.
TEST(Mpris, FollowsAnAlbumPlayedThroughWithOneSignalPerChange)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    // Two tracks are enough to reach both edges: the first has a next but no previous, and the
    // second the reverse.
    Rig rig(daemon, 2);
    // One step of a single running session. Each step begins in the state the one before it left,
    // so steps cannot be reordered, added or removed without working through the expectations of
    // those that follow.
    struct Step {
        const char* name;
        std::function<void(Rig&)> act;
        QString status;
        int track; // the track the metadata shows
        bool canNext, canPrevious;
        QStringList changed; // the properties signalled, in one PropertiesChanged; empty: none
    };
    const QString S = MediaProperty::PlaybackStatus, M = MediaProperty::Metadata,
                  N = MediaProperty::CanGoNext, P = MediaProperty::CanGoPrevious,
                  K = MediaProperty::CanSeek;
    // Makes an action that calls the named method. Only the pointer is captured, which is enough
    // because the names passed in are string literals and live as long as the program.
    auto call = [](const char* method) {
        return [method](Rig& r) { r.client->call(QLatin1String(method)); };
    };
    // The changed lists hold just the properties whose value differs from the step before. Pausing
    // alters the status only. Next from track 0 to track 1 alters the metadata, turns CanGoNext
    // from true to false and CanGoPrevious from false to true, and adds the status only if
    // playback was paused. CanSeek changes on leaving the stopped state and on returning to it, so
    // it appears in the first play and at the end of the album.
    const std::vector<Step> steps = {
        {.name = "play",
         .act = call("PlayPause"),
         .status = QStringLiteral("Playing"),
         .track = 0,
         .canNext = true,
         .canPrevious = false,
         .changed = {S, K}},
        {.name = "play again while playing",
         .act = call("Play"),
         .status = QStringLiteral("Playing"),
         .track = 0,
         .canNext = true,
         .canPrevious = false,
         .changed = {}},
        {.name = "pause",
         .act = call("Pause"),
         .status = QStringLiteral("Paused"),
         .track = 0,
         .canNext = true,
         .canPrevious = false,
         .changed = {S}},
        {.name = "next from paused plays",
         .act = call("Next"),
         .status = QStringLiteral("Playing"),
         .track = 1,
         .canNext = false,
         .canPrevious = true,
         .changed = {S, M, N, P}},
        {.name = "previous",
         .act = call("Previous"),
         .status = QStringLiteral("Playing"),
         .track = 0,
         .canNext = true,
         .canPrevious = false,
         .changed = {M, N, P}},
        {.name = "next",
         .act = call("Next"),
         .status = QStringLiteral("Playing"),
         .track = 1,
         .canNext = false,
         .canPrevious = true,
         .changed = {M, N, P}},
        {.name = "album end stops on the first",
         .act = [](Rig& r) { r.factory.last->finish(true); },
         .status = QStringLiteral("Stopped"),
         .track = 0,
         .canNext = true,
         .canPrevious = false,
         .changed = {S, M, N, P, K}},
        {.name = "stop while stopped",
         .act = call("Stop"),
         .status = QStringLiteral("Stopped"),
         .track = 0,
         .canNext = true,
         .canPrevious = false,
         .changed = {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Reading properties in the previous pass ran the event loop as well, so the list is
        // emptied right before the action and then holds this step's signals alone.
        rig.client->changes.clear();
        step.act(rig);
        rig.client->sync();

        EXPECT_EQ(rig.client->get(S).toString(), step.status);
        const QVariantMap m = rig.client->metadata();
        EXPECT_EQ(m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                  mediaTrackId(Index(step.track), trackPath(step.track)));
        EXPECT_EQ(m.value(QStringLiteral("xesam:title")).toString(),
                  QStringLiteral("Title %1").arg(step.track));
        EXPECT_EQ(m.value(QStringLiteral("xesam:artist")).toStringList(),
                  QStringList{QStringLiteral("Artist %1").arg(step.track)});
        EXPECT_EQ(m.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Album"));
        EXPECT_EQ(m.value(QStringLiteral("xesam:url")).toString(),
                  QStringLiteral("file://") + trackPath(step.track));
        EXPECT_EQ(m.value(QStringLiteral("xesam:trackNumber")).toInt(), step.track + 1)
            << "the row's place in the album, which is the order it plays in";
        EXPECT_FALSE(m.contains(QStringLiteral("mpris:length"))) << "no length is known";
        EXPECT_FALSE(m.contains(QStringLiteral("mpris:artUrl"))) << "no cover";
        EXPECT_EQ(rig.client->get(N).toBool(), step.canNext);
        EXPECT_EQ(rig.client->get(P).toBool(), step.canPrevious);

        if (step.changed.isEmpty()) {
            EXPECT_TRUE(rig.client->changes.isEmpty());
            continue;
        }
        // Two signals for one step would fail here even if their contents were right together. The
        // assertion also guards the at(0) that follows.
        ASSERT_EQ(rig.client->changes.size(), 1);
        const MprisClient::Change& change = rig.client->changes.at(0);
        EXPECT_EQ(change.interface, QStringLiteral("org.mpris.MediaPlayer2.Player"));
        // The expected names are written in the order that reads best in the table, so both lists
        // are sorted before they are compared.
        QStringList keys = change.changed.keys();
        QStringList expected = step.changed;
        keys.sort();
        expected.sort();
        EXPECT_EQ(keys, expected);
        // The values signalled are the ones a Get gives.
        if (change.changed.contains(S)) {
            EXPECT_EQ(change.changed.value(S).toString(), step.status);
        }
        if (change.changed.contains(M)) {
            EXPECT_EQ(change.changed.value(M).toMap(), m);
        }
    }
}

TEST(Mpris, LengthOfTheTrackThePlayerHolds)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    Rig rig(daemon);
    rig.reach(State::Playing, 1);
    ASSERT_TRUE(rig.factory.last);
    // The fake player gets its length after playback has begun, and setting the field tells
    // nobody. The pause that follows is what makes the controls look again. In microseconds this
    // is 215 seconds.
    rig.factory.last->length = 215'000'000;
    rig.transport.whip(nullptr); // pause: a change the controls report
    rig.client->sync();
    EXPECT_EQ(rig.client->metadata().value(QStringLiteral("mpris:length")).toLongLong(),
              215'000'000);
    EXPECT_EQ(rig.client->metadata().value(QStringLiteral("mpris:length")).typeId(),
              QMetaType::LongLong)
        << "int64 on the bus";

    // Another selected record: the player's length is not its length.
    rig.bank.setSelectionIndex(2);
    // The player still holds track 1 while the selection, and with it the metadata, has moved to
    // track 2. Keeping mpris:length would give track 2 the 215 seconds of track 1, so the entry
    // has to go.
    rig.client->sync();
    EXPECT_FALSE(rig.client->metadata().contains(QStringLiteral("mpris:length")));
}

TEST(Mpris, CoverUrlInMetadataAndSignalled)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    Rig rig(daemon);
    const QString url = QStringLiteral("file:///run/user/1000/platterly/cover-1-ab.png");
    rig.controls.setArtUrl(url);
    rig.client->sync();
    ASSERT_EQ(rig.client->changes.size(), 1);
    EXPECT_EQ(rig.client->changes.at(0).changed.keys(), QStringList{MediaProperty::Metadata});
    EXPECT_EQ(rig.client->metadata().value(QStringLiteral("mpris:artUrl")).toString(), url);

    rig.client->changes.clear();
    rig.controls.setArtUrl(url);
    rig.controls.setArtUrl({});
    rig.client->sync();
    // Of the two calls only the second changes the outcome, since the URL in the first is already
    // set; one signal must come of both. An empty URL removes the entry from the metadata and does
    // not leave an empty string there.
    ASSERT_EQ(rig.client->changes.size(), 1);
    EXPECT_FALSE(rig.client->metadata().contains(QStringLiteral("mpris:artUrl")));
}

TEST(Mpris, TakesAnInstanceNameWhenTheNameIsTakenAndLeavesTheBusWhenGone)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    QDBusConnection other = daemon.connect();
    // Another connection takes the plain name before the rig is built, which forces the service to
    // fall back to a name with the process id in it.
    ASSERT_TRUE(other.registerService(MprisService::BaseName));
    QString name;
    {
        // The inner block ends the rig's life before the last check. The name is copied out
        // because the service is gone by then, and the question is asked through the other
        // connection, which is still open.
        Rig rig(daemon);
        ASSERT_TRUE(rig.published);
        name = rig.service.serviceName();
        EXPECT_EQ(name, MprisService::BaseName +
                            QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid()));
        EXPECT_EQ(rig.client->get(QStringLiteral("Identity"), true).toString(),
                  QStringLiteral("Platterly"));
    }
    EXPECT_FALSE(other.interface()->isServiceRegistered(name).value());
}

TEST(Mpris, WithoutABusNothingIsPublished)
{
    TransportRig rig;
    MediaControls controls{rig.bank, rig.transport};
    MprisService service{controls, {}, {}};
    // Qt gives a disconnected QDBusConnection for a name it does not know. publish() must answer
    // false for it and leave the service name empty.
    EXPECT_FALSE(service.publish(QDBusConnection(QStringLiteral("no-such-connection"))));
    EXPECT_TRUE(service.serviceName().isEmpty());
}

namespace {
// Positions, offsets and lengths are in microseconds throughout, so Length is 60'000'000.
constexpr qlonglong Second = 1'000'000;
constexpr qlonglong Length = 60 * Second;

// A row starts on track 1 of three at 10 s, each track 60 s long. Seek adds its argument to the
// position: 5 s gives 15 s, -20 s would give -10 s and is held at 0, and 60 s would give 70 s,
// past the end, so the next track plays. SetPosition takes the place itself and accepts 0 up to
// the length, where the length exactly also means the next track; -1 and one microsecond more than
// the length are ignored.
struct SeekCase {
    const char* name;
    State start; // on track 1, 10 s in
    int select;  // the selection when the call comes
    const char* method;
    // Read only for SetPosition; the 0 in the Seek rows has no effect.
    int idOf; // SetPosition: the track whose id is given
    qlonglong argument;
    // Expected
    State state;
    int playing;                     // the track the player holds; -1 none
    std::vector<std::int64_t> seeks; // what that player was asked
    QList<qlonglong> seeked;         // the Seeked signals
};

// clang-format off
const SeekCase seekCases[] = {
    {.name = "seek ahead", .start = State::Playing, .select = 1, .method = "Seek", .idOf = 0,
     .argument = 5 * Second, .state = State::Playing, .playing = 1, .seeks = {15 * Second},
     .seeked = {15 * Second}},
    {.name = "seek back before the start: the start", .start = State::Playing, .select = 1,
     .method = "Seek", .idOf = 0, .argument = -20 * Second, .state = State::Playing,
     .playing = 1, .seeks = {0}, .seeked = {0}},
    {.name = "seek while paused stays paused", .start = State::Paused, .select = 1,
     .method = "Seek", .idOf = 0, .argument = -Second, .state = State::Paused, .playing = 1,
     .seeks = {9 * Second}, .seeked = {9 * Second}},
    {.name = "seek past the end: the next track, as at the end of a track", .start = State::Playing,
     .select = 1, .method = "Seek", .idOf = 0, .argument = Length, .state = State::Playing,
     .playing = 2, .seeks = {}, .seeked = {}},
    {.name = "seek while stopped: nothing", .start = State::Stopped, .select = 1, .method = "Seek",
     .idOf = 0, .argument = 5 * Second, .state = State::Stopped, .playing = -1, .seeks = {},
     .seeked = {}},
    {.name = "set position in the current track", .start = State::Playing, .select = 1,
     .method = "SetPosition", .idOf = 1, .argument = 30 * Second, .state = State::Playing,
     .playing = 1, .seeks = {30 * Second}, .seeked = {30 * Second}},
    {.name = "set position at 0", .start = State::Paused, .select = 1, .method = "SetPosition",
     .idOf = 1, .argument = 0, .state = State::Paused, .playing = 1, .seeks = {0},
     .seeked = {0}},
    {.name = "set position of a stale track id: ignored", .start = State::Playing, .select = 1,
     .method = "SetPosition", .idOf = 2, .argument = 30 * Second, .state = State::Playing,
     .playing = 1, .seeks = {}, .seeked = {}},
    {.name = "set position negative: ignored", .start = State::Playing, .select = 1,
     .method = "SetPosition", .idOf = 1, .argument = -1, .state = State::Playing, .playing = 1,
     .seeks = {}, .seeked = {}},
    {.name = "set position past the length: ignored", .start = State::Playing, .select = 1,
     .method = "SetPosition", .idOf = 1, .argument = Length + 1, .state = State::Playing,
     .playing = 1, .seeks = {}, .seeked = {}},
    {.name = "set position at the length: the next track", .start = State::Playing, .select = 1,
     .method = "SetPosition", .idOf = 1, .argument = Length, .state = State::Playing,
     .playing = 2, .seeks = {}, .seeked = {}},
    {.name = "set position for the selection the player does not hold: ignored",
     .start = State::Paused, .select = 2, .method = "SetPosition", .idOf = 2,
     .argument = 30 * Second, .state = State::Paused, .playing = 1, .seeks = {}, .seeked = {}},
    {.name = "set position while stopped: ignored", .start = State::Stopped, .select = 1,
     .method = "SetPosition", .idOf = 1, .argument = 30 * Second, .state = State::Stopped,
     .playing = -1, .seeks = {}, .seeked = {}},
};
// clang-format on
} // namespace

TEST(Mpris, SeekAndSetPositionCheckTheirArguments)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    for (const SeekCase& c : seekCases) {
        SCOPED_TRACE(c.name);
        Rig rig(daemon);
        // Has to be set before reach(), which is where the player is made. Without a known length
        // there would be no end to test the arguments against.
        rig.factory.defaultLength = Length;
        rig.reach(c.start, 1);
        // In the rows that start stopped no player has been made yet, so there is none to place at
        // 10 s.
        if (rig.factory.last)
            rig.factory.last->position = 10 * Second;
        // Changed only after playback has begun, so the selection can differ from the track the
        // player holds. The row that selects track 2 while the player is paused on track 1 depends
        // on this: the id sent belongs to the selection, and must still be ignored.
        rig.bank.setSelectionIndex(Index(c.select));
        rig.settle();

        // SetPosition takes the track id and then the position, Seek the offset alone. The
        // argument is a qlonglong in the table, so it goes out as the int64 that both methods
        // declare.
        QVariantList arguments;
        if (QLatin1String(c.method) == u"SetPosition")
            arguments << QVariant::fromValue(
                QDBusObjectPath(mediaTrackId(c.idOf, trackPath(c.idOf))));
        arguments << c.argument;
        const QDBusMessage reply = rig.client->call(QLatin1String(c.method), arguments);
        rig.client->sync();

        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << "never an error: ignored at most";
        EXPECT_EQ(rig.transport.state(), c.state);
        // There is no shared player once the transport is stopped, so an empty path stands for
        // that, matching the -1 in the table.
        const AudioPlayer* player = rig.transport.sharedPlayer();
        EXPECT_EQ(player ? player->path() : QString(),
                  c.playing < 0 ? QString() : trackPath(c.playing));
        // The recorded seeks are compared only while the player should still hold track 1. When
        // the call moves on to track 2, the path checked above is what tells, and the Seeked list
        // below must stay empty.
        if (player && c.playing == 1) {
            EXPECT_EQ(rig.factory.last->seeks, c.seeks);
        }
        EXPECT_EQ(rig.client->seeked, c.seeked);
        EXPECT_TRUE(rig.feed.shown.isEmpty()) << "no feedback image for a seek";
    }
}

TEST(Mpris, PositionIsReadLiveAndNeverSignalled)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    Rig rig(daemon);
    EXPECT_EQ(rig.client->get(QStringLiteral("Position")).toLongLong(), 0) << "stopped";
    rig.reach(State::Playing, 0);
    EXPECT_TRUE(rig.client->get(QStringLiteral("CanSeek")).toBool());
    // The position is changed in the fake output directly, and the transport is not told. A value
    // remembered from an earlier read would therefore show up as wrong on the second pass.
    for (const qlonglong at : {qlonglong(1'234'567), qlonglong(2'000'000)}) {
        rig.factory.last->position = at;
        EXPECT_EQ(rig.client->get(QStringLiteral("Position")).toLongLong(), at);
        EXPECT_EQ(rig.client->get(QStringLiteral("Position")).typeId(), QMetaType::LongLong);
    }
    // A negative position means that it is unknown. The bus must still get a usable number, so the
    // answer is 0.
    rig.factory.last->position = -1; // the output cannot tell
    EXPECT_EQ(rig.client->get(QStringLiteral("Position")).toLongLong(), 0);
    rig.client->sync();
    // std::as_const keeps the loop from detaching the shared list, which would copy it.
    for (const MprisClient::Change& change : std::as_const(rig.client->changes))
        EXPECT_FALSE(change.changed.contains(QStringLiteral("Position")));
}

TEST(Mpris, VolumeIsClampedPassedToTheOutputAndSignalledOnce)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    Rig rig(daemon);
    EXPECT_DOUBLE_EQ(rig.client->get(QStringLiteral("Volume")).toDouble(), 1.0);
    struct Step {
        double set;
        double volume;
    };
    // Volumes are held between 0 and 1, so 1.7 becomes 1.0 and -0.5 becomes 0.0. The steps are
    // ordered so that the held value differs each time, going from 1.0 to 0.4, 1.0, 0.0 and 0.25.
    // Two equal results in a row would bring no second signal and fail the count below.
    for (const Step step : {Step{0.4, 0.4}, Step{1.7, 1.0}, Step{-0.5, 0.0}, Step{0.25, 0.25}}) {
        SCOPED_TRACE(step.set);
        rig.client->changes.clear();
        EXPECT_EQ(rig.client->set(QStringLiteral("Volume"), step.set).type(),
                  QDBusMessage::ReplyMessage);
        rig.client->sync();
        EXPECT_DOUBLE_EQ(rig.client->get(QStringLiteral("Volume")).toDouble(), step.volume);
        EXPECT_DOUBLE_EQ(rig.transport.volume(), step.volume);
        // Calling back() on an empty vector is undefined, so the test stops here if the output was
        // told nothing.
        ASSERT_FALSE(rig.factory.volumes.empty());
        EXPECT_DOUBLE_EQ(rig.factory.volumes.back(), step.volume);
        ASSERT_EQ(rig.client->changes.size(), 1);
        EXPECT_EQ(rig.client->changes.at(0).changed.keys(), QStringList{MediaProperty::Volume});
        EXPECT_DOUBLE_EQ(rig.client->changes.at(0).changed.value(MediaProperty::Volume).toDouble(),
                         step.volume);
    }
    // The same volume again changes nothing.
    rig.client->changes.clear();
    // Remembered so that the repeated volume can be shown to stop before the output, and not
    // merely to go without a signal.
    const std::size_t told = rig.factory.volumes.size();
    rig.client->set(QStringLiteral("Volume"), 0.25);
    rig.client->sync();
    EXPECT_TRUE(rig.client->changes.isEmpty());
    EXPECT_EQ(rig.factory.volumes.size(), told);
}

// The URL gives the file name's own bytes, UTF-8 or not; two names that differ only in such
// bytes are two tracks.
TEST(Mpris, UrlAndTrackIdKeepTheFileNamesBytes)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    Rig rig(daemon, 0);
    // The space ends the hex escape; a hex digit straight after \xe9 would be read as part of it.
    // The name also holds a space and a #, which must come out as %20 and %23, since a bare #
    // would begin the URL's fragment. The byte itself becomes %E9.
    const QString e9 = pathFromNative("/music/caf\xe9 #1.mp3");
    const QString e8 = pathFromNative("/music/caf\xe8 #1.mp3");
    rig.bank.addObject(makeTrackRecord(e9, {}, {}, {}));
    rig.bank.addObject(makeTrackRecord(e8, {}, {}, {}));
    rig.bank.setSelectionIndex(0);
    rig.settle();
    EXPECT_EQ(rig.client->metadata().value(QStringLiteral("xesam:url")).toString(),
              QStringLiteral("file:///music/caf%E9%20%231.mp3"));
    // Both ids are asked for with row 0, so only the paths can make them differ.
    EXPECT_NE(mediaTrackId(0, e9), mediaTrackId(0, e8));
}

TEST(Mpris, OpenUriTakesLocalAlbumsAudioFilesAndFoldersOnly)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    QTemporaryDir dir;
    // Creates an empty file in the temporary folder and returns its full path. Empty is enough, as
    // these cases turn on the kind of name and on whether the file exists.
    const auto touch = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    };
    const QString song = touch(QStringLiteral("a song #1.flac"));
    const QString album = touch(QStringLiteral("Album.album"));
    // The upper-case suffixes, here and in cover.PNG, check that letter case makes no difference:
    // the sheet is still accepted and the picture still refused.
    const QString sheet = touch(QStringLiteral("Rip.CUE"));
    const QString text = touch(QStringLiteral("notes.txt"));
    const QString picture = touch(QStringLiteral("cover.PNG"));
    const QString url = QUrl::fromLocalFile(song).toString(QUrl::FullyEncoded);
    // This name cannot be written as UTF-8, so the file is created with open() from its bytes. Its
    // URL in the table carries the byte as %E9, and the path handed to the opener must lead back
    // to the same bytes.
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xe9.flac";
    {
        const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // One URI with either the error name expected or the path to be opened. The errors fall into
    // three groups: InvalidArgs for text that is not a local file URL, FileNotFound for a local
    // path with nothing there, and NotSupported for a file that exists but is of the wrong kind.
    struct UriCase {
        const char* name;
        QString uri;
        QString error; // empty: opened
        QString opened;
    };
    const UriCase cases[] = {
        {"an audio file", url, {}, song},
        {"an album document", QUrl::fromLocalFile(album).toString(), {}, album},
        {"a CUE sheet", QUrl::fromLocalFile(sheet).toString(), {}, sheet},
        {"a picture",
         QUrl::fromLocalFile(picture).toString(),
         QStringLiteral("org.mpris.MediaPlayer2.Error.NotSupported"),
         {}},
        {"another kind of file",
         QUrl::fromLocalFile(text).toString(),
         QStringLiteral("org.mpris.MediaPlayer2.Error.NotSupported"),
         {}},
        {"a missing file",
         QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.mp3"))).toString(),
         QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
         {}},
        {"a name that is not UTF-8",
         QString::fromLatin1("file://" + latin1.toPercentEncoding("/")),
         {},
         pathFromNative(latin1)},
        {"a folder", QUrl::fromLocalFile(dir.path()).toString(), {}, dir.path()},
        {"another scheme",
         QStringLiteral("https://example.org/a.mp3"),
         QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
         {}},
        {"a relative path",
         QStringLiteral("music/a.mp3"),
         QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
         {}},
        {"nothing", QString(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), {}},
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(daemon);
        QStringList opened;
        // Accepts what MediaControls::opens() accepts and notes the path, so the list shows both
        // that the opener was reached and which path it got after the URL was decoded.
        rig.opener = [&](const QString& path) {
            if (!MediaControls::opens(path, QFileInfo(path).isDir()))
                return false;
            opened << path;
            return true;
        };
        const QDBusMessage reply = rig.client->call(QStringLiteral("OpenUri"), {c.uri});
        if (c.error.isEmpty()) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                << reply.errorMessage().toStdString();
            EXPECT_EQ(opened, QStringList{c.opened});
        } else {
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), c.error);
            EXPECT_TRUE(opened.isEmpty());
        }
        // OpenUri by itself must not start the transport, whether the URI was taken or refused.
        EXPECT_EQ(rig.transport.state(), State::Stopped);
    }
}

TEST(Mpris, LoopStatusIsReadWrittenAndSignalledAndShuffleStaysOff)
{
    PrivateBus daemon;
    ASSERT_TRUE(daemon.isUp()) << "needs dbus-daemon";
    Rig rig(daemon);
    rig.reach(State::Playing, 2); // the last track: Next can go on only when repeating
    const QString loop = QStringLiteral("LoopStatus");
    EXPECT_EQ(rig.client->get(loop).toString(), QStringLiteral("None"));
    EXPECT_FALSE(rig.client->get(QStringLiteral("CanGoNext")).toBool());
    struct Step {
        const char* set;
        Transport::Repeat repeat;
        bool signalled;
    };
    // Each step starts from the repeat mode the one before it left. Setting "Playlist" twice gives
    // one signal, since the second changes nothing. "Sometimes" is no known value, and "track"
    // fails because letter case counts; both leave the mode at Track without a signal.
    const Step steps[] = {{"Playlist", Transport::Repeat::Album, true},
                          {"Playlist", Transport::Repeat::Album, false},
                          {"Track", Transport::Repeat::Track, true},
                          {"Sometimes", Transport::Repeat::Track, false},
                          {"track", Transport::Repeat::Track, false},
                          {"None", Transport::Repeat::Off, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.set);
        rig.client->changes.clear();
        rig.client->set(loop, QString::fromLatin1(step.set));
        rig.client->sync();
        EXPECT_EQ(rig.transport.repeat(), step.repeat);
        EXPECT_EQ(rig.client->get(loop).toString(), loopStatusName(step.repeat));
        ASSERT_EQ(rig.client->changes.size(), step.signalled ? 1 : 0);
        if (step.signalled) {
            // Followed through the steps: going from off to Album turns CanGoNext to true, so it
            // is in the signal. Album to Track leaves it true, so it is absent. Track to None
            // turns it back to false, so it is there again.
            const QVariantMap& changed = rig.client->changes.at(0).changed;
            EXPECT_EQ(changed.value(loop).toString(), loopStatusName(step.repeat));
            // On the last track, Next is possible exactly while repeating.
            EXPECT_EQ(changed.contains(QStringLiteral("CanGoNext")),
                      step.repeat != Transport::Repeat::Track);
        }
    }

    // A change from inside the player (the menu) is signalled the same way.
    rig.client->changes.clear();
    // The steps ended with repeating off, so this is a real change and must bring exactly one
    // signal.
    rig.transport.setRepeat(Transport::Repeat::Album);
    rig.client->sync();
    ASSERT_EQ(rig.client->changes.size(), 1);
    EXPECT_EQ(rig.client->changes.at(0).changed.value(loop).toString(), QStringLiteral("Playlist"));
    EXPECT_TRUE(rig.client->get(QStringLiteral("CanGoNext")).toBool());

    EXPECT_FALSE(rig.client->get(QStringLiteral("Shuffle")).toBool());
    // Volume and LoopStatus can be set, but a write to Shuffle is answered with an error, and the
    // second read shows that the value has not moved.
    EXPECT_EQ(rig.client->set(QStringLiteral("Shuffle"), true).type(), QDBusMessage::ErrorMessage);
    EXPECT_FALSE(rig.client->get(QStringLiteral("Shuffle")).toBool());
}
