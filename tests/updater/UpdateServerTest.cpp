// Updates come from https:// servers, or over http:// from this machine's loopback alone (the
// tests' server); redirects too.
#include "updater/UpdateServer.h"

#include "support/BundleFixture.h"
#include "support/UpdaterRig.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Records what it is asked for and fails every transfer, on the next turn of the event loop.
class RecordingFetcher : public WebFetcher {
public:
    void fetch(const QUrl& url, const FetchLimits&,
               std::function<void(std::optional<QByteArray>)> completion) override
    {
        asked << url;
        QTimer::singleShot(0, [completion] { completion(std::nullopt); });
    }
    void download(const QUrl& url, const QString&, const FetchLimits&,
                  std::function<void(bool)> completion) override
    {
        asked << url;
        QTimer::singleShot(0, [completion] { completion(false); });
    }
    QList<QUrl> asked;
};

} // namespace

TEST(UpdateServer, HttpsAnywhereHttpOnlyOnLoopback)
{
    const struct {
        const char* url;
        bool allowed;
    } rows[] = {
        {"https://updates.platterly.org/", true},
        {"HTTPS://updates.platterly.org/", true},
        {"https://127.0.0.1/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://127.200.3.4/", true},
        {"http://127.1/", true}, // the same address, written short
        {"http://0x7f000001/", true},
        {"http://[::1]:8080/", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://updates.platterly.org/", false},
        {"http://localhost/", false}, // a name: what answers for it is not ours to know
        {"http://127.0.0.1.example.org/", false},
        {"http://128.0.0.1/", false},
        {"http://192.168.1.2/", false},
        {"http://0.0.0.0/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///srv/updates/", false},
        {"https:///xapp.json", false},
        {"updates.platterly.org/", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(update::isAllowedServer(QUrl(QString::fromUtf8(row.url))), row.allowed)
            << row.url;
}

// A refused server is never asked: the check ends silently, the install action ends with the
// panel's failure text and the release notes do not open.
TEST(UpdateServer, RefusedServerIsNeverAsked)
{
    const struct {
        const char* server;
        bool allowed;
    } rows[] = {
        {"https://updates.example/", true}, {"http://127.0.0.1:9/", true},
        {"http://updates.example/", false}, {"http://localhost:9/", false},
        {"ftp://updates.example/", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.server);
        UpdaterRig rig;
        rig.settings.server = QString::fromUtf8(row.server);
        RecordingFetcher web;
        SignedBundleVerifier verifier(rig.keys.publicKey, testAppId, QStringLiteral("1.0"));
        MendView view(
            BundleInfo{QStringLiteral("Platterly"), QStringLiteral("1.0"), rig.runningFrom}, 601,
            MendView::Services{rig.settings, rig.panel, web, rig.unpacker, verifier, rig.trash,
                               rig.browser, rig.text});
        QSignalSpy checked(&view, &MendView::checkFinished);
        view.VQVers();
        ASSERT_TRUE(checked.count() == 1 || checked.wait(5000));
        QSignalSpy installed(&view, &MendView::installFinished);
        view.QXUPSave(nullptr);
        ASSERT_TRUE(installed.count() == 1 || installed.wait(5000));
        view.revs(nullptr);

        EXPECT_EQ(web.asked.size(), row.allowed ? 2 : 0);
        EXPECT_EQ(rig.browser.opened.size(), row.allowed ? 1 : 0);
        EXPECT_EQ(rig.panel.fronted, 0);
        EXPECT_EQ(rig.panel.messages, QStringList{QStringLiteral("Error. Try later.")});
        EXPECT_FALSE(rig.panel.spinning);
    }
}

// Redirects stay among allowed servers: a loopback server sending the client on to a name over
// plain http is not followed, even though the name leads back to the same server.
TEST(UpdateServer, RedirectsAreFollowedOnlyToAllowedServers)
{
    for (const Fetcher kind : bothFetchers) {
        SCOPED_TRACE(fetcherName(kind));
        LocalHttpServer server;
        const QByteArray port = QByteArray::number(QUrl(server.base()).port());
        server.route(QStringLiteral("/feed.json"), {200, "[]"});
        LocalHttpServer::Reply toLoopback{302, "<html>Moved</html>"};
        toLoopback.location = "http://127.0.0.1:" + port + "/feed.json";
        LocalHttpServer::Reply toName{302, {}};
        toName.location = "http://localhost:" + port + "/feed.json";
        server.route(QStringLiteral("/loopback"), toLoopback);
        server.route(QStringLiteral("/name"), toName);
        const std::unique_ptr<WebFetcher> web = makeFetcher(kind);

        const auto fetch = [&](const QString& path) {
            std::optional<std::optional<QByteArray>> result;
            web->fetch(QUrl(server.base() + path), FetchLimits{1 << 20, std::chrono::seconds(10)},
                       [&result](std::optional<QByteArray> body) { result = std::move(body); });
            EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
            return result.value_or(std::nullopt);
        };
        EXPECT_EQ(fetch(QStringLiteral("loopback")), QByteArray("[]"));
        EXPECT_EQ(server.requests,
                  (QStringList{QStringLiteral("/loopback"), QStringLiteral("/feed.json")}));
        server.requests.clear();
        EXPECT_EQ(fetch(QStringLiteral("name")), std::nullopt);
        EXPECT_EQ(server.requests, QStringList{QStringLiteral("/name")});
    }
}
