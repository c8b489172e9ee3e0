/*
 * Builds the complete interface and checks how its parts act together: a change goes in through
 * the bus, the album or openFile, and the result is read from the widgets, the actions and the
 * window. Every test makes its own Interface, so neither tracks nor the edited flag carry over.
 */
#include "app/Interface.h"

#include "core/TrackRecord.h"
#include "support/AudioFixtures.h"
#include "window/CoverImageView.h"
#include "window/CoverWindow.h"
#include "window/TuneView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Interface, StartsWithEveryEventObservedAndTheDropPlaceholder)
{
    Interface ui;
    for (const QString& name : {Events::Move, Events::Whip, Events::Read, Events::Open})
        EXPECT_TRUE(ui.bus().isObserved(name)) << name.toStdString();
    EXPECT_EQ(ui.tuneView().pics().imageName(), QStringLiteral("drop"));
    EXPECT_FALSE(ui.tuneView().pics().image().isNull());
    EXPECT_FALSE(ui.window().isDocumentEdited());
    EXPECT_FALSE(ui.delegate().pendingOpenPath().has_value());
}

TEST(Interface, CommandsThatNeedTracksWaitForThemAndTheEmptyPlayerSaysWhatToDo)
{
    Interface ui;
    // The hint's isVisible is true only inside a shown window, so the checks below need this.
    ui.show();
    QList<QAction*> needTracks{ui.tuneView().playPauseAction(), ui.tuneView().nextAction(),
                               ui.tuneView().previousAction()};
    // The window's actions are found by their text; those that work without tracks are passed
    // over.
    for (QAction* action : ui.window().actions())
        if (action->text() == QStringLiteral("Save") ||
            action->text() == QStringLiteral("Album Info"))
            needTracks << action;
    // Three actions from the tune view and two from the window. A renamed one would otherwise drop
    // out of the checks unnoticed.
    ASSERT_EQ(needTracks.size(), 5);
    const auto* hint = ui.tuneView().findChild<QLabel*>(QStringLiteral("dropHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("Drop music files or folders here"));

    auto expectEmpty = [&](bool empty) {
        for (QAction* action : needTracks)
            EXPECT_EQ(action->isEnabled(), !empty) << action->text().toStdString();
        EXPECT_EQ(hint->isVisible(), empty);
    };
    expectEmpty(true);
    ui.bank().addObject(makeTrackRecord(QStringLiteral("/a.mp3"), {}, {}, {}));
    expectEmpty(false);
    ui.bank().removeObjects(ui.bank().arrangedObjects());
    // Back to empty, which shows that removing tracks is followed as well as adding them.
    expectEmpty(true);
}

TEST(Interface, EditedFlagShowsInTheTitle)
{
    Interface ui;
    ui.show();
    ui.bus().post(Events::Move);
    EXPECT_TRUE(ui.window().isWindowModified());
    // Qt keeps the "[*]" placeholder in windowTitle() and shows the modified mark in its place on
    // screen.
    EXPECT_TRUE(ui.window().windowTitle().contains(QStringLiteral("[*]")));
}

// "Open With" from the file manager: an audio file joins the album as if dropped, whatever the
// case of its extension.
TEST(Interface, AudioOpenedFromTheDesktopJoinsTheAlbum)
{
    QTemporaryDir dir;
    const QString flac = dir.filePath(QStringLiteral("Side.FLAC"));
    ToneSpec spec;
    spec.seconds = 0.1;
    spec.tags = {{QStringLiteral("title"), QStringLiteral("Side")}};
    ASSERT_TRUE(makeTone(flac, spec));
    Interface ui;
    ui.openFile(flac);
    // Asserted, not just expected, because front() below needs a track.
    ASSERT_EQ(ui.bank().count(), Index(1));
    EXPECT_EQ(ui.bank().arrangedObjects().front().value(TrackKey::Title), QStringLiteral("Side"));
    // The first track to join an empty album becomes the selection.
    EXPECT_EQ(ui.bank().selectionIndex(), Index(0));
    EXPECT_TRUE(ui.window().isDocumentEdited());
}
