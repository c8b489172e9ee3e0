/*
 * Runs the install action of an update against a local HTTP server and a temporary home folder,
 * then checks what lies in the Applications, Downloads and Trash folders. The rig installs an "old
 * player" bundle and packs signed "new player" archives; a test puts an archive on the server,
 * sets where the player runs from or should go, makes a view, runs the install and reads the
 * panel's messages and the files. Routes and settings have to be in place before the install
 * starts. The last test is separate: it checks how a program's path leads to the bundle around it.
 */
#include "ZipWriter.h"
#include "linux/RunningProgram.h"
#include "support/BundleFixture.h"
#include "support/UpdaterRig.h"
#include "updater/BundleLocation.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using namespace InstallerTexts;

// Paths are built from the temporary home of the base, which also brings the server, keys,
// settings and panel that the tests change directly.
struct InstallerRig : UpdaterRig {
    InstallerRig()
    {
        // The text ends up in bin/platterly, so reading that one file tells which copy lies in a
        // place: "old player" or "new player".
        fixture::writeBundle(installed(), "old player");
        QDir().mkpath(downloads());
    }

    QString installed() const { return home.file(QStringLiteral("Applications/Platterly.app")); }
    QString downloads() const { return home.file(QStringLiteral("Downloads")); }
    // The name may go on below the trashed item, as in "Platterly.app/bin/platterly". It is the
    // plain name, so a check through it counts on the item keeping its name in the Trash.
    QString trashed(const QString& name) const
    {
        return home.file(QStringLiteral(".local/share/Trash/files/") + name);
    }

    // A signed bundle of the next version, changed by `change` after signing, as an archive.
    QByteArray archive(const std::function<void(const QString& root)>& change = {},
                       const QString& name = QStringLiteral("Platterly.app"))
    {
        // The folder deletes itself when this function returns. The archive is packed into the
        // return value before that, so it does not depend on these files afterwards.
        QTemporaryDir build;
        const QString root = build.filePath(name);
        fixture::writeBundle(root, "new player");
        // The version has to be above that of the running player. The "not newer" row further down
        // signs again as 1.0.0 and is refused.
        fixture::sign(root, keys.secretKey, testAppId, "2.0.0");
        // The default is an empty std::function, which would throw if called.
        if (change)
            change(root);
        return fixture::pack(root);
    }

    // Runs the install action to its end.
    void install(MendView& view)
    {
        // The spy is connected before the action, so an end signalled while QXUPSave is still
        // running is counted; wait() alone would miss it and run into its time limit.
        QSignalSpy finished(&view, &MendView::installFinished);
        view.QXUPSave(nullptr);
        // A failed ASSERT leaves only this function, not the test that called it, so the checks
        // after the call still run and may fail as well.
        ASSERT_TRUE(finished.count() == 1 || finished.wait(20000));
    }

    // The Downloads folder holds no private unpacking folder any more.
    bool noUnpackingLeft() const
    {
        // The folder's name starts with a dot, so without QDir::Hidden the list would be empty
        // even if one were left.
        return QDir(downloads())
            .entryList({QStringLiteral(".platterly-update-*")}, QDir::AllEntries | QDir::Hidden)
            .isEmpty();
    }
};

} // namespace

