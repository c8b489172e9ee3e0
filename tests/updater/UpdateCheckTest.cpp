/*
 * Tests the check for a new version, from reading numbers out of version texts to bringing the
 * update panel forward. The number functions are tested alone; after that a feed is served by a
 * local server, a view runs its check, and the rig's panel counts how often it was brought
 * forward, which tells whether an update was offered. A feed that fails, is malformed or offers
 * nothing newer must leave the panel back. Two tests put the real panel window in place of the
 * rig's, to see timing, visibility and buttons as a user would.
 */
#include "support/UpdaterRig.h"
#include "updater/UpdateNumbers.h"
#include "updater/UpdatePanelWindow.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The two ends of the range at which numbers that are too large or too small stop.
constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();

// Runs one check to its end; true when it brought the panel forward.
bool runCheck(UpdaterRig& rig, MendView& view)
{
    // Connected before the check starts: a check that ends within the call has already signalled
    // by the time wait() would begin.
    QSignalSpy finished(&view, &MendView::checkFinished);
    // A rig may run many checks, so the rise of the count matters and not its value.
    const int before = rig.panel.fronted;
    view.VQVers();
    // A check that never ends is reported here as a failure after 15 s, and the function still
    // returns a result.
    EXPECT_TRUE(finished.count() == 1 || finished.wait(15000));
    return rig.panel.fronted > before;
}

} // namespace

