/*
 * Runs the real sleep inhibitor against fake desktop services on a private bus and counts the
 * locks it takes and releases. The first tests drive the inhibitor directly: which service is
 * chosen, what happens when a release overtakes the reply, and what follows a late refusal. The
 * last puts a transport on top and plays a script of user actions. Since requests and replies
 * travel over the bus, a count is first waited for; where a further call would be wrong, the bus
 * is settled before the count is checked again.
 */
#include "core/AlbumList.h"
#include "linux/DBusSleepInhibitor.h"
#include "playback/Transport.h"
#include "support/FakeDesktop.h"
#include "support/PlaybackFakes.h"
#include "support/SleepInhibitorRig.h"
#include "support/Wait.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
using Service = DBusSleepInhibitor::Service;

const QString PowerName = QStringLiteral("org.freedesktop.PowerManagement");
const QString PowerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString GnomeName = QStringLiteral("org.gnome.SessionManager");
const QString GnomePath = QStringLiteral("/org/gnome/SessionManager");
const QString LoginName = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString Reason = QStringLiteral("Playing Music");

// The fakes on a bus of their own; logind's "system bus" is that bus too.
struct Desk : SleepInhibitorRig {
    FakePowerManagement power;
    FakeGnomeSession gnome;
    FakeLogind logind;

    // Puts one fake on the bus under the name and path given above. A failed assertion here leaves
    // this function only, so the test itself goes on.
    void publish(Service service)
    {
        bool ok = false;
        switch (service) {
        case Service::Portal:
            ok = publishPortal();
            break;
        case Service::PowerManagement:
            ok = fakes.publish(PowerName, PowerPath, &power);
            break;
        case Service::GnomeSession:
            ok = fakes.publish(GnomeName, GnomePath, &gnome);
            break;
        case Service::Logind:
            ok = fakes.publish(LoginName, LoginPath, &logind);
            break;
        case Service::None:
            ok = true;
            break;
        }
        ASSERT_TRUE(ok);
    }
    InhibitLog& log(Service service)
    {
        switch (service) {
        case Service::Portal:
            return portal.log;
        case Service::PowerManagement:
            return power.log;
        case Service::GnomeSession:
            return gnome.log;
        case Service::Logind:
            // A logind lock is a file descriptor, given back by closing it and not by a call. So
            // hungUp() runs before the log is read, here and on every poll of a waiting
            // comparison.
            logind.hungUp();
            return logind.log;
        case Service::None:
            break;
        }
        // The function returns a reference, so the log for no service has to outlive the call.
        static InhibitLog none;
        return none;
    }
};
} // namespace