// Follows one good update from the request to the last file, with leftovers in Downloads that must
// neither stop it nor mislead it.
TEST(Installer, GoodBundleReplacesTheInstalledOneWhichGoesToTheTrash)
{
    InstallerRig rig;
    // What earlier runs and the user left in Downloads: an old archive, an archiver's side
    // folder, and a link named like the bundle that leads out of the folder.
    fixture::writeFile(rig.downloads() + QStringLiteral("/platterly.zip"), "old archive");
    fixture::writeFile(rig.downloads() + QStringLiteral("/__MACOSX/._x"), "side");
    QTemporaryDir outside;
    ASSERT_EQ(
        ::symlink(
            QFile::encodeName(outside.path()).constData(),
            QFile::encodeName(rig.downloads() + QStringLiteral("/Platterly.app")).constData()),
        0);
    rig.server.route(QStringLiteral("/apps/platterly.zip"), {200, rig.archive()});

    // The view is kept by reference because the same one gets a second install action at the end.
    MendView& view = rig.makeView();
    rig.install(view);

    // Comparing the whole list also rules out a second message, such as the one for a failed move.
    EXPECT_EQ(rig.panel.messages, QStringList{done});
    EXPECT_TRUE(rig.panel.pushHidden);
    EXPECT_EQ(rig.panel.spinStarts, 1);
    EXPECT_FALSE(rig.panel.spinning);
    // The archive is the only request: the install action does not read the feed again.
    EXPECT_EQ(rig.server.requests, QStringList{QStringLiteral("/apps/platterly.zip")});
    EXPECT_EQ(fixture::readFile(rig.installed() + QStringLiteral("/bin/platterly")), "new player");
    // The execute permission has to survive packing and unpacking, or the new player could not be
    // started.
    EXPECT_TRUE(QFileInfo(rig.installed() + QStringLiteral("/bin/platterly")).isExecutable());
    EXPECT_EQ(fixture::readFile(rig.trashed(QStringLiteral("Platterly.app/bin/platterly"))),
              "old player");
    // Nothing may remain under this name, whether the old archive or the fresh download.
    EXPECT_FALSE(QFile::exists(rig.downloads() + QStringLiteral("/platterly.zip")));
    EXPECT_TRUE(QFile::exists(rig.trashed(QStringLiteral("platterly.zip"))));
    EXPECT_TRUE(QFile::exists(rig.trashed(QStringLiteral("__MACOSX/._x"))));
    // The link in Downloads has the bundle's own name. An installer that wrote through it would
    // have put files here.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_TRUE(rig.noUnpackingLeft());

    // Once per run: the button stays hidden and the action does nothing more.
    QSignalSpy finished(&view, &MendView::installFinished);
    view.QXUPSave(nullptr);
    // wait() gives false when no signal came. An absence can only be shown by waiting a while,
    // here 300 ms.
    EXPECT_FALSE(finished.wait(300));
    // Still the one request of the first run.
    EXPECT_EQ(rig.server.requests.size(), 1);
    EXPECT_EQ(rig.panel.spinStarts, 1);
}

// One display name gives two file names: "Sound Deck" is flattened to sounddeck.zip for the
// archive, while the bundle folder keeps its capitals and space as Sound Deck.app.
TEST(Installer, NamesComeFromTheBundleName)
{
    InstallerRig rig;
    rig.server.route(QStringLiteral("/apps/sounddeck.zip"),
                     {200, rig.archive({}, QStringLiteral("Sound Deck.app"))});
    // Without this setting the running bundle would be the one replaced, whatever its name. With
    // it the target is the folder plus the bundle name, Applications/Sound Deck.app.
    rig.settings.applicationsFolder = rig.home.file(QStringLiteral("Applications"));
    rig.install(rig.makeView(QStringLiteral("Sound Deck")));
    // Nothing was installed under that name: the new copy simply goes there.
    EXPECT_EQ(rig.panel.messages, QStringList{done});
    EXPECT_EQ(fixture::readFile(
                  rig.home.file(QStringLiteral("Applications/Sound Deck.app/bin/platterly"))),
              "new player");
    // The neighbour in the same folder has another name and must stay as it was.
    EXPECT_EQ(fixture::readFile(rig.installed() + QStringLiteral("/bin/platterly")), "old player");
    // Downloads started empty here, so this is the archive just fetched: after use it goes to the
    // Trash too.
    EXPECT_TRUE(QFile::exists(rig.trashed(QStringLiteral("sounddeck.zip"))));
}

