// What belongs to running transfers in a child process: a helper that cannot run, one that
// misbehaves, dies or hangs, and a fetcher that goes away while its child works. The transfers
// themselves run against the local server in the other updater tests, through both fetchers.
#include "linux/ProcessWebFetcher.h"
#include "support/BundleFixture.h"
#include "support/LocalHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString helperPath = QStringLiteral(PLATTERLY_FETCH_HELPER);

// How a call completed: how often, whether before it had returned, with what.
struct Outcome {
    int calls = 0;
    bool early = false;
    std::optional<QByteArray> body;
    bool ok = false;
};

// Starts a fetch; the outcome fills in as it completes.
std::shared_ptr<Outcome> startFetch(WebFetcher& web, const QUrl& url, const FetchLimits& limits)
{
    auto outcome = std::make_shared<Outcome>();
    auto returned = std::make_shared<bool>(false);
    web.fetch(url, limits, [outcome, returned](std::optional<QByteArray> body) {
        ++outcome->calls;
        outcome->early = outcome->early || !*returned;
        outcome->body = std::move(body);
    });
    *returned = true;
    return outcome;
}

std::shared_ptr<Outcome> startDownload(WebFetcher& web, const QUrl& url, const QString& path,
                                       const FetchLimits& limits)
{
    auto outcome = std::make_shared<Outcome>();
    auto returned = std::make_shared<bool>(false);
    web.download(url, path, limits, [outcome, returned](bool ok) {
        ++outcome->calls;
        outcome->early = outcome->early || !*returned;
        outcome->ok = ok;
    });
    *returned = true;
    return outcome;
}

// This process's helper children, by their process ids.
QList<pid_t> helperChildren()
{
    QList<pid_t> children;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // A child that has exited but is not yet reaped counts too.
        if (name == "platterly-fetch" && fields.value(1) == self.toLatin1())
            children << entry.toInt();
    }
    return children;
}

// Waits for the completion, then until the helpers have ended and been reaped and what they
// left queued has been delivered: a second completion, which must not come, would be in by
// then.
bool settle(const Outcome& outcome, int milliseconds = 10000)
{
    const bool completed = QTest::qWaitFor([&] { return outcome.calls > 0; }, milliseconds);
    const bool ended = QTest::qWaitFor([] { return helperChildren().isEmpty(); }, milliseconds);
    QCoreApplication::processEvents();
    return completed && ended;
}

constexpr FetchLimits feedLimits{1 << 20, std::chrono::seconds(30)};

} // namespace

// Without a helper that runs, a transfer fails at once, exactly once, and only after the call
// returned; a download leaves the earlier file alone.
TEST(ProcessFetcher, HelperThatCannotRunFailsOnce)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain"));
    fixture::writeFile(plain, "not a program");
    const QString garbage = dir.filePath(QStringLiteral("garbage"));
    fixture::writeFile(garbage,
                       "\x7f"
                       "ELF not really",
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const struct {
        const char* name;
        QStringList candidates;
    } rows[] = {
        {"no candidates", {}},
        {"missing", {dir.filePath(QStringLiteral("platterly-fetch"))}},
        {"not executable", {plain}},
        {"a folder", {dir.path()}},
        {"not a program", {garbage}},
    };
    LocalHttpServer server;
    server.route(QStringLiteral("/feed.json"), {200, "[]"});
    const QUrl url(server.base() + QStringLiteral("feed.json"));
    const QString target = dir.filePath(QStringLiteral("target"));
    fixture::writeFile(target, "earlier");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessWebFetcher web(row.candidates);
        const auto fetched = startFetch(web, url, feedLimits);
        const auto downloaded = startDownload(web, url, target, feedLimits);
        ASSERT_TRUE(settle(*fetched));
        ASSERT_TRUE(settle(*downloaded));
        EXPECT_EQ(fetched->calls, 1);
        EXPECT_FALSE(fetched->early);
        EXPECT_FALSE(fetched->body.has_value());
        EXPECT_EQ(downloaded->calls, 1);
        EXPECT_FALSE(downloaded->early);
        EXPECT_FALSE(downloaded->ok);
        EXPECT_EQ(fixture::readFile(target), "earlier");
    }
    EXPECT_TRUE(server.requests.isEmpty());
    // The next candidate is taken when the first is missing.
    ProcessWebFetcher web({dir.filePath(QStringLiteral("platterly-fetch")), helperPath});
    const auto fetched = startFetch(web, url, feedLimits);
    ASSERT_TRUE(settle(*fetched));
    EXPECT_EQ(fetched->body, QByteArray("[]"));
}