TEST(DBusSleepInhibitor, TakesTheFirstServiceThatGrantsAndReleasesIt)
{
    struct Row {
        const char* name;
        QList<Service> present;
        bool portalFails;
        Service expected;
    };
    // Each row lists the services present and the one that must end up with the lock. With the
    // portal and the power manager present and the portal failing, the power manager is expected.
    const Row rows[] = {
        {"portal first",
         {Service::Portal, Service::PowerManagement, Service::Logind},
         false,
         Service::Portal},
        {"no portal: power manager",
         {Service::PowerManagement, Service::GnomeSession},
         false,
         Service::PowerManagement},
        {"portal erring: power manager",
         {Service::Portal, Service::PowerManagement},
         true,
         Service::PowerManagement},
        {"only the GNOME session",
         {Service::GnomeSession, Service::Logind},
         false,
         Service::GnomeSession},
        {"only logind", {Service::Logind}, false, Service::Logind},
        {"nothing at all: silent", {}, false, Service::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new bus and new fakes for each row, so that neither services nor counts carry over.
        Desk desk;
        ASSERT_TRUE(desk.daemon.isUp()) << "needs dbus-daemon";
        for (Service s : row.present)
            desk.publish(s);
        if (row.portalFails)
            desk.portal.answer = FakePortal::Answer::Fail;

        desk.inhibitor.inhibit(Reason);
        // Waits for the end of the whole search, since with no service present there is no take to
        // wait for.
        TRY_VERIFY_WITH_TIMEOUT(!desk.inhibitor.isPending(), 5000);
        EXPECT_EQ(desk.inhibitor.heldService(), row.expected);
        // The expected service has one take and the others none. A portal that fails must
        // therefore show 0 as well.
        for (Service s : row.present)
            EXPECT_EQ(desk.log(s).takes, s == row.expected ? 1 : 0);
        if (row.expected == Service::None)
            continue;

        const InhibitLog& log = desk.log(row.expected);
        EXPECT_EQ(log.reason, Reason);
        switch (row.expected) {
        case Service::Portal:
        case Service::GnomeSession:
            EXPECT_EQ(log.flags, 4u) << "suspend only";
            break;
        case Service::Logind:
            EXPECT_EQ(desk.logind.what, QStringLiteral("idle"));
            EXPECT_EQ(desk.logind.mode, QStringLiteral("block"));
            EXPECT_EQ(desk.logind.hungUp(), 0) << "the lock is held";
            break;
        default:
            break;
        }

        desk.inhibitor.uninhibit();
        // The log is fetched anew on each poll, which for logind also looks again for a closed
        // descriptor.
        TRY_COMPARE_WITH_TIMEOUT(desk.log(row.expected).releases, 1, 5000);
        EXPECT_EQ(desk.inhibitor.heldService(), Service::None);
        if (row.expected == Service::PowerManagement) {
            // The cookie handed back must be the one granted, and the list of one element shows
            // that it went back once.
            EXPECT_EQ(desk.power.released, QList<uint>{desk.power.lastCookie});
        }
        if (row.expected == Service::GnomeSession) {
            EXPECT_EQ(desk.gnome.released, QList<uint>{desk.gnome.lastCookie});
        }
    }
}

TEST(DBusSleepInhibitor, ReleaseWantedBeforeTheReplyHappensOnceItArrives)
{
    Desk desk;
    ASSERT_TRUE(desk.daemon.isUp()) << "needs dbus-daemon";
    desk.publish(Service::Portal);
    desk.portal.answer = FakePortal::Answer::Delay;

    desk.inhibitor.inhibit(Reason);
    // The request has reached the portal and only its answer is outstanding, so the uninhibit
    // below falls in between.
    TRY_COMPARE(desk.portal.log.takes, 1);
    desk.inhibitor.uninhibit();
    // Nothing can be released before the reply, so the zero is checked only after the bus has
    // settled.
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.portal.log.releases, 0);
    desk.portal.answerDelayed();
    TRY_COMPARE(desk.portal.log.releases, 1);
    EXPECT_EQ(desk.inhibitor.heldService(), Service::None);

    // Wanted again before the reply: the one request serves, nothing is released.
    desk.inhibitor.inhibit(Reason);
    TRY_COMPARE(desk.portal.log.takes, 2);
    desk.inhibitor.uninhibit();
    desk.inhibitor.inhibit(Reason);
    desk.portal.answerDelayed();
    TRY_COMPARE(desk.inhibitor.heldService(), Service::Portal);
    ASSERT_TRUE(desk.settle());
    // Counts run on from the first round: two takes for three inhibit calls, and still the one
    // release from before.
    EXPECT_EQ(desk.portal.log.takes, 2);
    EXPECT_EQ(desk.portal.log.releases, 1);
}

TEST(DBusSleepInhibitor, PortalRefusingLaterFallsThroughToTheNextService)
{
    Desk desk;
    ASSERT_TRUE(desk.daemon.isUp()) << "needs dbus-daemon";
    desk.publish(Service::Portal);
    desk.publish(Service::GnomeSession);
    desk.inhibitor.inhibit(Reason);
    TRY_COMPARE(desk.inhibitor.heldService(), Service::Portal);
    // The portal first granted the lock and now withdraws it, so the inhibitor must move on
    // without a new inhibit call.
    desk.portal.refuseLast();
    TRY_COMPARE(desk.inhibitor.heldService(), Service::GnomeSession);
    EXPECT_EQ(desk.gnome.log.takes, 1);
    desk.inhibitor.uninhibit();
    TRY_COMPARE(desk.gnome.log.releases, 1);
    ASSERT_TRUE(desk.settle());
    // Still one take: the portal that refused is not asked a second time.
    EXPECT_EQ(desk.portal.log.takes, 1);
}