// Blanks at the front are skipped, one sign may follow, then digits are read up to the first other
// character. Without digits the result is 0, and a number outside the range becomes the nearest
// limit.
TEST(UpdateNumbers, LeadingIntegersSaturateInsteadOfOverflowing)
{
    // "- 5" gives 0 because the sign must touch its digits. The Arabic digit gives 0 because only
    // 0 to 9 count. 9223372036854775807 is the largest value itself, and the longer number after
    // it stops there too.
    const struct {
        const char* text;
        std::int64_t value;
    } rows[] = {
        {"12b3", 12},
        {"", 0},
        {"abc", 0},
        {"  \t-7x", -7},
        {"+5", 5},
        {"- 5", 0},
        {"٣", 0},
        {"9223372036854775807", maxInt},
        {"99999999999999999999999", maxInt},
        {"-9223372036854775808", minInt},
        {"-99999999999999999999999", minInt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(update::leadingInteger(QString::fromUtf8(row.text)), row.value) << row.text;
}

TEST(UpdateNumbers, VersionsSystemsAndNames)
{
    using update::minimumSystemNumber;
    // The dots are taken out and the rest is read as one number, so "1.2.3" becomes 123 and "2.10"
    // becomes 210. The number of digits therefore matters: "1.10" is 110 and lies below "1.9.1",
    // which is 191.
    EXPECT_EQ(update::versionNumber(QStringLiteral("1.2.3")), 123);
    EXPECT_EQ(update::versionNumber(QStringLiteral("2.10")), 210);
    // A missing version counts as 0.
    EXPECT_EQ(update::versionNumber(std::nullopt), 0);
    // Twenty digits without the dots, about 1.2e19, are more than 64 signed bits hold, so the
    // result stops at the limit.
    EXPECT_EQ(update::versionNumber(QStringLiteral("1.2.3.4.5.6.7.8.9.0.1.2.3.4.5.6.7.8.9.0")),
              maxInt);
    // Here the parts keep their weight: 10 * 100 + 9 = 1009, so 10.9 stays below 10.10, which is
    // 1010.
    EXPECT_EQ(minimumSystemNumber(QStringLiteral("10.9")), 1009u);
    // Pieces after the second are ignored, so 10.10.3 is the same as 10.10.
    EXPECT_EQ(minimumSystemNumber(QStringLiteral("10.10.3")), 1010u);
    // A missing second piece counts as 0.
    EXPECT_EQ(minimumSystemNumber(QStringLiteral("10")), 1000u);
    // No minimum gives 0, which any system number reaches.
    EXPECT_EQ(minimumSystemNumber(std::nullopt), 0u);
    // -10 * 100 + 10 = -990, which as an unsigned number is close to 2^64. No real system reaches
    // that, so a negative minimum never qualifies.
    EXPECT_EQ(minimumSystemNumber(QStringLiteral("-10.10")), static_cast<std::uint64_t>(-990));
    // The first piece already stops at the limit. Multiplying it by 100 must stop there as well
    // and not wrap round to a small number that any system would meet.
    EXPECT_EQ(minimumSystemNumber(QStringLiteral("99999999999999999999.5")),
              static_cast<std::uint64_t>(maxInt));
    // The running system is put on the same scale as the minimum, 6 * 100 + 1 = 601, so the two
    // can be compared directly.
    EXPECT_EQ(update::systemNumber(QStringLiteral("6.1.0")), 601u);
    // The rest of a kernel release text, after the second piece, has no effect.
    EXPECT_EQ(update::systemNumber(QStringLiteral("6.1.0-18-amd64")), 601u);
    EXPECT_EQ(update::systemNumber(QStringLiteral("10.10.5")), 1010u);
    EXPECT_EQ(update::systemNumber(QStringLiteral("11.3")), 1103u);
    // The flat form is used in file names on the server: lower case, without blanks or
    // apostrophes.
    EXPECT_EQ(update::flatName(QStringLiteral("Sound Deck")), QStringLiteral("sounddeck"));
    EXPECT_EQ(update::flatName(QStringLiteral("Ann's Deck")), QStringLiteral("annsdeck"));
    EXPECT_EQ(MendView::pullFrom(QStringLiteral("."), QStringLiteral("1.2.3")),
              QStringLiteral("123"));
    // Only the exact "ab" in the middle is taken out. "Ab" differs in case and stays, and the
    // pieces left on either side are simply joined.
    EXPECT_EQ(MendView::pullFrom(QStringLiteral("ab"), QStringLiteral("xAbabx")),
              QStringLiteral("xAbx"));
    // An absent text stays absent and does not turn into an empty one.
    EXPECT_EQ(MendView::pullFrom(QStringLiteral("."), std::nullopt), std::nullopt);
}

// An update is offered when the first entry with exactly the player's name has a version number
// above the installed one and a minimum that the system reaches. That first entry decides alone:
// if it does not qualify, later ones with the same name are not tried.
TEST(UpdateCheck, FeedsAndVersionsTable)
{
    // Version 1.2.4 gives 124 and the minimum 10.10 gives 1010. Against an installed 1.2.3, which
    // is 123, a system of 1012 or 1010 is offered the update and one of 1009 is not.
    const QByteArray newer = R"([{"name":"Platterly","dots":"10.10","vers":"1.2.4"}])";
    // clang-format off
    const struct {
        const char* name;
        // Holds bytes and not a literal because the row for deep nesting builds its feed at run
        // time: 100,000 opening brackets and as many closing ones, which the parser has to refuse
        // without running out of stack.
        QByteArray feed;
        // Read the same way as the feed's version. In the row with huge equal versions both stop
        // at the same limit, so neither is newer.
        const char* installed;
        // Already on the scale of major * 100 + minor, so 601 is 6.1. A minimum of "0.-1" gives
        // -1, the largest unsigned number, and is out of reach for 1012.
        std::uint64_t system;
        bool shown;
    } rows[] = {
        {.name = "newer on a newer system", .feed = newer, .installed = "1.2.3", .system = 1012,
         .shown = true},
        {.name = "system older than the minimum", .feed = newer, .installed = "1.2.3",
         .system = 1009, .shown = false},
        {.name = "system exactly the minimum", .feed = newer, .installed = "1.2.3", .system = 1010,
         .shown = true},
        {.name = "equal version is not newer", .feed = newer, .installed = "1.2.4", .system = 1012,
         .shown = false},
        {.name = "versions compare as digit strings",
         .feed = R"([{"name":"Platterly","vers":"1.9.1"}])", .installed = "1.10",
         .system = 601, .shown = true},
        {.name = "2.0 is older than 1.9.1", .feed = R"([{"name":"Platterly","vers":"2.0"}])",
         .installed = "1.9.1", .system = 601, .shown = false},
        {.name = "first match decides",
         .feed = R"([{"name":"Platterly","vers":"1.2.3"},{"name":"Platterly","vers":"9.9"}])",
         .installed = "1.2.3", .system = 601, .shown = false},
        {.name = "first match with too new a system decides",
         .feed = R"([{"name":"Platterly","dots":"99.0","vers":"9.9"},{"name":"Platterly","vers":"9.9"}])",
         .installed = "1.0", .system = 601, .shown = false},
        {.name = "other names are skipped",
         .feed = R"([{"name":"Other","vers":"9.9"},{"name":"Platterly","vers":"1.2.4"}])",
         .installed = "1.2.3", .system = 601, .shown = true},
        {.name = "name differing in case", .feed = R"([{"name":"platterly","vers":"9.9"}])",
         .installed = "1.0", .system = 601, .shown = false},
        {.name = "name with a trailing space", .feed = R"([{"name":"Platterly ","vers":"9.9"}])",
         .installed = "1.0", .system = 601, .shown = false},
        {.name = "dots pieces after the second ignored",
         .feed = R"([{"name":"Platterly","dots":"10.10.3","vers":"2"}])", .installed = "1",
         .system = 1010, .shown = true},
        {.name = "dots 10.10.3 is above 10.9",
         .feed = R"([{"name":"Platterly","dots":"10.10.3","vers":"2"}])", .installed = "1",
         .system = 1009, .shown = false},
        {.name = "absent dots: every system", .feed = R"([{"name":"Platterly","vers":"2"}])",
         .installed = "1", .system = 0, .shown = true},
        {.name = "negative dots never qualify",
         .feed = R"([{"name":"Platterly","dots":"-10.10","vers":"2"}])", .installed = "1",
         .system = 1012, .shown = false},
        {.name = "negative minor never qualifies",
         .feed = R"([{"name":"Platterly","dots":"0.-1","vers":"2"}])", .installed = "1",
         .system = 1012, .shown = false},
        {.name = "dots without a dot is a major",
         .feed = R"([{"name":"Platterly","dots":"6","vers":"2"}])", .installed = "1",
         .system = 601, .shown = true},
        {.name = "dots without a dot, too new",
         .feed = R"([{"name":"Platterly","dots":"7","vers":"2"}])", .installed = "1",
         .system = 601, .shown = false},
        {.name = "huge dots",
         .feed = R"([{"name":"Platterly","dots":"99999999999999999999.1","vers":"2"}])",
         .installed = "1", .system = 601, .shown = false},
        {.name = "huge vers saturates",
         .feed = R"([{"name":"Platterly","vers":"99999999999999999999999"}])",
         .installed = "1.2.3", .system = 601, .shown = true},
        {.name = "huge equal versions",
         .feed = R"([{"name":"Platterly","vers":"99999999999999999999"}])",
         .installed = "99999999999999999999", .system = 601, .shown = false},
        {.name = "absent vers", .feed = R"([{"name":"Platterly"}])", .installed = "1.0",
         .system = 601, .shown = false},
        {.name = "vers without digits", .feed = R"([{"name":"Platterly","vers":"beta"}])",
         .installed = "0", .system = 601, .shown = false},
        {.name = "vers with a leading integer", .feed = R"([{"name":"Platterly","vers":"12b3"}])",
         .installed = "1.1", .system = 601, .shown = true},
        {.name = "empty array", .feed = "[]", .installed = "1.0", .system = 601, .shown = false},
        {.name = "top level object", .feed = R"({"name":"Platterly","vers":"9.9"})",
         .installed = "1.0", .system = 601, .shown = false},
        {.name = "top level string", .feed = R"("Platterly")", .installed = "1.0", .system = 601,
         .shown = false},
        {.name = "top level number", .feed = "5", .installed = "1.0", .system = 601,
         .shown = false},
        {.name = "not JSON", .feed = "<html><body>Oops</body></html>", .installed = "1.0",
         .system = 601, .shown = false},
        {.name = "empty body", .feed = "", .installed = "1.0", .system = 601, .shown = false},
        {.name = "elements that are not objects",
         .feed = R"([1,"Platterly",null,[],true,{"name":"Platterly","vers":"9.9"}])",
         .installed = "1.0", .system = 601, .shown = true},
        {.name = "name not a string", .feed = R"([{"name":["Platterly"],"vers":"9.9"}])",
         .installed = "1.0", .system = 601, .shown = false},
        {.name = "vers not a string counts as absent", .feed = R"([{"name":"Platterly","vers":9}])",
         .installed = "1.0", .system = 601, .shown = false},
        {.name = "dots not a string counts as absent",
         .feed = R"([{"name":"Platterly","dots":99.0,"vers":"9.9"}])", .installed = "1.0",
         .system = 601, .shown = true},
        {.name = "deep nesting", .feed = QByteArray(100000, '[') + QByteArray(100000, ']'),
         .installed = "1.0", .system = 601, .shown = false},
    };
    // clang-format on

    UpdaterRig rig;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row puts its feed at the same path, before the view that will ask for it runs its
        // check.
        rig.server.route(QStringLiteral("/xapp.json"), {200, row.feed});
        // Every row gets a new view, since the installed version and the system are given when it
        // is made.
        MendView& view = rig.makeView(QStringLiteral("Platterly"),
                                      QString::fromLatin1(row.installed), row.system);
        EXPECT_EQ(runCheck(rig, view), row.shown);
    }
    // One request for each row: a feed that cannot be used is not asked for a second time, and no
    // row was answered without the server.
    EXPECT_EQ(rig.server.requests.size(), static_cast<qsizetype>(std::size(rows)));
    EXPECT_EQ(rig.server.requests.value(0), QStringLiteral("/xapp.json"));
}

// The check runs by itself at start-up, so when it fails the user sees neither the panel nor a
// message.
TEST(UpdateCheck, FailedFetchesEndTheCheckSilently)
{
    // This feed would be offered if it were accepted, so a 404 or 500 reply that carries it shows
    // that the status counts and not only the body.
    const QByteArray good = R"([{"name":"Platterly","vers":"9.9.9"}])";
    // After status and body a reply gives a delay in milliseconds, the number of bytes after which
    // to cut the connection (-1 for no cut) and a number of bytes to stream. In the last row the
    // padding is blanks, which JSON allows, so that feed would parse; only its size can be the
    // reason for refusal.
    const struct {
        const char* name;
        LocalHttpServer::Reply reply;
    } rows[] = {
        {"not found", {404, good}},
        {"server error", {500, good}},
        {"cut off mid-body", {200, good, 0, 10}},
        {"50 MB without a length", {200, {}, 0, -1, 50 << 20}},
        {"50 MB announced", {200, QByteArray(50 << 20, ' ') + good}},
    };
    // Both ways of fetching must treat each failure alike.
    for (const Fetcher kind : bothFetchers) {
        SCOPED_TRACE(fetcherName(kind));
        // A new rig for each fetcher, so that the count of streamed bytes belongs to that fetcher
        // alone.
        UpdaterRig rig(kind);
        rig.server.route(QStringLiteral("/xapp.json"), {200, good});
        // Shows that rig and feed work, so the refusals below come from the replies. If this fails
        // there is no point in going on.
        ASSERT_TRUE(runCheck(rig, rig.makeView())); // the same feed, served well
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            rig.server.route(QStringLiteral("/xapp.json"), row.reply);
            EXPECT_FALSE(runCheck(rig, rig.makeView()));
            EXPECT_TRUE(rig.panel.messages.isEmpty());
        }
        // The stream was given up long before its end.
        EXPECT_LT(rig.server.bytesStreamed, 20 << 20);

        // Nothing is expected to listen on port 1, so here the connection itself fails and there
        // is no reply to judge.
        rig.settings.server = QStringLiteral("http://127.0.0.1:1/");
        EXPECT_FALSE(runCheck(rig, rig.makeView()));
    }
}