// The body is the helper's standard output, and only an exit status of 0 counts; output over
// the limit is refused and its writer stopped. System tools stand in for a misbehaving helper.
TEST(ProcessFetcher, HelperOutputAndStatus)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:9/feed.json"));
    const struct {
        const char* name;
        QString program;
        std::optional<QByteArray> body;
    } rows[] = {
        {"output and status 0", QStringLiteral("/usr/bin/echo"),
         QByteArray("fetch http://127.0.0.1:9/feed.json 4096 2000\n")},
        {"status 1", QStringLiteral("/usr/bin/false"), std::nullopt},
        {"endless output", QStringLiteral("/usr/bin/yes"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessWebFetcher web({row.program});
        QElapsedTimer clock;
        clock.start();
        const auto fetched = startFetch(web, url, {4096, std::chrono::milliseconds(2000)});
        ASSERT_TRUE(settle(*fetched));
        EXPECT_LT(clock.elapsed(), 1500) << "not left to the deadline";
        EXPECT_EQ(fetched->calls, 1);
        EXPECT_EQ(fetched->body, row.body);
    }
}

// The URL is handed over as data: characters a shell would act on reach the server as the
// path, and nothing runs them.
TEST(ProcessFetcher, UrlStaysData)
{
    QTemporaryDir dir;
    LocalHttpServer server;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QUrl url(server.base() +
                   QStringLiteral("a b;touch %1 $(touch %1)`touch %1`'\"&.json").arg(marker));
    server.route(url.path(QUrl::FullyEncoded), {200, "body"});
    ProcessWebFetcher web({helperPath});
    const auto fetched = startFetch(web, url, feedLimits);
    ASSERT_TRUE(settle(*fetched));
    EXPECT_EQ(fetched->body, QByteArray("body"));
    EXPECT_EQ(server.requests, QStringList{url.path(QUrl::FullyEncoded)});
    EXPECT_FALSE(QFile::exists(marker));
}

// A helper that dies fails the transfer at once; one that hangs (stopped, so that its own time
// limit cannot end it) is stopped by the fetcher's deadline. Either way no child is left.
TEST(ProcessFetcher, HelperKilledOrHanging)
{
    // The hanging helper's own limit is 1 s, and the fetcher's deadline 0.3 s later.
    // clang-format off
    const struct {
        const char* name;
        int signal;
        std::chrono::milliseconds timeout;
        qint64 atLeastMs, atMostMs;
    } rows[] = {
        {.name = "killed", .signal = SIGKILL, .timeout = std::chrono::seconds(30), .atLeastMs = 0,
         .atMostMs = 1500},
        {.name = "hanging", .signal = SIGSTOP, .timeout = std::chrono::seconds(1),
         .atLeastMs = 1250, .atMostMs = 3000},
    };
    // clang-format on
    LocalHttpServer server;
    server.route(QStringLiteral("/feed.json"), {200, "late", 60000});
    const QUrl url(server.base() + QStringLiteral("feed.json"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessWebFetcher web({helperPath});
        web.setDeadlineMargin(std::chrono::milliseconds(300));
        QElapsedTimer clock;
        clock.start();
        const auto fetched = startFetch(web, url, {1 << 20, row.timeout});
        QList<pid_t> children;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(children = helperChildren()).isEmpty(); }));
        ASSERT_EQ(children.size(), 1);
        ::kill(children.first(), row.signal);
        ASSERT_TRUE(settle(*fetched));
        EXPECT_GE(clock.elapsed(), row.atLeastMs);
        EXPECT_LT(clock.elapsed(), row.atMostMs + 200);
        EXPECT_EQ(fetched->calls, 1);
        EXPECT_FALSE(fetched->body.has_value());
        EXPECT_TRUE(QTest::qWaitFor([] { return helperChildren().isEmpty(); }, 2000));
    }
}

// The fetcher goes away mid-transfer: its children go with it, no completion runs afterwards,
// and the interrupted download leaves the earlier file as it was.
TEST(ProcessFetcher, DestroyedMidTransfer)
{
    QTemporaryDir dir;
    LocalHttpServer server;
    server.route(QStringLiteral("/feed.json"), {200, "late", 60000});
    server.route(QStringLiteral("/app.zip"), {200, "late", 60000});
    const QString target = dir.filePath(QStringLiteral("app.zip"));
    fixture::writeFile(target, "earlier");
    auto web = std::make_unique<ProcessWebFetcher>(QStringList{helperPath});
    const auto fetched =
        startFetch(*web, QUrl(server.base() + QStringLiteral("feed.json")), feedLimits);
    const auto downloaded =
        startDownload(*web, QUrl(server.base() + QStringLiteral("app.zip")), target, feedLimits);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 2; }));
    EXPECT_EQ(helperChildren().size(), 2);

    QElapsedTimer clock;
    clock.start();
    web.reset();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(helperChildren().isEmpty());
    QTest::qWait(300); // an absence: no completion comes after the fetcher has gone
    EXPECT_EQ(fetched->calls, 0);
    EXPECT_EQ(downloaded->calls, 0);
    EXPECT_EQ(fixture::readFile(target), "earlier");
}
