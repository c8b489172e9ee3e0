#include "documents/AlbumInfo.h"

#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "documents/AlbumPopover.h"
#include "editing/ListView.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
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
    info(pops);
    EXPECT_TRUE(pops.shown);
    EXPECT_EQ(pops.shows, 3);
}

TEST(AlbumInfo, OpensBesideTheRightEdgeOfTheDish)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(480, 320);
    EXPECT_EQ(AlbumPopover::placement({100, 100, 360, 360}, size, screen).left(), 100 + 360 + 6);
    EXPECT_NEAR(AlbumPopover::placement({100, 100, 360, 360}, size, screen).center().y(),
                QRect(100, 100, 360, 360).center().y(), 1);
    // No room on the right: the left edge instead.
    EXPECT_EQ(AlbumPopover::placement({1500, 100, 360, 360}, size, screen).right(), 1500 - 1 - 6);
    // Kept on the screen vertically.
    EXPECT_EQ(AlbumPopover::placement({100, 900, 360, 100}, size, screen).bottom(), 1079);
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
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(pops.isShown());
    EXPECT_EQ(bank.count(), 1u);
}
