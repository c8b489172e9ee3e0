/*
 * Checks the track list at two levels: the drag payload and drop rules directly on the model, then
 * the table view through key, drag and resize events. Both use a small album whose tracks have
 * one-letter titles, so an order of rows reads as a word such as "WXYZ". Observers on the album's
 * event bus count the posted events, which shows whether an action was announced as well as
 * carried out.
 */
#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "editing/ListView.h"
#include "editing/RowDrag.h"

#include <QHeaderView>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The observers capture this, so an Album has to stay where it was built: a copy or a move would
// leave them pointing at the old object.
struct Album {
    AlbumList bank;
    EventBus bus;
    int moves = 0, whips = 0;
    QString lettersAtMove; // the album as the "move" handler saw it

    explicit Album(const char* names = "WXYZ")
    {
        // "W" becomes a track with the path /m/W.mp3 and the title W. An empty string adds no
        // tracks and gives an empty album.
        for (const char* p = names; *p; ++p)
            bank.addObject(makeTrackRecord(QStringLiteral("/m/%1.mp3").arg(QLatin1Char(*p)),
                                           QString(QLatin1Char(*p)), {}, {}));
        // The order is read inside the handler, so a test can tell that the rows had already moved
        // when the event was posted.
        bus.addObserver(Events::Move, [this](const Event&) { ++moves, lettersAtMove = letters(); });
        bus.addObserver(Events::Whip, [this](const Event&) { ++whips; });
    }
    QString letters() const
    {
        QString out;
        for (const TrackRecord& r : bank.arrangedObjects())
            out += r.value(TrackKey::Title);
        return out;
    }
};

// The drop row is counted in the order before the drag and names the gap above that row; with four
// tracks, 4 is the gap after the last.
struct DragCase {
    IndexSet dragged;
    Index dropRow;
    const char* result;
    IndexSet selected;
};

TEST(RowDrag, MovesTheDraggedBlockAboveTheDropRow)
{
    // Take {0, 3} onto 2. Removing W and Z leaves XY; one dragged row lay above the gap, so the
    // block goes in at 2 - 1 = 1. That gives XWZY, with the block selected at {1, 2}.
    const DragCase cases[] = {
        {{0}, 3, "XYWZ", {2}},       {{3}, 0, "ZWXY", {0}},       {{0, 2}, 4, "XZWY", {2, 3}},
        {{1, 2}, 2, "WXYZ", {1, 2}}, {{0, 3}, 2, "XWZY", {1, 2}}, {{0, 1, 2}, 1, "WXYZ", {0, 1, 2}},
        {{2}, 2, "WXYZ", {2}},       {{2}, 3, "WXYZ", {2}},
    };
    for (const DragCase& c : cases) {
        Album album;
        SCOPED_TRACE(RowDrag::encode(c.dragged).toStdString() + " onto " +
                     std::to_string(c.dropRow));
        EXPECT_TRUE(
            RowDrag::acceptDrop(album.bank, album.bus, RowDrag::encode(c.dragged), c.dropRow));
        EXPECT_EQ(album.letters(), QString::fromLatin1(c.result));
        EXPECT_EQ(album.bank.selectionIndexes(), c.selected);
        EXPECT_EQ(album.moves, 1) << "one move, also when the order did not change";
        EXPECT_EQ(album.lettersAtMove, QString::fromLatin1(c.result));
    }
}

TEST(RowDrag, RefusesPayloadsThatDoNotFitTheAlbum)
{
    // A payload is a comma-separated list of plain decimal rows, strictly ascending and within the
    // album, so "0,4" fails with four tracks. The two long numbers are 2^64, which overflows 64
    // bits, and 2^64 - 1, which fits but is far past the end.
    const QByteArray payloads[] = {"",
                                   "a",
                                   "1,1",
                                   "2,1",
                                   "0,4",
                                   "-1",
                                   "1,",
                                   ",1",
                                   "1,,2",
                                   " 1",
                                   "18446744073709551616",
                                   "18446744073709551615",
                                   "0\n"};
    for (const QByteArray& payload : payloads) {
        Album album;
        // A selection is set first so that the checks below can show a refused drop leaves it
        // alone.
        album.bank.setSelectionIndex(1);
        EXPECT_FALSE(RowDrag::acceptDrop(album.bank, album.bus, payload, 0)) << payload.constData();
        EXPECT_EQ(album.letters(), QStringLiteral("WXYZ"));
        EXPECT_EQ(album.bank.selectionIndex(), 1u);
        EXPECT_EQ(album.moves, 0);
    }
    Album album;
    // The payload is good here and only the drop row is wrong: 4 is the last gap in this album.
    EXPECT_FALSE(RowDrag::acceptDrop(album.bank, album.bus, "0", 5)) << "drop row past the end";
}

TEST(RowDrag, PayloadRoundTrips)
{
    // The row just below NoIndex checks that very large values survive the trip through text.
    const IndexSet rows{0, 7, 12, NoIndex - 1};
    EXPECT_EQ(RowDrag::decode(RowDrag::encode(rows)), rows);
}

// The album is declared before the view that refers to it, so it is built first and destroyed
// last. The view is given a size and shown because later tests depend on its layout.
struct Table : ::testing::Test {
    Album album;
    ListView view{album.bank, album.bus};
    Table()
    {
        view.awakeFromNib();
        view.resize(400, 300);
        view.show();
    }
};

TEST_F(Table, SelectionIsTheAlbumsBothWays)
{
    // First the model changes and the view must follow, then the view changes and the model must
    // follow.
    album.bank.setSelectionIndex(2);
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows().first().row(), 2);
    view.selectRow(3);
    EXPECT_EQ(album.bank.selectionIndex(), 3u);
}

