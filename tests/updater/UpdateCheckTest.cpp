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

constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();

// Runs one check to its end; true when it brought the panel forward.
bool runCheck(UpdaterRig& rig, MendView& view)
{
    QSignalSpy finished(&view, &MendView::checkFinished);
    const int before = rig.panel.fronted;
    view.VQVers();
    EXPECT_TRUE(finished.count() == 1 || finished.wait(15000));
    return rig.panel.fronted > before;
}

} // namespace

TEST(UpdateNumbers, LeadingIntegersSaturateInsteadOfOverflowing)
{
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
    EXPECT_EQ(update::versionNumber(QStringLiteral("1.2.3")), 123);
    EXPECT_EQ(update::versionNumber(QStringLiteral("2.10")), 210);
    EXPECT_EQ(update::versionNumber(std::nullopt), 0);
    EXPECT_EQ(update::versionNumber(QStringLiteral("1.2.3.4.5.6.7.8.9.0.1.2.3.4.5.6.7.8.9.0")),
              maxInt);
    EXPECT_EQ(minimumSystemNumber(QStringLiteral("10.9")), 1009u);
    EXPECT_EQ(minimumSystemNumber(QStringLiteral("10.10.3")), 1010u);
    EXPECT_EQ(minimumSystemNumber(QStringLiteral("10")), 1000u);
    EXPECT_EQ(minimumSystemNumber(std::nullopt), 0u);
    EXPECT_EQ(minimumSystemNumber(QStringLiteral("-10.10")), static_cast<std::uint64_t>(-990));
    EXPECT_EQ(minimumSystemNumber(QStringLiteral("99999999999999999999.5")),
              static_cast<std::uint64_t>(maxInt));
    EXPECT_EQ(update::systemNumber(QStringLiteral("6.1.0")), 601u);
    EXPECT_EQ(update::systemNumber(QStringLiteral("6.1.0-18-amd64")), 601u);
    EXPECT_EQ(update::systemNumber(QStringLiteral("10.10.5")), 1010u);
    EXPECT_EQ(update::systemNumber(QStringLiteral("11.3")), 1103u);
    EXPECT_EQ(update::flatName(QStringLiteral("Sound Deck")), QStringLiteral("sounddeck"));
    EXPECT_EQ(update::flatName(QStringLiteral("Ann's Deck")), QStringLiteral("annsdeck"));
    EXPECT_EQ(MendView::pullFrom(QStringLiteral("."), QStringLiteral("1.2.3")),
              QStringLiteral("123"));
    EXPECT_EQ(MendView::pullFrom(QStringLiteral("ab"), QStringLiteral("xAbabx")),
              QStringLiteral("xAbx"));
    EXPECT_EQ(MendView::pullFrom(QStringLiteral("."), std::nullopt), std::nullopt);
}