// Which values of "VQ" switch the check off: tests/app/SettingsTest.cpp.
TEST(UpdateCheck, CheckSwitchedOffMakesNoRequest)
{
    UpdaterRig rig;
    rig.server.route(QStringLiteral("/xapp.json"),
                     {200, R"([{"name":"Platterly","vers":"9.9.9"}])"});
    // Off first and on afterwards, with the same feed: the second half proves that the first was
    // quiet because of the setting.
    rig.settings.checkOff = true;
    EXPECT_FALSE(runCheck(rig, rig.makeView()));
    EXPECT_TRUE(rig.server.requests.isEmpty());
    rig.settings.checkOff = false;
    EXPECT_TRUE(runCheck(rig, rig.makeView()));
    // Only the second check shows up in the list.
    EXPECT_EQ(rig.server.requests, QStringList{QStringLiteral("/xapp.json")});
}

TEST(UpdateCheck, DefaultsAreHttpsAndTheRunningBundle)
{
    EXPECT_TRUE(MendView::defaultServer.startsWith(QStringLiteral("https://")));
    // Page and archive names are appended directly to the base address, so it has to end in a
    // slash.
    EXPECT_TRUE(MendView::defaultServer.endsWith(u'/'));
    UpdaterRig rig;
    // Without a server setting the view must fall back on its built-in address.
    rig.settings.server.reset();
    // The slash at the end is deliberate: the path reported for the installed application further
    // down has none.
    rig.runningFrom = QStringLiteral("/opt/Platterly.app/");
    MendView& view = rig.makeView();
    EXPECT_EQ(view.baseUrl(), MendView::defaultServer);
    // No setting gives no folder here. The running bundle is used by installedApplication(), not
    // by this function.
    EXPECT_EQ(view.applicationsFolder(), std::nullopt);
    EXPECT_EQ(view.installedApplication(), QStringLiteral("/opt/Platterly.app"));
    // Changed after the view was made, and the same view answers differently below: the settings
    // are read at each call and not kept from the start.
    rig.settings.applicationsFolder = QStringLiteral("~/.local/lib/platterly");
    EXPECT_EQ(view.applicationsFolder(), rig.home.path() + QStringLiteral("/.local/lib/platterly"));
    // With a folder set, the target is that folder plus the bundle name, and the bundle under /opt
    // no longer matters.
    EXPECT_EQ(view.installedApplication(),
              rig.home.path() + QStringLiteral("/.local/lib/platterly/Platterly.app"));
    // Ends in a slash, so a file name can be appended to it as it is.
    EXPECT_EQ(view.down(), rig.home.file(QStringLiteral("Downloads/")));
}

