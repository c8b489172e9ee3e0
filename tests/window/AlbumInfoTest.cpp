/*
 * Checks the album popover in three ways: the info() toggle against a fake, the placement
 * rectangle as plain arithmetic, and a real ListView inside an AlbumPopover beside a dish widget.
 * The bank holds the tracks and the selection; the table lets go of it when the popover closes and
 * takes it up again at the next opening, so edits made in between must show then. The later tests
 * share LongAlbum, which opens through info() and lets the event loop turn before sizes and
 * positions are read.
 */
#include "documents/AlbumInfo.h"

#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "documents/AlbumPopover.h"
#include "editing/ListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// The flag is public so that a test can clear it without close(), as an outside click does. Only
// showBesideDish() counts, so shows tells real openings from calls of info().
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
    // info() has to go by isShown(), not by what it did last: a remembered state would make this
    // fourth call a close. Calls one, three and four open, hence three shows.
    info(pops);
    EXPECT_TRUE(pops.shown);
    EXPECT_EQ(pops.shows, 3);
}

// The order of choice is right of the dish, then left, then the wider side with a reduced width,
// and at last over the dish, pushed back inside the screen.
TEST(AlbumInfo, OpensBesideTheDishAndFitsTheScreen)
{
    const QSize size = AlbumPopover::PreferredSize; // 480 x 320
    struct Case {
        const char* name;
        QRect dish, screen, expected;
    };
    // First row: 100 + 360 and a gap of 6 give x 466; QRect puts the dish's centre at y 279, and
    // 279 - 160 gives 119. On the left, 1500 - 6 - 480 gives 1014. With the dish at x 460 both
    // sides have 454 free and the right wins the tie; at x 480 the left has 474 against 434. Over
    // the dish, x 466 would end at 946 on a 640-wide screen, so it moves back to 640 - 480 = 160.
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

// The key is sent to the table, not to the popover, so it must have its closing effect from there.
// The count shows that the track itself was left alone.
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

TEST(AlbumInfo, OpensWithTheKeyboardOnTheSelectedTrack)
{
    AlbumList bank;
    EventBus bus;
    for (const char* title : {"W", "X", "Y", "Z"})
        bank.addObject(makeTrackRecord(QStringLiteral("/m/%1.mp3").arg(QLatin1String(title)),
                                       QString::fromLatin1(title), {}, {}));
    bank.setSelectionIndex(1);
    QWidget dish;
    dish.resize(200, 200);
    dish.show();
    auto* list = new ListView(bank, bus);
    list->awakeFromNib();
    AlbumPopover pops(list, &dish);
    info(pops);
    ASSERT_TRUE(pops.isShown());
    // QWidget::focusWidget() names the child that would have the focus, so this holds even if the
    // window system has not made the popover active.
    EXPECT_EQ(pops.focusWidget(), list);
    EXPECT_EQ(list->currentIndex().row(), 1);
    // Down starts from the current row, so row 2 proves that opening made the selected row 1
    // current. Reading the result from the bank shows that the table's selection is the album's
    // own.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(bank.selectionIndexes(), (IndexSet{2}));
}

namespace {
// A long album in a popover beside a dish, as the player has them.
struct LongAlbum {
    AlbumList bank;
    EventBus bus;
    QWidget dish;
    // Declaration order matters: the list needs bank and bus, and the popover needs list and dish.
    // Destruction runs the other way, so the popover goes while the dish, the bus and the bank
    // still exist.
    ListView* list = new ListView(bank, bus);
    AlbumPopover pops{list, &dish};

    explicit LongAlbum(int tracks = 400)
    {
        for (int i = 0; i < tracks; ++i)
            bank.addObject(track(i));
        dish.resize(200, 200);
        dish.show();
        list->awakeFromNib();
    }
    static TrackRecord track(int i)
    {
        return makeTrackRecord(QStringLiteral("/m/%1.mp3").arg(i), QStringLiteral("T%1").arg(i), {},
                               {});
    }
    // Call it only while the popover is closed: info() toggles, so a second call in a row would
    // close it.
    void open()
    {
        info(pops);
        // What the table does once it shows (its layout, the scroll bars it then needs).
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }
    // True only if the whole cell of column 0 lies inside the viewport; a row cut by the edge does
    // not count. visualRect() answers in viewport coordinates, so scrolling needs no correction.
    bool inView(int row) const
    {
        const QRect rect = list->visualRect(bank.index(row, 0));
        return rect.isValid() && list->viewport()->rect().contains(rect);
    }
    // What the table shows of each row: its title, as the album has it.
    void expectRowsOfTheAlbum() const
    {
        const QAbstractItemModel* shown = list->model();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->rowCount(), int(bank.count()));
        for (int row = 0; row < shown->rowCount(); ++row)
            ASSERT_EQ(shown->index(row, AlbumList::TitleColumn).data().toString(),
                      bank.arrangedObjects().at(row).value(TrackKey::Title))
                << row;
    }
    void expectEveryColumnInView() const
    {
        int total = 0;
        for (int column = 0; column < AlbumList::ColumnCount; ++column)
            total += list->horizontalHeader()->sectionSize(column);
        EXPECT_LE(total, list->viewport()->width());
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    }
};
} // namespace