TEST(UpdateCheck, FeedsAndVersionsTable)
{
    const QByteArray newer = R"([{"name":"Platterly","dots":"10.10","vers":"1.2.4"}])";
    const struct {
        const char* name;
        QByteArray feed;
        const char* installed;
        std::uint64_t system;
        bool shown;
    } rows[] = {
        {"newer on a newer system", newer, "1.2.3", 1012, true},
        {"system older than the minimum", newer, "1.2.3", 1009, false},
        {"system exactly the minimum", newer, "1.2.3", 1010, true},
        {"equal version is not newer", newer, "1.2.4", 1012, false},
        {"versions compare as digit strings", R"([{"name":"Platterly","vers":"1.9.1"}])", "1.10",
         601, true},
        {"2.0 is older than 1.9.1", R"([{"name":"Platterly","vers":"2.0"}])", "1.9.1", 601, false},
        {"first match decides",
         R"([{"name":"Platterly","vers":"1.2.3"},{"name":"Platterly","vers":"9.9"}])", "1.2.3", 601,
         false},
        {"first match with too new a system decides",
         R"([{"name":"Platterly","dots":"99.0","vers":"9.9"},{"name":"Platterly","vers":"9.9"}])",
         "1.0", 601, false},
        {"other names are skipped",
         R"([{"name":"Other","vers":"9.9"},{"name":"Platterly","vers":"1.2.4"}])", "1.2.3", 601,
         true},
        {"name differing in case", R"([{"name":"platterly","vers":"9.9"}])", "1.0", 601, false},
        {"name with a trailing space", R"([{"name":"Platterly ","vers":"9.9"}])", "1.0", 601,
         false},
        {"dots pieces after the second ignored",
         R"([{"name":"Platterly","dots":"10.10.3","vers":"2"}])", "1", 1010, true},
        {"dots 10.10.3 is above 10.9", R"([{"name":"Platterly","dots":"10.10.3","vers":"2"}])", "1",
         1009, false},
        {"absent dots: every system", R"([{"name":"Platterly","vers":"2"}])", "1", 0, true},
        {"negative dots never qualify", R"([{"name":"Platterly","dots":"-10.10","vers":"2"}])", "1",
         1012, false},
        {"negative minor never qualifies", R"([{"name":"Platterly","dots":"0.-1","vers":"2"}])",
         "1", 1012, false},
        {"dots without a dot is a major", R"([{"name":"Platterly","dots":"6","vers":"2"}])", "1",
         601, true},
        {"dots without a dot, too new", R"([{"name":"Platterly","dots":"7","vers":"2"}])", "1", 601,
         false},
        {"huge dots", R"([{"name":"Platterly","dots":"99999999999999999999.1","vers":"2"}])", "1",
         601, false},
        {"huge vers saturates", R"([{"name":"Platterly","vers":"99999999999999999999999"}])",
         "1.2.3", 601, true},
        {"huge equal versions", R"([{"name":"Platterly","vers":"99999999999999999999"}])",
         "99999999999999999999", 601, false},
        {"absent vers", R"([{"name":"Platterly"}])", "1.0", 601, false},
        {"vers without digits", R"([{"name":"Platterly","vers":"beta"}])", "0", 601, false},
        {"vers with a leading integer", R"([{"name":"Platterly","vers":"12b3"}])", "1.1", 601,
         true},
        {"empty array", "[]", "1.0", 601, false},
        {"top level object", R"({"name":"Platterly","vers":"9.9"})", "1.0", 601, false},
        {"top level string", R"("Platterly")", "1.0", 601, false},
        {"top level number", "5", "1.0", 601, false},
        {"not JSON", "<html><body>Oops</body></html>", "1.0", 601, false},
        {"empty body", "", "1.0", 601, false},
        {"elements that are not objects",
         R"([1,"Platterly",null,[],true,{"name":"Platterly","vers":"9.9"}])", "1.0", 601, true},
        {"name not a string", R"([{"name":["Platterly"],"vers":"9.9"}])", "1.0", 601, false},
        {"vers not a string counts as absent", R"([{"name":"Platterly","vers":9}])", "1.0", 601,
         false},
        {"dots not a string counts as absent", R"([{"name":"Platterly","dots":99.0,"vers":"9.9"}])",
         "1.0", 601, true},
        {"deep nesting", QByteArray(100000, '[') + QByteArray(100000, ']'), "1.0", 601, false},
    };

    UpdaterRig rig;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rig.server.route(QStringLiteral("/xapp.json"), {200, row.feed});
        MendView& view = rig.makeView(QStringLiteral("Platterly"),
                                      QString::fromLatin1(row.installed), row.system);
        EXPECT_EQ(runCheck(rig, view), row.shown);
    }
    EXPECT_EQ(rig.server.requests.size(), static_cast<qsizetype>(std::size(rows)));
    EXPECT_EQ(rig.server.requests.value(0), QStringLiteral("/xapp.json"));
}