TEST(UpdateCheck, ReleaseNotesOpenTheFlatNamedPage)
{
    UpdaterRig rig;
    // The sender is not needed for this action, so null will do. "Ann's Deck" becomes annsdeck in
    // the address.
    rig.makeView(QStringLiteral("Ann's Deck")).revs(nullptr);
    EXPECT_EQ(rig.browser.opened,
              QList<QUrl>{QUrl(rig.server.base() + QStringLiteral("annsdeck.html"))});
}

// Start-up never waits on the network: with a slow server the check returns at once and
// the panel comes forward later, only once the whole check has run.
TEST(UpdateCheck, SlowServerDoesNotDelayStartUp)
{
    UpdaterRig rig;
    rig.server.route(QStringLiteral("/xapp.json"),
                     {200, R"([{"name":"Platterly","vers":"9.9"}])", 1500});
    // The real window takes the place of the rig's panel, so that its visibility can be checked.
    UpdatePanelWindow window(rig.text);
    SignedBundleVerifier verifier(rig.keys.publicKey, testAppId, QStringLiteral("1.0"));
    // Built by hand because makeView() would use the rig's panel. Window and verifier are declared
    // before the view, so they are destroyed after it and stay valid for as long as it may use
    // them.
    MendView view(BundleInfo{QStringLiteral("Platterly"), QStringLiteral("1.0"), rig.runningFrom},
                  601,
                  MendView::Services{rig.settings, window, rig.web, rig.unpacker, verifier,
                                     rig.trash, rig.browser, rig.text});
    QSignalSpy finished(&view, &MendView::checkFinished);
    QElapsedTimer clock;
    clock.start();
    view.awakeFromNib();
    // The server holds its reply back for 1500 ms, so a start that waited for it could not stay
    // under 500 ms.
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(finished.wait(10000));
    // Slightly under the server's delay to allow for coarse timers. It confirms that the reply
    // really was late, without which the check on a quick start would mean little.
    EXPECT_GE(clock.elapsed(), 1400);
    // By the time the check signals its end, the panel must already be showing.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.installButton()->isVisible());
}