TEST(AlbumInfo, ShowsTheAlbumAsItIsAtEachOpening)
{
    LongAlbum album;
    album.pops.prepare(); // as the player does once it has launched
    album.bank.setSelectionIndex(300);
    album.open();
    ASSERT_TRUE(album.pops.isShown());
    album.expectRowsOfTheAlbum();
    album.expectEveryColumnInView();
    EXPECT_TRUE(album.inView(300));
    EXPECT_EQ(album.list->currentIndex().row(), 300);

    // Edited while it is closed: rows appended, removed and moved, a length, the selection.
    album.pops.close();
    // Without a model the edits below cannot reach the table, so the next opening has to pick them
    // all up from the bank.
    EXPECT_EQ(album.list->model(), nullptr) << "a closed table answers no row that comes";
    for (int i = 400; i < 410; ++i)
        album.bank.addObject(LongAlbum::track(i));
    album.bank.removeObjectsAtArrangedObjectIndexes({0, 1, 2});
    album.bank.insertObject(LongAlbum::track(999), 5);
    // The length is in microseconds: 61,000,000 shows as 1:01. Track 10 began at row 10, moved to
    // 7 with the removal and to 8 with the insertion at 5.
    album.bank.setLength(QStringLiteral("/m/10.mp3"), 61'000'000);
    album.bank.setSelectionIndexes({20, 21});
    album.open();
    album.expectRowsOfTheAlbum();
    album.expectEveryColumnInView();
    EXPECT_EQ(album.list->model()->index(8, AlbumList::LengthColumn).data().toString(),
              QStringLiteral("1:01"))
        << "track 10, below the three removed and the one inserted";
    // Setting a model gives a Qt view a fresh selection model, so the bank's must be put back at
    // each opening or the two selections would part.
    EXPECT_EQ(album.list->selectionModel(), album.bank.selectionModel());
    QList<int> selected;
    for (const QModelIndex& index : album.list->selectionModel()->selectedRows())
        selected << index.row();
    // selectedRows() promises no order.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<int>{20, 21}));
    EXPECT_TRUE(album.inView(20));
    // The keyboard acts on what shows: Delete takes the selected rows away.
    QTest::keyClick(album.list, Qt::Key_Delete);
    // 400 + 10 appended - 3 removed + 1 inserted - 2 deleted = 406.
    EXPECT_EQ(album.bank.count(), Index(406));
    album.expectRowsOfTheAlbum();
}

TEST(AlbumInfo, ReopensWhereItWasScrolledAndWithTheColumnsAsTheyWere)
{
    LongAlbum album;
    album.open();
    // Scrolled away from the current track, which stays where it is.
    album.list->scrollTo(album.bank.index(200, 0), QAbstractItemView::PositionAtTop);
    const int scrolled = album.list->verticalScrollBar()->value();
    // At 0 the comparison after reopening would pass even if the position were lost.
    ASSERT_GT(scrolled, 0);
    album.list->horizontalHeader()->resizeSection(AlbumList::TitleColumn, 90);
    QList<int> widths;
    for (int column = 0; column < AlbumList::ColumnCount; ++column)
        widths << album.list->horizontalHeader()->sectionSize(column);
    album.pops.close();
    // Row 202 is just below row 200 at the top of the view, so showing the new selection needs no
    // scrolling and the old position must survive.
    album.bank.setSelectionIndex(202);
    album.open();
    EXPECT_EQ(album.list->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(album.inView(202));
    for (int column = 0; column < AlbumList::ColumnCount; ++column)
        EXPECT_EQ(album.list->horizontalHeader()->sectionSize(column), widths[column]) << column;
}

TEST(AlbumInfo, TheColumnHeaderFitsItsTextsInTheFontItHas)
{
    LongAlbum album(3);
    album.open();
    // As tall as a table's own header over the same columns.
    QTableView plain;
    // The plain table is never shown; its header can give a size hint from the model's column
    // texts alone.
    plain.setModel(&album.bank);
    const int height = album.list->horizontalHeader()->sizeHint().height();
    EXPECT_EQ(height, plain.horizontalHeader()->sizeHint().height());
    album.pops.close();
    // The font changes while the table has no model, so the new height must be worked out at the
    // next opening.
    QFont larger = album.list->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    album.list->setFont(larger);
    album.open();
    EXPECT_GT(album.list->horizontalHeader()->sizeHint().height(), height);
}

TEST(AlbumInfo, EachOpeningLeavesNothingBehindThatAnswersTheAlbum)
{
    LongAlbum album(3);
    // Selection models that the table and its headers made and no longer use.
    const auto made = [&](const QAbstractItemModel* of) {
        int count = 0;
        for (const QItemSelectionModel* model : album.pops.findChildren<QItemSelectionModel*>())
            count += (!of || model->model() == of) && model != album.list->selectionModel();
        return count;
    };
    album.pops.prepare();
    album.open();
    album.pops.close();
    // Taken after a full round, so that what is made once is not mistaken for growth; five more
    // rounds must end at the same number.
    const int unused = made(nullptr);
    for (int opening = 0; opening < 5; ++opening) {
        album.open();
        EXPECT_EQ(made(&album.bank), 0) << "each would answer every row that comes";
        album.pops.close();
    }
    EXPECT_EQ(made(&album.bank), 0);
    EXPECT_EQ(made(nullptr), unused);
}