// Each row spoils one thing about the archive or its delivery. All must end in the same message,
// with the old player still in place.
TEST(Installer, ForgedOrBrokenArchivesLeaveTheInstalledApplicationAlone)
{
    InstallerRig rig;
    // Used by the rows where the archive itself is right and only the reply around it is wrong.
    const QByteArray good = rig.archive();
    QTemporaryDir outside;
    // The text equals that of the signed player, so comparing contents through the link would find
    // no difference. The row passes only if the link itself is refused.
    fixture::writeFile(outside.filePath(QStringLiteral("player")), "new player");
    const signer::KeyPair otherKeys = signer::makeKeyPair();

    ZipWriter climbing;
    // Seen from an unpacking folder inside Downloads, two levels up is the home folder, so this
    // entry aims straight at the installed player.
    climbing.addFile("../../Applications/Platterly.app/bin/platterly", "evil", 0755);
    climbing.addFile("../evil.txt", "evil");
    // The first ".." only cancels "Platterly.app" and the second leaves the folder. Looking at how
    // the name begins would not catch it.
    climbing.addFile("Platterly.app/../../evil2.txt", "evil");

    // The truncated archive arrives as a complete reply, so reading the archive has to fail; in
    // the row with the cut connection the transfer itself breaks off.
    const struct {
        const char* name;
        LocalHttpServer::Reply reply;
    } rows[] = {
        {"tampered file", {200, rig.archive([](const QString& r) {
                               // The manifest was made before this change, so it still describes
                               // the old content of the file.
                               fixture::writeFile(r + QStringLiteral("/bin/platterly"),
                                                  "evil player");
                           })}},
        {"extra file", {200, rig.archive([](const QString& r) {
                            // The files that were signed are all unchanged here. The bundle is
                            // refused only if files that the manifest does not list count as well.
                            fixture::writeFile(r + QStringLiteral("/lib/libextra.so"), "code");
                        })}},
        {"link escaping the bundle",
         {200, rig.archive([&](const QString& r) {
              // The file has to go first: symlink() fails when the name is already taken.
              QFile::remove(r + QStringLiteral("/bin/platterly"));
              ::symlink(QFile::encodeName(outside.filePath(QStringLiteral("player"))).constData(),
                        QFile::encodeName(r + QStringLiteral("/bin/platterly")).constData());
          })}},
        {"signed by another key", {200, rig.archive([&](const QString& r) {
                                       // Contents and manifest agree in this row; only the key is
                                       // not the one the player expects.
                                       fixture::sign(r, otherKeys.secretKey, testAppId, "2.0.0");
                                   })}},
        {"not newer", {200, rig.archive([&](const QString& r) {
                           // Right key and intact contents, so the version alone must be the
                           // reason for refusal.
                           fixture::sign(r, rig.keys.secretKey, testAppId, "1.0.0");
                       })}},
        {"missing manifest", {200, rig.archive([](const QString& r) {
                                  QFile::remove(r + QStringLiteral("/MANIFEST"));
                              })}},
        {"bundle under another name", {200, rig.archive({}, QStringLiteral("Other.app"))}},
        {"HTML error page", {200, "<html><body>Service unavailable</body></html>"}},
        {"not found", {404, good}},
        {"truncated archive", {200, good.left(good.size() / 2)}},
        {"connection cut mid-body", {200, good, 0, good.size() / 2}},
        {"entries climbing out with ../", {200, climbing.bytes()}},
    };
    for (const auto& row : rows) {
        // Adds the row's name to failures below, including those reported from inside install().
        SCOPED_TRACE(row.name);
        // Each row starts from the same place, whatever an earlier one did.
        rig.panel = FakePanel();
        // The bundle is removed whole before it is written again, so a file that an earlier row
        // slipped in cannot stay behind.
        QDir(rig.installed()).removeRecursively();
        QDir(rig.home.file(QStringLiteral(".local/share/Trash"))).removeRecursively();
        QDir(rig.downloads()).removeRecursively();
        QDir().mkpath(rig.downloads());
        fixture::writeBundle(rig.installed(), "old player");
        rig.server.route(QStringLiteral("/apps/platterly.zip"), row.reply);
        // A view installs once only, so each row needs a new one.
        rig.install(rig.makeView());
        EXPECT_EQ(rig.panel.messages, QStringList{error});
        EXPECT_FALSE(rig.panel.spinning);
        EXPECT_EQ(fixture::readFile(rig.installed() + QStringLiteral("/bin/platterly")),
                  "old player");
        // The Trash was removed at the start of the row, so this folder would exist only if the
        // attempt had moved something there. The old bundle must not go before the new one has
        // passed its checks.
        EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral(".local/share/Trash/files"))));
        // Nothing of the attempt is left in Downloads, and nothing was written outside it.
        EXPECT_TRUE(
            QDir(rig.downloads())
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        // One level above the unpacking folder is Downloads, which the check above covers. These
        // two look one level higher, in the home folder.
        EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("evil.txt"))));
        EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("evil2.txt"))));
        // The link's target must be neither changed nor removed through the link.
        EXPECT_EQ(fixture::readFile(outside.filePath(QStringLiteral("player"))), "new player");
    }
}