// The transport with the real inhibitor: exactly one lock while a track plays.
TEST(DBusSleepInhibitor, TransportHoldsOneLockExactlyWhilePlaying)
{
    Desk desk;
    ASSERT_TRUE(desk.daemon.isUp()) << "needs dbus-daemon";
    desk.publish(Service::Portal);
    AlbumList bank;
    for (const char* name : {"a", "b", "c"})
        bank.addObject(
            makeTrackRecord(QStringLiteral("/music/%1.mp3").arg(QLatin1String(name)), {}, {}, {}));
    FakePlayerFactory factory;
    FakeOverlay feed;
    FakeDesktop desktop;
    Transport transport(bank, factory, feed, desk.inhibitor, desktop.sheets, desktop.text);
    int user = 0;

    enum class Step { Play, Next, Previous, End, Pause, Stop, MissingNext, EndOfAlbum };
    struct Row {
        const char* name;
        Step step;
        int takes;    // Inhibit calls so far
        int releases; // Close calls so far
    };
    // The counts are running totals. Changing tracks keeps the lock, so "next" stays at 1 and 0;
    // pausing releases it (1, 1) and resuming takes a new one (2, 1).
    const Row script[] = {
        {"play", Step::Play, 1, 0},          {"next", Step::Next, 1, 0},
        {"previous", Step::Previous, 1, 0},  {"track ends, the next plays", Step::End, 1, 0},
        {"pause", Step::Pause, 1, 1},        {"resume", Step::Play, 2, 1},
        {"stop", Step::Stop, 2, 2},          {"stop again", Step::Stop, 2, 2},
        {"play", Step::Play, 3, 2},          {"next onto a missing file", Step::MissingNext, 3, 3},
        {"play it again", Step::Play, 4, 3}, {"to the album's end", Step::EndOfAlbum, 4, 4},
    };
    for (const Row& row : script) {
        SCOPED_TRACE(row.name);
        switch (row.step) {
        case Step::Play:
            transport.whip(&user);
            break;
        case Step::Next:
            transport.skip(&user);
            break;
        case Step::Previous:
            transport.past(&user);
            break;
        case Step::End:
            factory.last->finish(true);
            break;
        // The same call as for Play: whip() toggles, and the counts in the row tell which way it
        // must have gone.
        case Step::Pause:
            transport.whip(&user);
            break;
        case Step::Stop:
            transport.dead();
            break;
        case Step::MissingNext:
            // Row 1 is made missing, so this step relies on the first track playing when skip() is
            // called. The set is cleared and the alert answered, so that the next row can play
            // again.
            factory.missing.insert(bank.arrangedObjects().at(1).value(TrackKey::Path));
            transport.skip(&user);
            factory.missing.clear();
            desktop.sheets.finish(AlertFirstButtonReturn);
            break;
        case Step::EndOfAlbum:
            // The number of tracks left depends on where playing began, so each is ended until the
            // transport stops. The last player is read afresh on each pass, as the next track may
            // bring a new one.
            while (factory.last && transport.state() == Transport::State::Playing)
                factory.last->finish(true);
            break;
        }
        TRY_COMPARE(desk.portal.log.takes, row.takes);
        TRY_COMPARE(desk.portal.log.releases, row.releases);
        // Where a row expects the same counts as the one before, the waits above pass at once. A
        // stray take or release would show only after settling, hence the second comparison.
        ASSERT_TRUE(desk.settle());
        EXPECT_EQ(desk.portal.log.takes, row.takes);
        EXPECT_EQ(desk.portal.log.releases, row.releases);
        // Ties the lock to the transport's state, which equal totals alone would not do.
        EXPECT_EQ(desk.portal.log.holding(), transport.state() == Transport::State::Playing);
        EXPECT_EQ(desk.portal.log.reason, Reason);
    }
}
