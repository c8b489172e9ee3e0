/*
 * Runs FreedesktopTrash on real files under a temporary home and looks at what ends up in
 * .local/share/Trash. The paths that go in are the keys for getting things back: recycle() takes a
 * list of them and reports through a callback, putBack() takes one of them and restores it, and
 * moveToTrash() answers directly. A trashed item is followed in two places, the item itself under
 * files/ and its .trashinfo record under info/, and a restore has to clear both.
 */
#include "linux/FreedesktopTrash.h"

#include "core/NativePath.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(FreedesktopTrash, MovesFilesAndFoldersIntoTheHomeTrashAndReportsLater)
{
    TempHome home;
    QDir(home.path()).mkpath(QStringLiteral("Downloads/__MACOSX/x"));
    QFile file(home.file(QStringLiteral("Downloads/a.zip")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QDir().rmdir(home.file(QStringLiteral(".local/share"))); // Qt's missing-folder trap

    FreedesktopTrash trash;
    int reports = 0;
    bool ok = false;
    trash.recycle({file.fileName(), home.file(QStringLiteral("Downloads/__MACOSX"))},
                  [&](bool result) { ++reports, ok = result; });
    // Looked at before the event loop runs again, so a callback made from inside recycle() would
    // show up as 1 here. Counting the reports, not just noting one, lets the next check ask for
    // exactly one.
    EXPECT_EQ(reports, 0);
    TRY_COMPARE(reports, 1);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(QFile::exists(file.fileName()));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral(".local/share/Trash/files/a.zip"))));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral(".local/share/Trash/files/__MACOSX/x"))));
}

TEST(FreedesktopTrash, PutsBackWhatItTookEvenWhereItsFolderHasGone)
{
    TempHome home;
    QDir(home.path()).mkpath(QStringLiteral("Applications/Player.app/bin"));
    const QString bundle = home.file(QStringLiteral("Applications/Player.app"));
    FreedesktopTrash trash;
    bool ok = false;
    trash.recycle({bundle}, [&](bool result) { ok = result; });
    TRY_VERIFY(ok);
    const QString info = home.file(QStringLiteral(".local/share/Trash/info/Player.app.trashinfo"));
    ASSERT_TRUE(QFile::exists(info));
    // With Applications gone, putBack() has to make the parent folder again before the bundle can
    // return to its old path.
    QDir(home.file(QStringLiteral("Applications"))).removeRecursively();

    EXPECT_TRUE(trash.putBack(bundle));
    EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/bin")).isDir());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral(".local/share/Trash/files/Player.app"))));
    EXPECT_FALSE(QFile::exists(info));
    EXPECT_FALSE(trash.putBack(bundle)) << "only once";
    EXPECT_FALSE(trash.putBack(home.file(QStringLiteral("never-taken"))));

    // Its place taken meanwhile: it stays in the Trash.
    trash.recycle({bundle}, [](bool) {});
    QDir(home.path()).mkpath(QStringLiteral("Applications/Player.app"));
    EXPECT_FALSE(trash.putBack(bundle));
    // The Player.app made above has no bin folder, so finding bin under files/ shows that the
    // trashed bundle is still whole.
    EXPECT_TRUE(
        QFile::exists(home.file(QStringLiteral(".local/share/Trash/files/Player.app/bin"))));
}

// A name that is not UTF-8 goes into the Trash by its bytes, with its place percent-encoded
// byte by byte, and comes back.
TEST(FreedesktopTrash, NamesThatAreNotUtf8GoAndComeBack)
{
    TempHome home;
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and the slash after it breaks that off,
    // so the name cannot be decoded. The folder is therefore made with mkdir() from raw bytes.
    const QByteArray folder = QFile::encodeName(home.path()) + "/Caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QString bundle = pathFromNative(folder + "/Player.app");
    ASSERT_EQ(::mkdir(nativePath(bundle).constData(), 0755), 0);
    FreedesktopTrash trash;
    bool ok = false;
    // The second round expects the same record name, Player.app.trashinfo, which is free again
    // only if the first putBack() removed its record.
    for (int round = 0; round < 2; ++round) {
        ok = false;
        trash.recycle({bundle}, [&](bool result) { ok = result; });
        TRY_VERIFY(ok);
        struct stat info {};
        EXPECT_NE(::lstat(nativePath(bundle).constData(), &info), 0);
        QFile record(home.file(QStringLiteral(".local/share/Trash/info/Player.app.trashinfo")));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        EXPECT_TRUE(
            record.readAll().contains("\nPath=" + folder.toPercentEncoding("/") + "/Player.app\n"));
        record.close();
        EXPECT_TRUE(trash.putBack(bundle));
        EXPECT_EQ(::lstat(nativePath(bundle).constData(), &info), 0);
        EXPECT_FALSE(record.exists());
    }
}

TEST(FreedesktopTrash, MissingFileIsAFailure)
{
    TempHome home;
    FreedesktopTrash trash;
    EXPECT_FALSE(FreedesktopTrash::moveToTrash(home.file(QStringLiteral("nothing"))));
}

// Qt moves into files/ under the working directory when it finds no usable trash.
TEST(FreedesktopTrash, HomeTrashThatIsNotAFolderIsAFailureAndTheFileStays)
{
    TempHome home;
    const QString trash = home.file(QStringLiteral(".local/share/Trash"));
    QDir().mkpath(home.file(QStringLiteral(".local/share")));
    QFile blocker(trash);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir(home.path()).mkpath(QStringLiteral("Applications/Player.app/bin"));
    const QString bundle = home.file(QStringLiteral("Applications/Player.app"));
    const QString before = QDir::currentPath();
    // A stray files/ or info/ made under the working directory would now land in the temporary
    // home, where the last two checks look for it.
    QDir::setCurrent(home.path());

    EXPECT_FALSE(FreedesktopTrash::moveToTrash(bundle));
    // A link that leads nowhere is no Trash either.
    QFile::remove(trash);
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("nowhere")), trash));
    EXPECT_FALSE(FreedesktopTrash::moveToTrash(bundle));
    QDir::setCurrent(before);
    EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/bin")).isDir());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("files"))));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("info"))));
}