// Here the archive is good and only the last step, the move into place, fails. The work done so
// far must not be lost.
TEST(Installer, UnwritableDestinationLeavesTheVerifiedCopyInDownloads)
{
    InstallerRig rig;
    // A path below a regular file cannot be created, not even by root.
    fixture::writeFile(rig.home.file(QStringLiteral("blocker")), "a file");
    rig.settings.applicationsFolder = rig.home.file(QStringLiteral("blocker/Applications"));
    // An earlier copy in Downloads makes way for the new one.
    fixture::writeBundle(rig.downloads() + QStringLiteral("/Platterly.app"), "earlier copy");
    rig.server.route(QStringLiteral("/apps/platterly.zip"), {200, rig.archive()});

    rig.install(rig.makeView());

    // Order matters: `done` comes first, then the note that the move failed. The extra parentheses
    // keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(rig.panel.messages, (QStringList{done, couldNotMove}));
    EXPECT_FALSE(rig.panel.spinning);
    EXPECT_EQ(fixture::readFile(rig.downloads() + QStringLiteral("/Platterly.app/bin/platterly")),
              "new player");
    // The manifest is still there, so the copy left for the user is the whole signed bundle and
    // not just the program.
    EXPECT_TRUE(QFile::exists(rig.downloads() + QStringLiteral("/Platterly.app/MANIFEST")));
    // The earlier copy is moved to the Trash, not overwritten or deleted.
    EXPECT_EQ(fixture::readFile(rig.trashed(QStringLiteral("Platterly.app/bin/platterly"))),
              "earlier copy");
    EXPECT_TRUE(rig.noUnpackingLeft());
}