TEST(UpdateCheck, FailedFetchesEndTheCheckSilently)
{
    const QByteArray good = R"([{"name":"Platterly","vers":"9.9.9"}])";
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
    for (const Fetcher kind : bothFetchers) {
        SCOPED_TRACE(fetcherName(kind));
        UpdaterRig rig(kind);
        rig.server.route(QStringLiteral("/xapp.json"), {200, good});
        ASSERT_TRUE(runCheck(rig, rig.makeView())); // the same feed, served well
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            rig.server.route(QStringLiteral("/xapp.json"), row.reply);
            EXPECT_FALSE(runCheck(rig, rig.makeView()));
            EXPECT_TRUE(rig.panel.messages.isEmpty());
        }
        // The stream was given up long before its end.
        EXPECT_LT(rig.server.bytesStreamed, 20 << 20);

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
    rig.settings.checkOff = true;
    EXPECT_FALSE(runCheck(rig, rig.makeView()));
    EXPECT_TRUE(rig.server.requests.isEmpty());
    rig.settings.checkOff = false;
    EXPECT_TRUE(runCheck(rig, rig.makeView()));
    EXPECT_EQ(rig.server.requests, QStringList{QStringLiteral("/xapp.json")});
}

TEST(UpdateCheck, DefaultsAreHttpsAndTheRunningBundle)
{
    EXPECT_TRUE(MendView::defaultServer.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(MendView::defaultServer.endsWith(u'/'));
    UpdaterRig rig;
    rig.settings.server.reset();
    rig.runningFrom = QStringLiteral("/opt/Platterly.app/");
    MendView& view = rig.makeView();
    EXPECT_EQ(view.baseUrl(), MendView::defaultServer);
    EXPECT_EQ(view.applicationsFolder(), std::nullopt);
    EXPECT_EQ(view.installedApplication(), QStringLiteral("/opt/Platterly.app"));
    rig.settings.applicationsFolder = QStringLiteral("~/.local/lib/platterly");
    EXPECT_EQ(view.applicationsFolder(), rig.home.path() + QStringLiteral("/.local/lib/platterly"));
    EXPECT_EQ(view.installedApplication(),
              rig.home.path() + QStringLiteral("/.local/lib/platterly/Platterly.app"));
    EXPECT_EQ(view.down(), rig.home.file(QStringLiteral("Downloads/")));
}

TEST(UpdateCheck, ReleaseNotesOpenTheFlatNamedPage)
{
    UpdaterRig rig;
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
    UpdatePanelWindow window(rig.text);
    SignedBundleVerifier verifier(rig.keys.publicKey, testAppId, QStringLiteral("1.0"));
    MendView view(BundleInfo{QStringLiteral("Platterly"), QStringLiteral("1.0"), rig.runningFrom},
                  601,
                  MendView::Services{rig.settings, window, rig.web, rig.unpacker, verifier,
                                     rig.trash, rig.browser, rig.text});
    QSignalSpy finished(&view, &MendView::checkFinished);
    QElapsedTimer clock;
    clock.start();
    view.awakeFromNib();
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_GE(clock.elapsed(), 1400);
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
        view.setFeedTimeout(std::chrono::milliseconds(300));
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(runCheck(rig, view));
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
    window.setActions([&] { view.QXUPSave(&window); }, [&] { view.revs(&window); });
    window.makeKeyAndOrderFront();

    QTest::mouseClick(window.notesButton(), Qt::LeftButton);
    EXPECT_EQ(rig.browser.opened,
              QList<QUrl>{QUrl(rig.server.base() + QStringLiteral("platterly.html"))});

    QSignalSpy finished(&view, &MendView::installFinished);
    QTest::mouseClick(window.installButton(), Qt::LeftButton);
    EXPECT_FALSE(window.installButton()->isVisible());
    EXPECT_TRUE(window.spinner()->isVisible());
    ASSERT_TRUE(finished.wait(10000)); // nothing is served: the download fails
    EXPECT_FALSE(window.spinner()->isVisible());
    EXPECT_EQ(window.message()->text(), QStringLiteral("Error. Try later."));
    EXPECT_EQ(rig.server.requests, QStringList{QStringLiteral("/apps/platterly.zip")});
}
