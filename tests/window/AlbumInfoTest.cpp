/*
 * Tests the album popover on three levels: the toggling done by info(), the geometry worked out by
 * AlbumPopover::placement, and the keyboard in a real popover holding a ListView. The first uses a
 * fake that merely keeps a flag and a counter, and the second passes plain rectangles, so neither
 * needs a window. The last two build an AlbumList, a list view and a small dish widget, then open
 * the popover through info() as well.
 */
#include "documents/AlbumInfo.h"

#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "documents/AlbumPopover.h"
#include "editing/ListView.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
// The flag is open to the test, which can clear it to imitate a popover closed without info()
// being involved.
struct FakePopover : Popover {
    bool shown = false;
    int shows = 0;
    bool isShown() const override { return shown; }
    void close() override { shown = false; }
    void showBesideDish() override { shown = true, ++shows; }
};
} // namespace

TEST(AlbumInfo, TogglesAndReopensAfterAnOutsideClose)
{
    FakePopover pops;
    info(pops);
    EXPECT_TRUE(pops.shown);
    info(pops);
    EXPECT_FALSE(pops.shown);
    info(pops);
    pops.shown = false; // Esc or a click outside
    // info() has to ask isShown() rather than remember its own last action, or this call would
    // count as a close. The openings are the first, third and fourth calls, hence 3 shows.
    info(pops);
    EXPECT_TRUE(pops.shown);
    EXPECT_EQ(pops.shows, 3);
}

TEST(AlbumInfo, OpensBesideTheDishAndFitsTheScreen)
{
    const QSize size = AlbumPopover::PreferredSize; // 480 x 320
    struct Case {
        const char* name;
        QRect dish, screen, expected;
    };
    // The gap to the dish is 6: 100 + 360 + 6 = 466 on the right, 1500 - 6 - 480 = 1014 on the
    // left. QRect::center() rounds down, so a dish at 100 with height 360 has its centre at 279,
    // and 279 - 160 gives 119, not 120. With equal room on both sides, 454 each, the right one
    // wins.
    const Case cases[] = {
        {"right of the dish, centred on it",
         {100, 100, 360, 360},
         {0, 0, 1920, 1080},
         {466, 119, 480, 320}},
        {"no room on the right: the left",
         {1500, 100, 360, 360},
         {0, 0, 1920, 1080},
         {1014, 119, 480, 320}},
        {"kept on the screen vertically",
         {100, 900, 360, 100},
         {0, 0, 1920, 1080},
         {466, 760, 480, 320}},
        // A 1280-wide screen with the window near its middle: room on neither side for the
        // whole width, so the wider side takes it, narrowed.
        {"narrowed to the wider side",
         {460, 220, 360, 360},
         {0, 0, 1280, 800},
         {826, 239, 454, 320}},
        {"narrowed on the left", {480, 220, 360, 360}, {0, 0, 1280, 800}, {0, 239, 474, 320}},
        // Twice the pixel ratio: 640 x 400 points, the window almost as wide as the screen.
        {"over the dish when neither side has room",
         {100, 20, 360, 360},
         {0, 0, 640, 400},
         {160, 39, 480, 320}},
        {"a dish partly off the screen",
         {-300, 20, 360, 360},
         {0, 0, 640, 400},
         {66, 39, 480, 320}},
        {"a screen smaller than the popover", {0, 0, 300, 200}, {0, 0, 400, 240}, {0, 0, 400, 240}},
        {"a screen that does not start at 0",
         {1300, 100, 360, 360},
         {1280, 0, 1024, 768},
         {1666, 119, 480, 320}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlbumPopover::placement(c.dish, size, c.screen), c.expected) << c.name;
}

TEST(AlbumInfo, EscInTheTrackTableClosesThePopover)
{
    AlbumList bank;
    EventBus bus;
    bank.addObject(makeTrackRecord(QStringLiteral("/m/a.mp3"), {}, {}, {}));
    QWidget dish;
    dish.resize(200, 200);
    dish.show();
    auto* list = new ListView(bank, bus);
    list->awakeFromNib();
    AlbumPopover pops(list, &dish);
    info(pops);
    ASSERT_TRUE(pops.isShown());
    // The key goes to the table, not to the popover, so the table must not swallow it. The count
    // below shows that the track was not removed either.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(pops.isShown());
    EXPECT_EQ(bank.count(), 1u);
}

TEST(AlbumInfo, OpensWithTheKeyboardOnTheSelectedTrack)
{
    AlbumList bank;
    EventBus bus;
    for (const char* title : {"W", "X", "Y", "Z"})
        bank.addObject(makeTrackRecord(QStringLiteral("/m/%1.mp3").arg(QLatin1String(title)),
                                       QString::fromLatin1(title), {}, {}));
    // Selected before the view and the popover exist, so opening has to pick up a selection it saw
    // no change for.
    bank.setSelectionIndex(1);
    QWidget dish;
    dish.resize(200, 200);
    dish.show();
    auto* list = new ListView(bank, bus);
    list->awakeFromNib();
    AlbumPopover pops(list, &dish);
    info(pops);
    ASSERT_TRUE(pops.isShown());
    EXPECT_EQ(pops.focusWidget(), list);
    EXPECT_EQ(list->currentIndex().row(), 1);
    // Down moves from the current row, so reaching 2 shows that the keyboard position, and not
    // just the highlight, was on row 1.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(bank.selectionIndexes(), (IndexSet{2}));
}