// A plain rename fails between two file systems, so the bundle has to be copied to its destination
// and removed from its source.
TEST(Installer, MovesAcrossFileSystems)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/platterly-apps-XXXXXX"));
    InstallerRig rig;
    struct stat a {
    }, b{};
    // Equal device numbers mean one file system, where a rename would do and the test would prove
    // nothing. The calls to stat() run first, so `a` and `b` are filled in before they are
    // compared.
    if (!other.isValid() || ::stat("/dev/shm", &a) != 0 ||
        ::stat(QFile::encodeName(rig.home.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system apart from the temporary home";
    rig.settings.applicationsFolder = other.path();
    rig.server.route(QStringLiteral("/apps/platterly.zip"), {200, rig.archive()});

    rig.install(rig.makeView());

    EXPECT_EQ(rig.panel.messages, QStringList{done});
    EXPECT_EQ(fixture::readFile(other.filePath(QStringLiteral("Platterly.app/bin/platterly"))),
              "new player");
    // A copy does not keep the execute permission by itself as a rename does.
    EXPECT_TRUE(
        QFileInfo(other.filePath(QStringLiteral("Platterly.app/bin/platterly"))).isExecutable());
    // Hidden entries are listed too, so a half-made copy left under a temporary name would show up
    // here.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Platterly.app")});
    EXPECT_TRUE(rig.noUnpackingLeft());
}

// The bundle that is replaced is the one the player runs from, whatever its name or folder;
// the Applications-folder setting names another place instead.
TEST(Installer, ReplacesTheBundleThePlayerRunsFromUnlessTheSettingSaysElsewhere)
{
    // Paths are relative to the rig's home. "HOME" in a setting is replaced by that path before
    // use, while "~" is passed on as it is, so that the view has to expand it.
    const struct {
        const char* name;
        const char* runningFrom;
        const char* setting; // none: not set
        const char* replaced;
    } rows[] = {
        {"running bundle", "Apps/My Player.app", nullptr, "Apps/My Player.app"},
        {"empty setting", "Apps/My Player.app", "", "Apps/My Player.app"},
        {"setting", "Apps/My Player.app", "HOME/Elsewhere", "Elsewhere/Platterly.app"},
        {"setting with ~", "Apps/My Player.app", "~/Elsewhere", "Elsewhere/Platterly.app"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InstallerRig rig;
        const QString running = rig.home.file(QString::fromUtf8(row.runningFrom));
        fixture::writeBundle(running, "old player");
        // Takes the place of the rig's own choice, which is the bundle in Applications.
        rig.runningFrom = running;
        // Made for every row, so that a missing folder cannot be the reason why nothing lands
        // there.
        QDir().mkpath(rig.home.file(QStringLiteral("Elsewhere")));
        // A null pointer leaves the setting unset, while "" sets it to an empty text. Both must
        // lead to the running bundle.
        if (row.setting)
            rig.settings.applicationsFolder =
                QString::fromUtf8(row.setting).replace(QStringLiteral("HOME"), rig.home.path());
        rig.server.route(QStringLiteral("/apps/platterly.zip"), {200, rig.archive()});

        rig.install(rig.makeView());

        EXPECT_EQ(rig.panel.messages, QStringList{done});
        const QString replaced = rig.home.file(QString::fromUtf8(row.replaced));
        // The archive contains Platterly.app, yet a running "My Player.app" is replaced under its
        // own name.
        EXPECT_EQ(fixture::readFile(replaced + QStringLiteral("/bin/platterly")), "new player");
        // When the setting points elsewhere, the running copy is not touched, not even moved to
        // the Trash.
        if (replaced != running) {
            EXPECT_EQ(fixture::readFile(running + QStringLiteral("/bin/platterly")), "old player");
        }
        // The bundle in the rig's Applications folder is not the running one: left alone.
        EXPECT_EQ(fixture::readFile(rig.installed() + QStringLiteral("/bin/platterly")),
                  "old player");
    }
}

// A player installed some other way (cmake --install, a package) hears of the new version and
// how it comes, and installs nothing: not into the Applications folder of the setting either,
// where nothing would ever launch it.
TEST(Installer, PlayerNotFromABundleOnlyTellsOfTheNewVersion)
{
    const QString comesTheWayInstalled = QStringLiteral(
        "A new version of Platterly is out. It comes the way this copy was installed: through "
        "your system's software updates, or by building and installing the new release.");
    InstallerRig rig;
    // An empty value stands for a player that does not run from a bundle.
    rig.runningFrom.reset();
    rig.settings.applicationsFolder = rig.home.file(QStringLiteral("Elsewhere"));
    rig.server.route(QStringLiteral("/xapp.json"),
                     {200, R"([{"name":"Platterly","vers":"9.9.9"}])"});
    // The archive is a good one, so a wrongly started install would succeed and be noticed below.
    rig.server.route(QStringLiteral("/apps/platterly.zip"), {200, rig.archive()});
    MendView& view = rig.makeView();
    // The folder setting alone does not make a target: without a running bundle there is none.
    EXPECT_EQ(view.installedApplication(), std::nullopt);

    QSignalSpy checked(&view, &MendView::checkFinished);
    view.VQVers();
    ASSERT_TRUE(checked.wait(15000));
    // The panel still comes forward, since the user is to hear of the version; only the install
    // button is hidden.
    EXPECT_EQ(rig.panel.fronted, 1);
    EXPECT_TRUE(rig.panel.pushHidden);
    EXPECT_EQ(rig.panel.messages, QStringList{comesTheWayInstalled});

    rig.install(view); // the button is hidden; the action does nothing even if sent
    // The action repeats the message and still signals its end, which install() waits for. No
    // spinner starts and no archive is requested.
    EXPECT_EQ(rig.panel.messages, (QStringList{comesTheWayInstalled, comesTheWayInstalled}));
    EXPECT_EQ(rig.panel.spinStarts, 0);
    EXPECT_EQ(rig.server.requests, QStringList{QStringLiteral("/xapp.json")});
    // Not even the destination folder may be created.
    EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("Elsewhere"))));
    EXPECT_EQ(fixture::readFile(rig.installed() + QStringLiteral("/bin/platterly")), "old player");
    EXPECT_TRUE(
        QDir(rig.downloads())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

// The running bundle is found from the program's resolved path: bin/ inside a folder named
// *.app that carries a MANIFEST.
TEST(BundleLocation, FoundFromTheProgramPath)
{
    QTemporaryDir dir;
    // writeBundle() puts no MANIFEST into the bundle, so the flag alone decides whether there is
    // one.
    const auto make = [&](const QString& bundle, bool manifest) {
        fixture::writeBundle(dir.filePath(bundle), "player");
        if (manifest)
            fixture::writeFile(dir.filePath(bundle + QStringLiteral("/MANIFEST")), "listing");
    };
    make(QStringLiteral("Good.app"), true);
    make(QStringLiteral("Unsigned.app"), false);
    make(QStringLiteral("Plain"), true);
    // Made without a MANIFEST so that the name is free for the link below.
    make(QStringLiteral("Linked.app"), false);
    ::symlink(QFile::encodeName(dir.filePath(QStringLiteral("Good.app/MANIFEST"))).constData(),
              QFile::encodeName(dir.filePath(QStringLiteral("Linked.app/MANIFEST"))).constData());
    make(QStringLiteral("Folder.app"), false);
    QDir().mkpath(dir.filePath(QStringLiteral("Folder.app/MANIFEST")));
    // This program lies in a proper bundle but not directly in its bin/, so only its position
    // rules it out.
    fixture::writeFile(dir.filePath(QStringLiteral("Good.app/lib/platterly/platterly")), "x");

    const QString good = dir.filePath(QStringLiteral("Good.app"));
    // `{}` in the last column is an empty optional: no bundle is found for that path.
    const struct {
        const char* name;
        QString program;
        std::optional<QString> bundle;
    } rows[] = {
        {"bundle", dir.filePath(QStringLiteral("Good.app/bin/platterly")), good},
        {"dot-dot on the way", dir.filePath(QStringLiteral("Good.app/lib/../bin/platterly")), good},
        {"another program name", dir.filePath(QStringLiteral("Good.app/bin/player")), good},
        {"no MANIFEST", dir.filePath(QStringLiteral("Unsigned.app/bin/platterly")), {}},
        {"MANIFEST a link", dir.filePath(QStringLiteral("Linked.app/bin/platterly")), {}},
        {"MANIFEST a folder", dir.filePath(QStringLiteral("Folder.app/bin/platterly")), {}},
        {"folder not *.app", dir.filePath(QStringLiteral("Plain/bin/platterly")), {}},
        {"not in bin/", dir.filePath(QStringLiteral("Good.app/lib/platterly/platterly")), {}},
        {"system folders", QStringLiteral("/usr/local/bin/platterly"), {}},
        {"relative", QStringLiteral("Good.app/bin/platterly"), {}},
        {"empty", QString(), {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(bundle::containing(row.program), row.bundle) << row.name;

    // This test program, as the kernel has it; it runs from the build, not from a bundle.
    const QString self = runningProgramPath();
    // Qt's path is made canonical first, because it may contain links that the resolved path does
    // not.
    EXPECT_EQ(self, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(bundle::containing(self), std::nullopt);
}