TEST_F(Table, DeleteKeysRemoveTheSelectedRowsWhateverTheModifiers)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Backspace, Qt::ControlModifier},
        {Qt::Key_Delete, Qt::ShiftModifier}};
    // Each key gets its own album, as the deletion uses up the rows. Removing rows 1 and 3 takes X
    // and Z and leaves WY, and the two rows together post a single Move.
    for (const auto& [key, modifiers] : keys) {
        Album fresh;
        ListView table(fresh.bank, fresh.bus);
        table.awakeFromNib();
        fresh.bank.setSelectionIndexes({1, 3});
        QTest::keyClick(&table, key, modifiers);
        EXPECT_EQ(fresh.letters(), QStringLiteral("WY"));
        EXPECT_EQ(fresh.moves, 1);
    }
}

TEST_F(Table, DeleteOnAnEmptyAlbumPostsNothing)
{
    Album empty("");
    ListView table(empty.bank, empty.bus);
    table.awakeFromNib();
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(empty.moves, 0);
}

TEST_F(Table, SpacePostsWhipWithOrWithoutModifiers)
{
    // Two presses on the filled album give two whips. The empty album still posts one, unlike
    // Delete, which is silent there.
    QTest::keyClick(&view, Qt::Key_Space);
    QTest::keyClick(&view, Qt::Key_Space, Qt::ShiftModifier);
    Album empty("");
    ListView table(empty.bank, empty.bus);
    table.awakeFromNib();
    QTest::keyClick(&table, Qt::Key_Space);
    EXPECT_EQ(album.whips, 2);
    EXPECT_EQ(empty.whips, 1);
    EXPECT_EQ(album.moves, 0);
}

TEST_F(Table, RowsCanBeDraggedAndDroppedBetweenRowsOnly)
{
    // The empty index used further down stands for the table's own area outside the rows; Qt asks
    // for its flags when a drop falls between rows.
    const Qt::ItemFlags row = album.bank.flags(album.bank.index(1, 2));
    EXPECT_TRUE(row & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(row & Qt::ItemIsSelectable);
    EXPECT_FALSE(row & Qt::ItemIsDropEnabled) << "never onto a row";
    EXPECT_TRUE(album.bank.flags({}) & Qt::ItemIsDropEnabled) << "between rows";
}

TEST_F(Table, ColumnsShareANarrowTableAndKeepTheirWidthsInAWideOne)
{
    QHeaderView* header = view.horizontalHeader();
    for (int width : {180, 300, 900}) {
        view.resize(width, 300);
        // The viewport is measured, not the widget, because the frame and a scroll bar take part
        // of the width.
        const int inside = view.viewport()->width();
        int total = 0;
        for (int column = 0; column < AlbumList::ColumnCount; ++column) {
            EXPECT_GT(header->sectionSize(column), 0) << width;
            total += header->sectionSize(column);
        }
        EXPECT_EQ(total, inside) << "every column in view at " << width;
        // The number and the length keep theirs; the tags share the rest.
        const auto& preferred = ListView::PreferredColumnWidths;
        EXPECT_EQ(header->sectionSize(AlbumList::NumberColumn), preferred[AlbumList::NumberColumn]);
        EXPECT_EQ(header->sectionSize(AlbumList::LengthColumn), preferred[AlbumList::LengthColumn]);
        const int room =
            inside - preferred[AlbumList::NumberColumn] - preferred[AlbumList::LengthColumn];
        const int tags = preferred[AlbumList::TitleColumn] + preferred[AlbumList::ArtistColumn] +
                         preferred[AlbumList::AlbumColumn];
        const int title = header->sectionSize(AlbumList::TitleColumn);
        // With enough room the title has exactly its preferred width. Otherwise its share of the
        // room must match its share of the three preferred tag widths; the 0.02 allows for whole
        // pixels, so two pixels in a room of 100.
        if (room >= tags)
            EXPECT_EQ(title, preferred[AlbumList::TitleColumn]);
        else
            EXPECT_NEAR(title * 1.0 / room, preferred[AlbumList::TitleColumn] * 1.0 / tags, 0.02);
    }
}

TEST_F(Table, RowsAreNamedForScreenReaders)
{
    // Sections count from 0 but the spoken names from 1, so section 1 is "Track 2".
    EXPECT_EQ(album.bank.headerData(1, Qt::Vertical, Qt::DisplayRole).toString(),
              QStringLiteral("Track 2"));
    EXPECT_EQ(
        album.bank.headerData(AlbumList::AlbumColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("Album"));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Tracks"));
}

TEST_F(Table, DroppingRowsOnTheTableMovesThem)
{
    QMimeData data;
    data.setData(RowDrag::Type, RowDrag::encode({0}));
    // Lower half of the third row: the drop lands above the fourth.
    const QRect third = view.visualRect(album.bank.index(2, 0));
    // One pixel above the bottom edge is still inside the row but well below its middle, which
    // makes the drop position "below" this row.
    const QPointF at(third.center().x(), third.bottom() - 1);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Item views receive drag events on their viewport, so the events are sent there and not to
    // the view.
    QCoreApplication::sendEvent(view.viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(album.letters(), QStringLiteral("XYWZ"));
    EXPECT_EQ(album.bank.selectionIndexes(), (IndexSet{2}));

    // A file dragged from elsewhere lacks the RowDrag type and must be turned away as soon as it
    // enters.
    QMimeData foreign;
    foreign.setData(QStringLiteral("text/uri-list"), "file:///m/a.mp3");
    QDragEnterEvent other(at.toPoint(), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &other);
    EXPECT_FALSE(other.isAccepted());
}
} // namespace
