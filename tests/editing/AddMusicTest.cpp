// Album ▸ Add Music… over real files: the panel is asked for the music folder (or home), and
// what it returns joins the album exactly as a drop of the same items.
#include "editing/AddMusic.h"

#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "core/FileKinds.h"
#include "editing/DropIntake.h"
#include "editing/PosixDropFileSystem.h"
#include "linux/TagLibMetadataSource.h"
#include "support/DropRig.h"
#include "support/FakeDesktop.h"
#include "support/TagFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// One album with its own intake, as the window has.
struct Album : DropRig {
    int moves = 0;
    Album()
    {
        // The observer captures this, so an Album has to stay at the address where it was built.
        bus.addObserver(Events::Move, [this](const Event&) { ++moves; });
    }
};

TEST(AddMusic, AsksForTheMusicFolderWithHomeAsTheFallback)
{
    // Neither is looked at here: the panel's listing finds out which one there is.
    const QString music = QStringLiteral("/nowhere/Music");
    for (const QString& asked : {music, QString()}) {
        Album album;
        FakeDesktop desktop;
        AddMusic adder(desktop.sheets, album.intake, desktop.text, asked);
        adder.begin();
        ASSERT_NE(desktop.sheets.addPanel(), nullptr);
        EXPECT_EQ(desktop.sheets.addPanel()->directory, asked.isEmpty() ? QDir::homePath() : music);
        EXPECT_EQ(desktop.sheets.addPanel()->fallback, QDir::homePath());
        EXPECT_EQ(desktop.sheets.addPanel()->allowedFileTypes,
                  FileKinds::audioExtensions() + QStringList{QStringLiteral("cue")});
        desktop.sheets.finishAdd(ModalResponseCancel, {music});
        EXPECT_EQ(album.bank.count(), 0u) << "a cancelled panel adds nothing";
    }
}

TEST(AddMusic, ChosenFilesAndFoldersJoinAsTheSameDropWould)
{
    QTemporaryDir dir;
    auto at = [&](const char* relative) { return dir.filePath(QString::fromUtf8(relative)); };
    const QByteArray red = pngData(0xff0000), blue = pngData(0x0000ff);
    ASSERT_TRUE(writeMp3(at("B/2.mp3"), {{{"TIT2", QStringLiteral("Two")}}, {blue}}));
    ASSERT_TRUE(writeMp3(at("B/1.mp3"), {{{"TIT2", QStringLiteral("One")}}, {red}}));
    ASSERT_TRUE(writeMp3(at("A.mp3"), {{{"TIT2", QStringLiteral("Single")}}, {}}));
    ASSERT_TRUE(writeBytes(at("B/notes.txt"), "x"));
    const QStringList chosen{at("B"), at("A.mp3")}; // in the panel's order, not the path order

    // Both albums start with the same track; one takes the items as a drop, the other through the
    // panel, and the drop's result is the yardstick.
    Album dropped, added;
    const TrackRecord existing = makeTrackRecord(QStringLiteral("/old.mp3"), {}, {}, {});
    dropped.bank.addObject(existing);
    added.bank.addObject(existing);
    ASSERT_TRUE(dropped.intake.performDragOperation(chosen));

    FakeDesktop desktop;
    AddMusic adder(desktop.sheets, added.intake, desktop.text, dir.path());
    adder.begin();
    desktop.sheets.finishAdd(ModalResponseOK, chosen);

    EXPECT_EQ(added.bank.arrangedObjects(), dropped.bank.arrangedObjects());
    // One old track plus three new ones, as notes.txt is no audio file. Index 0 keeps the old
    // track and A.mp3 sorts before B/1.mp3, so Single is at 1 although the panel returned B first.
    // A.mp3 has no artwork, which leaves the red of B/1.mp3 as the first.
    ASSERT_EQ(added.bank.count(), 4u);
    EXPECT_EQ(added.bank.arrangedObjects()[1].value(TrackKey::Title), QStringLiteral("Single"));
    EXPECT_EQ(centreColour(added.pics.image()), 0xff0000u) << "the first artwork in path order";
    EXPECT_EQ(added.moves, dropped.moves);
    EXPECT_EQ(added.bank.selectionIndex(), dropped.bank.selectionIndex());
}
} // namespace
