// The installer against a misbehaving update server and folders that vanish under it: in every
// case the installed application ends as the old one or as the verified new one, the panel
// says so where the user must act, and the interface thread is never held.
#include "support/BundleFixture.h"
#include "support/UpdaterRig.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace {
using namespace InstallerTexts;

// The real Trash, with a hook that runs before and one that runs after each request.
class SabotagedTrash : public Trash {
public:
    void recycle(const QStringList& paths, std::function<void(bool)> completion) override
    {
        ++requests;
        if (before)
            before(requests);
        real.recycle(paths, [this, completion](bool ok) {
            if (after)
                after(requests);
            completion(ok);
        });
    }
    bool putBack(const QString& path) override { return real.putBack(path); }
    FreedesktopTrash real;
    std::function<void(int request)> before, after;
    int requests = 0;
};

struct FaultRig : UpdaterRig {
    explicit FaultRig(Fetcher kind = Fetcher::Helper) : UpdaterRig(kind)
    {
        fixture::writeBundle(installed(), "old player");
        QDir().mkpath(downloads());
    }

    QString applications() const { return home.file(QStringLiteral("Applications")); }
    QString installed() const { return applications() + QStringLiteral("/Platterly.app"); }
    QString downloads() const { return home.file(QStringLiteral("Downloads")); }
    QString trashFolder() const { return home.file(QStringLiteral(".local/share/Trash")); }
    QByteArray player(const QString& bundle) const
    {
        return fixture::readFile(bundle + QStringLiteral("/bin/platterly"));
    }

    // A signed bundle whose player says `content`, as an archive.
    QByteArray archive(const QByteArray& content, const char* version = "2.0.0")
    {
        QTemporaryDir build;
        const QString root = build.filePath(QStringLiteral("Platterly.app"));
        fixture::writeBundle(root, content);
        fixture::sign(root, keys.secretKey, testAppId, version);
        return fixture::pack(root);
    }

    // The view of a run of `version`, with the sabotaged Trash.
    MendView& makeRun(const QString& version = QStringLiteral("1.0.0"))
    {
        view.reset();
        verifier = std::make_unique<SignedBundleVerifier>(keys.publicKey, testAppId, version);
        view = std::make_unique<MendView>(
            BundleInfo{QStringLiteral("Platterly"), version, runningFrom}, 601,
            MendView::Services{settings, panel, web, unpacker, *verifier, sabotaged, browser,
                               text});
        return *view;
    }

    // Runs the install action to its end; the longest time the event loop went without
    // running a 5 ms timer is left in `longestStall`.
    void install(MendView& view)
    {
        panel = FakePanel();
        QSignalSpy finished(&view, &MendView::installFinished);
        QElapsedTimer clock;
        QTimer ticker;
        qint64 last = 0;
        longestStall = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        ticker.start(5);
        view.QXUPSave(nullptr);
        longestStall = std::max(longestStall, clock.elapsed()); // the action itself
        last = clock.elapsed();
        ASSERT_TRUE(finished.count() == 1 || finished.wait(30000));
        EXPECT_FALSE(panel.spinning);
    }

    bool noUnpackingLeft() const
    {
        return QDir(downloads())
            .entryList({QStringLiteral(".platterly-update-*")}, QDir::AllEntries | QDir::Hidden)
            .isEmpty();
    }

    SabotagedTrash sabotaged;
    qint64 longestStall = 0;
};

const QString archivePath = QStringLiteral("/apps/platterly.zip");

} // namespace

TEST(UpdateFaults, SlowServerNeverHoldsTheInterface)
{
    for (const Fetcher kind : bothFetchers) {
        SCOPED_TRACE(fetcherName(kind));
        FaultRig rig(kind);
        rig.server.route(archivePath, {200, rig.archive("new player"), 1500});
        QElapsedTimer clock;
        clock.start();
        rig.install(rig.makeRun());
        EXPECT_GE(clock.elapsed(), 1500);
        EXPECT_EQ(rig.panel.messages, QStringList{done});
        EXPECT_EQ(rig.player(rig.installed()), "new player");
        EXPECT_LT(rig.longestStall, 500) << "the interface thread was held";
        std::printf("slow server, transfer %s: the event loop went at most %lld ms without "
                    "turning\n",
                    fetcherName(kind), static_cast<long long>(rig.longestStall));
    }
}

// A server that never answers is given up after the transfer's time limit, and an earlier file
// at the download's path stays as it was.
TEST(UpdateFaults, ServerThatDoesNotAnswerTimesOut)
{
    for (const Fetcher kind : bothFetchers) {
        SCOPED_TRACE(fetcherName(kind));
        FaultRig rig(kind);
        rig.server.route(archivePath, {200, "late", 5000});
        const QString path = rig.downloads() + QStringLiteral("/platterly.zip");
        fixture::writeFile(path, "earlier");
        std::optional<bool> result;
        QElapsedTimer clock;
        clock.start();
        rig.web.download(QUrl(rig.server.base() + QStringLiteral("apps/platterly.zip")), path,
                         FetchLimits{1 << 20, std::chrono::milliseconds(400)},
                         [&result](bool ok) { result = ok; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 4000));
        EXPECT_FALSE(*result);
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(fixture::readFile(path), "earlier");
        EXPECT_EQ(QDir(rig.downloads()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("platterly.zip")})
            << "no partial file left beside it";
    }
}