TEST(UpdateCheck, UnansweredFeedTimesOut)
{
    for (const Fetcher kind : bothFetchers) {
        SCOPED_TRACE(fetcherName(kind));
        UpdaterRig rig(kind);
        rig.server.route(QStringLiteral("/xapp.json"),
                         {200, R"([{"name":"Platterly","vers":"9.9"}])", 60000});
        MendView& view = rig.makeView();
        // Far shorter than the 60 s the server waits before it answers, so only the view's own
        // time limit can end this check quickly.
        view.setFeedTimeout(std::chrono::milliseconds(300));
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(runCheck(rig, view));
        // A loose bound: it leaves room for a slow machine or a helper process, yet stays far
        // below the server's delay and the 15 s that runCheck() allows.
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

// The assembled panel: its buttons send the two actions, and the installation hides the
// install button and shows the status text.
TEST(UpdatePanel, ButtonsSendTheActions)
{
    UpdaterRig rig;
    UpdatePanelWindow window(rig.text);
    SignedBundleVerifier verifier(rig.keys.publicKey, testAppId, QStringLiteral("1.0"));
    MendView view(BundleInfo{QStringLiteral("Platterly"), QStringLiteral("1.0"), rig.runningFrom},
                  601,
                  MendView::Services{rig.settings, window, rig.web, rig.unpacker, verifier,
                                     rig.trash, rig.browser, rig.text});
    // The window does not know the view; it only calls the two functions it is given. Both refer
    // to locals of this test, so no click may come after the test has ended.
    window.setActions([&] { view.QXUPSave(&window); }, [&] { view.revs(&window); });
    // Qt reports a child as visible only while its window is shown, so the checks on button and
    // spinner need this.
    window.makeKeyAndOrderFront();

    QTest::mouseClick(window.notesButton(), Qt::LeftButton);
    EXPECT_EQ(rig.browser.opened,
              QList<QUrl>{QUrl(rig.server.base() + QStringLiteral("platterly.html"))});

    // The release notes must not have started an installation, so the spy is set up only now and
    // sees just the one that follows.
    QSignalSpy finished(&view, &MendView::installFinished);
    QTest::mouseClick(window.installButton(), Qt::LeftButton);
    // Checked straight after the click, before events are processed again: the button has to
    // vanish within the click itself, so that it cannot be pressed twice.
    EXPECT_FALSE(window.installButton()->isVisible());
    EXPECT_TRUE(window.spinner()->isVisible());
    ASSERT_TRUE(finished.wait(10000)); // nothing is served: the download fails
    // The spinner has to stop after a failure too, or the panel would seem to be working for ever.
    EXPECT_FALSE(window.spinner()->isVisible());
    EXPECT_EQ(window.message()->text(), QStringLiteral("Error. Try later."));
    // The archive was asked for once, under the flat name. The release notes add no request,
    // because the rig's browser only records the address.
    EXPECT_EQ(rig.server.requests, QStringList{QStringLiteral("/apps/platterly.zip")});
}