TEST(UpdateFaults, CutConnectionDoesNotInstallAnEarlierArchiveLeftInDownloads)
{
    for (const Fetcher kind : bothFetchers) {
        SCOPED_TRACE(fetcherName(kind));
        FaultRig rig(kind);
        // A complete, validly signed archive from an earlier attempt sits where the download
        // goes.
        const QByteArray earlier = rig.archive("stale player");
        fixture::writeFile(rig.downloads() + QStringLiteral("/platterly.zip"), earlier);
        const QByteArray fresh = rig.archive("new player");
        rig.server.route(archivePath, {200, fresh, 0, fresh.size() - 100});
        rig.install(rig.makeRun());
        EXPECT_EQ(rig.panel.messages, QStringList{error});
        EXPECT_EQ(rig.player(rig.installed()), "old player");
        EXPECT_TRUE(rig.noUnpackingLeft());
    }
}

TEST(UpdateFaults, DifferentArchiveOnASecondRequest)
{
    FaultRig rig;
    rig.server.route(archivePath, {200, rig.archive("new player")});
    rig.install(rig.makeRun());
    ASSERT_EQ(rig.panel.messages, QStringList{done});
    EXPECT_EQ(rig.server.requests.size(), 1) << "what was verified is what was installed";
    EXPECT_EQ(rig.player(rig.installed()), "new player");

    // The next run, of the new version, asks again and gets something else each time.
    QTemporaryDir build;
    const QString forged = build.filePath(QStringLiteral("Platterly.app"));
    fixture::writeBundle(forged, "new player");
    fixture::sign(forged, rig.keys.secretKey, testAppId, "3.0.0");
    fixture::writeFile(forged + QStringLiteral("/bin/platterly"), "evil player");
    const struct {
        const char* name;
        QByteArray archive;
        QString message;
        QByteArray installed;
    } rows[] = {
        {"tampered after signing", fixture::pack(forged), error, "new player"},
        {"signed, but older than the running version", rig.archive("older player", "1.5.0"), error,
         "new player"},
        {"signed and newer", rig.archive("third player", "3.0.0"), done, "third player"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rig.server.route(archivePath, {200, row.archive});
        rig.install(rig.makeRun(QStringLiteral("2.0.0")));
        EXPECT_EQ(rig.panel.messages, QStringList{row.message});
        EXPECT_EQ(rig.player(rig.installed()), row.installed);
        EXPECT_TRUE(rig.noUnpackingLeft());
    }
}

// The Trash or the Applications folder goes away while the installer works; `before` runs just
// before the installed copy is recycled, `after` just after.
TEST(UpdateFaults, TrashOrApplicationsFolderDisappearingMidInstall)
{
    const struct {
        const char* name;
        std::function<void(FaultRig&)> before, after;
        QString finalMessage;
        QByteArray installed;   // the player at the installed place; empty: nothing there
        QByteArray inDownloads; // the verified copy left for the user to move
    } rows[] = {
        {.name = "Trash replaced by a file: the old copy cannot go",
         .before =
             [](FaultRig& rig) {
                 QDir(rig.trashFolder()).removeRecursively();
                 fixture::writeFile(rig.trashFolder(), "not a folder");
             },
         .after = {},
         .finalMessage = couldNotMove,
         .installed = "old player",
         .inDownloads = "new player"},
        {.name = "Trash removed with the old copy in it",
         .before = {},
         .after = [](FaultRig& rig) { QDir(rig.trashFolder()).removeRecursively(); },
         .finalMessage = done,
         .installed = "new player",
         .inDownloads = {}},
        {.name = "Applications folder removed before the old copy goes",
         .before = [](FaultRig& rig) { QDir(rig.applications()).removeRecursively(); },
         .after = {},
         .finalMessage = couldNotMove,
         .installed = {},
         .inDownloads = "new player"},
        {.name = "Applications folder removed once the old copy is in the Trash: it comes back",
         .before = {},
         .after = [](FaultRig& rig) { QDir(rig.applications()).removeRecursively(); },
         .finalMessage = couldNotMove,
         .installed = "old player",
         .inDownloads = "new player"},
        {.name = "Applications folder replaced by a file",
         .before = {},
         .after =
             [](FaultRig& rig) {
                 QDir(rig.applications()).removeRecursively();
                 fixture::writeFile(rig.applications(), "not a folder");
             },
         .finalMessage = couldNotMove,
         .installed = {},
         .inDownloads = "new player"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FaultRig rig;
        rig.server.route(archivePath, {200, rig.archive("new player")});
        // Only the first request, for the installed copy, is sabotaged.
        rig.sabotaged.before = [&](int request) {
            if (request == 1 && row.before)
                row.before(rig);
        };
        rig.sabotaged.after = [&](int request) {
            if (request == 1 && row.after)
                row.after(rig);
        };
        rig.install(rig.makeRun());

        ASSERT_FALSE(rig.panel.messages.isEmpty());
        EXPECT_EQ(rig.panel.messages.constLast(), row.finalMessage);
        EXPECT_EQ(rig.player(rig.installed()), row.installed);
        EXPECT_EQ(rig.player(rig.downloads() + QStringLiteral("/Platterly.app")), row.inDownloads);
        EXPECT_TRUE(rig.noUnpackingLeft());
    }
}
