/*
 * Checks a list of tracks through its public calls: the records it holds and their order, the rows
 * left selected, what it tells attached views, and how lengths and the play mark follow rows that
 * come and go. A table of cases covers selecting, adding and removing: each builds a list from a
 * string of one-letter titles, performs one operation and compares the letters and the selection
 * left. The later tests take a list through several calls, so their steps depend on the order they
 * are written in. The final test calls the list from a second thread and expects the program to
 * stop.
 */
#include "core/AlbumList.h"

#include "core/InterfaceThread.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {
// The path comes from the name, so two calls with "W" give equal records at /m/W. The cases with
// duplicates need that equality, and the length tests find a record's length again by this path.
TrackRecord rec(const QString& name)
{
    return makeTrackRecord(QStringLiteral("/m/") + name, name, {}, {});
}

// The album as the letters of its records, e.g. "WXYZ".
QString letters(const AlbumList& list)
{
    QString out;
    for (const TrackRecord& r : list.arrangedObjects())
        out += r.value(TrackKey::Title);
    return out;
}

// The caller owns the list, and the tests here put it straight into a unique_ptr. Records are
// appended one at a time, so the first append already selects row 0 before the wanted selection is
// set.
AlbumList* makeList(const QString& names, const IndexSet& selected)
{
    auto* list = new AlbumList;
    for (QChar c : names)
        list->addObject(rec(QString(c)));
    // An empty set means that the list keeps the selection it made itself: none without records,
    // otherwise row 0.
    if (!selected.empty())
        list->setSelectionIndexes(selected);
    return list;
}

// One row of the table below: the letters and selected rows to start from, the operation, and what
// both must be afterwards. The operation takes the list by reference because it changes the list
// that the test then reads.
struct Case {
    const char* name;
    const char* start;
    IndexSet selected;
    std::function<void(AlbumList&)> operation;
    const char* records;
    IndexSet selection; // afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class AlbumListCases : public ::testing::TestWithParam<Case> {};

// Besides the expected result of each case, this checks two rules that hold whatever the operation
// was: a list with rows has a selection that lies within them, and an empty list has none. A new
// case in the table gets these checks for free.
TEST_P(AlbumListCases, KeepsOrderAndInvariants)
{
    const Case& c = GetParam();
    std::unique_ptr<AlbumList> list(makeList(QString::fromLatin1(c.start), c.selected));
    c.operation(*list);
    EXPECT_EQ(letters(*list), QString::fromLatin1(c.records));
    EXPECT_EQ(list->selectionIndexes(), c.selection);
    // The single index must be the lowest selected row, so {1, 2, 3} gives 1 and an empty set
    // gives NoIndex. This needs the set to be ordered, as does rbegin() below, where the highest
    // index stands for the whole set.
    const Index expectedIndex = c.selection.empty() ? NoIndex : *c.selection.begin();
    EXPECT_EQ(list->selectionIndex(), expectedIndex);
    if (list->count() > 0) { // invariant 1
        EXPECT_FALSE(list->selectionIndexes().empty());
        EXPECT_LT(*list->selectionIndexes().rbegin(), list->count());
    } else { // invariant 2
        EXPECT_TRUE(list->selectionIndexes().empty());
    }
}

// Equal to the records that makeList builds for the letter W. At namespace scope a lambda in the
// table can use it without a capture.
const TrackRecord W = rec(QStringLiteral("W"));

// The lambda at the end names each test after its case, so the names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, AlbumListCases,
    ::testing::Values(
        Case{.name = "SelectIndexOnEmptyListKeepsNone",
             .start = "",
             .selected = {},
             .operation = [](AlbumList& l) { l.setSelectionIndex(0); },
             .records = "",
             .selection = {}},
        Case{.name = "SelectIndexPastEndChangesNothing",
             .start = "WXY",
             .selected = {1},
             .operation = [](AlbumList& l) { l.setSelectionIndex(3); },
             .records = "WXY",
             .selection = {1}},
        Case{.name = "SelectNoneIndexChangesNothing",
             .start = "WXY",
             .selected = {2},
             .operation = [](AlbumList& l) { l.setSelectionIndex(NoIndex); },
             .records = "WXY",
             .selection = {2}},
        Case{.name = "SeveralSelectedLowestIsIndex",
             .start = "WXYZ",
             .selected = {},
             .operation =
                 [](AlbumList& l) {
                     // Given out of order on purpose: the index has to be 1, the lowest, and not
                     // 3, the first one named.
                     l.setSelectionIndexes({3, 1, 2});
                 },
             .records = "WXYZ",
             .selection = {1, 2, 3}},
        Case{.name = "EmptySelectionRequestKeepsOne",
             .start = "WXYZ",
             .selected = {2},
             .operation = [](AlbumList& l) { l.setSelectionIndexes({}); },
             .records = "WXYZ",
             .selection = {2}},
        Case{.name = "AppendingToEmptyListSelectsIt",
             .start = "",
             .selected = {},
             .operation = [](AlbumList& l) { l.addObject(rec(QStringLiteral("W"))); },
             .records = "W",
             .selection = {0}},
        Case{.name = "AppendingKeepsSelection",
             .start = "WX",
             .selected = {1},
             .operation = [](AlbumList& l) { l.addObject(rec(QStringLiteral("Y"))); },
             .records = "WXY",
             .selection = {1}},
        Case{.name = "AddObjectsInOrder",
             .start = "W",
             .selected = {0},
             .operation =
                 [](AlbumList& l) {
                     // Both go in at the end in the order given. The list was not empty, so W
                     // stays selected.
                     l.addObjects({rec(QStringLiteral("X")), rec(QStringLiteral("Y"))});
                 },
             .records = "WXY",
             .selection = {0}},
        Case{.name = "AddNoObjectsChangesNothing",
             .start = "",
             .selected = {},
             .operation = [](AlbumList& l) { l.addObjects({}); },
             .records = "",
             .selection = {}},
        Case{.name = "InsertAtCountAppends",
             .start = "WX",
             .selected = {0},
             .operation = [](AlbumList& l) { l.insertObject(rec(QStringLiteral("Y")), 2); },
             .records = "WXY",
             .selection = {0}},
        Case{.name = "InsertAtZero",
             .start = "WX",
             .selected = {1},
             .operation = [](AlbumList& l) { l.insertObject(rec(QStringLiteral("Y")), 0); },
             .records = "YWX",
             .selection = {2}},
        Case{.name = "InsertPastCountChangesNothing",
             .start = "WX",
             .selected = {1},
             .operation = [](AlbumList& l) { l.insertObject(rec(QStringLiteral("Y")), 3); },
             .records = "WX",
             .selection = {1}},
        Case{.name = "RemoveUnselectedKeepsSelectionOnItsRecord",
             .start = "WXYZ",
             .selected = {3},
             .operation =
                 [](AlbumList& l) {
                     // W and X go from above the selected Z, so its index falls by two, from 3 to
                     // 1.
                     l.removeObjectsAtArrangedObjectIndexes({0, 1});
                 },
             .records = "YZ",
             .selection = {1}},
        Case{.name = "RemoveSelectedRowsSelectsTheNextOne",
             .start = "WXYZ",
             .selected = {1, 3},
             .operation =
                 [](AlbumList& l) {
                     // Without X and Z, Y moves up to row 1, where the lowest selected row had
                     // been, and becomes the one selected. W, above the removed rows, is not
                     // chosen.
                     l.removeObjectsAtArrangedObjectIndexes({1, 3});
                 },
             .records = "WY",
             .selection = {1}},
        Case{.name = "RemoveLastSelectedSelectsNewLast",
             .start = "WXYZ",
             .selected = {3},
             .operation = [](AlbumList& l) { l.removeObjectsAtArrangedObjectIndexes({3}); },
             .records = "WXY",
             .selection = {2}},
        Case{.name = "RemoveEveryRowEmptiesSelection",
             .start = "WXYZ",
             .selected = {0},
             .operation =
                 [](AlbumList& l) {
                     // No row is left to take over the selection, so this is the one way here that
                     // a filled list ends with none.
                     l.removeObjectsAtArrangedObjectIndexes({0, 1, 2, 3});
                 },
             .records = "",
             .selection = {}},
        Case{.name = "RemoveIgnoresIndexesPastEnd",
             .start = "WX",
             .selected = {0},
             .operation =
                 [](AlbumList& l) {
                     // Just index 1 names a row. The 7 and NoIndex are passed over and the valid
                     // removal still happens, whereas an insert past the end changes nothing at
                     // all.
                     l.removeObjectsAtArrangedObjectIndexes({1, 7, NoIndex});
                 },
             .records = "W",
             .selection = {0}},
        Case{.name = "RemoveOneOfTwoEqualRecordsRemovesOnlyThatRow",
             .start = "WW",
             .selected = {1},
             .operation = [](AlbumList& l) { l.removeObjectsAtArrangedObjectIndexes({1}); },
             .records = "W",
             .selection = {0}},
        Case{.name = "RemoveObjectsWholeListWithEqualRecords",
             .start = "WWXW",
             .selected = {2},
             .operation = [](AlbumList& l) { l.removeObjects(TrackRecords(l.arrangedObjects())); },
             .records = "",
             .selection = {}},
        Case{.name = "RemoveObjectsRemovesEveryEqualRecord",
             .start = "WXWY",
             .selected = {3},
             .operation = [](AlbumList& l) { l.removeObjects({W}); },
             .records = "XY",
             .selection = {1}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Attached views learn of changes through these signals alone, so a list that changed its records
// silently would show stale rows.
TEST(AlbumList, TellsViewsOfRecordsAndSelection)
{
    AlbumList list;
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy selected(list.selectionModel(), &QItemSelectionModel::selectionChanged);

    list.addObject(rec(QStringLiteral("W")));
    list.addObject(rec(QStringLiteral("X")));
    list.setSelectionIndex(1);
    list.removeObjectsAtArrangedObjectIndexes({0});

    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 1);
    // A lower bound: the first append selects row 0 and setSelectionIndex moves the selection to
    // row 1. The removal may add a signal of its own, which the test leaves open.
    EXPECT_GE(selected.count(), 2);
    EXPECT_EQ(list.data(list.index(0, AlbumList::TitleColumn), Qt::DisplayRole).toString(),
              QStringLiteral("X"));
}

// Lengths, the play mark and the selection are no change of the tracks.
TEST(AlbumList, ChangedComesForEveryChangeOfTheTracksAlone)
{
    std::unique_ptr<AlbumList> list(makeList(QStringLiteral("WXYZ"), {0}));
    QSignalSpy changed(list.get(), &AlbumList::changed);
    list->setLength(QStringLiteral("/m/W"), 1000, 0);
    list->setPlayMark(1, AlbumList::PlayMark::Playing);
    list->setSelectionIndex(2);
    EXPECT_EQ(changed.count(), 0);

    // These run in turn on the same list, so their order matters: WXYZ becomes WXYZV, then UWXYZV,
    // then UXYZV without row 1, and at last empty.
    const std::pair<const char*, std::function<void(AlbumList&)>> changes[] = {
        {"append", [](AlbumList& l) { l.addObjects({rec(QStringLiteral("V"))}); }},
        {"insert", [](AlbumList& l) { l.insertObject(rec(QStringLiteral("U")), 0); }},
        {"remove", [](AlbumList& l) { l.removeObjectsAtArrangedObjectIndexes({1}); }},
        {"remove all", [](AlbumList& l) { l.removeObjects(l.arrangedObjects()); }},
    };
    for (const auto& [name, change] : changes) {
        // Cleared so that each count covers one change. A call signals once however many rows it
        // touches: the last one removes five.
        changed.clear();
        change(*list);
        EXPECT_EQ(changed.count(), 1) << name;
    }
}

// A table view selects through this model and not through the list's own setters, so what is done
// here must show in the list's selection too.
TEST(AlbumList, SelectionFromTheTableIsTheListsSelection)
{
    std::unique_ptr<AlbumList> list(makeList(QStringLiteral("WXYZ"), {0}));
    QItemSelectionModel* table = list->selectionModel();

    // Like a plain click: the selection of row 0 is cleared and the whole of row 2 is taken.
    table->select(list->index(2, 0),
                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(list->selectionIndex(), 2u);

    // Ctrl+click on the only selected row: the list keeps one selected.
    table->select(list->index(2, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // Only the number of rows is checked, not which row the list keeps.
    EXPECT_EQ(list->selectionIndexes().size(), 1u);
}

// A null string stands for a missing tag. The title becomes "Unknown" and is not taken from the
// file name, and the given artist is left as it is.
TEST(AlbumList, MakeTrackRecordFillsMissingTags)
{
    const TrackRecord r =
        makeTrackRecord(QStringLiteral("/a.mp3"), {}, QStringLiteral("B"), QString());
    EXPECT_EQ(r.value(TrackKey::Title), QStringLiteral("Unknown"));
    EXPECT_EQ(r.value(TrackKey::Artist), QStringLiteral("B"));
    EXPECT_EQ(r.value(TrackKey::Album), QStringLiteral("Unknown"));
    EXPECT_EQ(r.size(), 4);
}
} // namespace

// The number follows the current row and does not stay with the record: once W is gone, X, Y and Z
// read 1, 2 and 3.
TEST(AlbumList, NumbersRowsByTheirPlaceInTheAlbum)
{
    std::unique_ptr<AlbumList> list(makeList(QStringLiteral("WXYZ"), {0}));
    list->removeObjectsAtArrangedObjectIndexes({0});
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list->data(list->index(row, AlbumList::NumberColumn), Qt::DisplayRole).toInt(),
                  row + 1);
}

// Part seconds are cut off, not rounded, so 59'999'999 reads 0:59. Minutes get a leading zero only
// after an hour, as in 1:00:00, and a negative length gives no text, unlike 0.
TEST(AlbumList, LengthTextReadsAsMinutesAndSeconds)
{
    const struct {
        std::int64_t microseconds;
        const char* text;
    } cases[] = {
        {-1, ""},
        {0, "0:00"},
        {999'999, "0:00"},
        {59'999'999, "0:59"},
        {61'000'000, "1:01"},
        {600'000'000, "10:00"},
        {3'599'000'000, "59:59"},
        {3'600'000'000, "1:00:00"},
        {36'061'000'000, "10:01:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlbumList::lengthText(c.microseconds), QString::fromUtf8(c.text))
            << c.microseconds;
}

// Lengths are kept by path, not by row. The last argument of setLength is the row where the caller
// believes the path to be, which decides how much is redrawn.
TEST(AlbumList, LengthsFollowThePathAndGoWithTheAlbum)
{
    std::unique_ptr<AlbumList> list(makeList(QStringLiteral("WX"), {0}));
    QSignalSpy changed(list.get(), &QAbstractItemModel::dataChanged);
    auto shown = [&](int row) {
        return list->data(list->index(row, AlbumList::LengthColumn), Qt::DisplayRole).toString();
    };
    // Nothing stored is a different answer from a stored -1, which length() gives back further
    // down.
    EXPECT_EQ(list->length(QStringLiteral("/m/X")), std::nullopt) << "not looked for yet";
    list->setLength(QStringLiteral("/m/X"), 61'000'000, 1);
    EXPECT_EQ(shown(1), QStringLiteral("1:01"));
    ASSERT_EQ(changed.count(), 1);
    // The first argument of the signal is its top left cell. Row 1 does hold X, so the redraw can
    // start right there.
    EXPECT_EQ(changed[0][0].toModelIndex(), list->index(1, AlbumList::LengthColumn));

    // Row 1 holds X and not W, so the hint does not fit. The length is stored all the same, and
    // the signal runs from row 0 to row 1, the last.
    list->setLength(QStringLiteral("/m/W"), -1, 1); // the row has since moved
    EXPECT_EQ(list->length(QStringLiteral("/m/W")), -1);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 0) << "the whole column is redrawn";
    EXPECT_EQ(changed[1][1].toModelIndex().row(), 1);

    // Moved rows keep their length; an emptied album forgets them.
    list->removeObjectsAtArrangedObjectIndexes({1});
    // A new record, but with the path of the removed X, so it finds the 61 seconds again. W stayed
    // in the list meanwhile, so the album was not empty in between.
    list->insertObject(rec(QStringLiteral("X")), 0);
    EXPECT_EQ(shown(0), QStringLiteral("1:01"));
    list->removeObjects(list->arrangedObjects());
    EXPECT_EQ(list->length(QStringLiteral("/m/X")), std::nullopt);
}

// Tracks that are parts of one file show their own lengths: a part with an end its range, the
// last part what the file has left after its start, once the file's length is known.
TEST(AlbumList, PartsOfAFileShowTheirOwnLengths)
{
    AlbumList list;
    // The parts share one path, so one stored length serves them all. A null end leaves the End
    // entry out, which makes the part run to the end of the file.
    auto part = [](const char* start, const char* end) {
        TrackRecord record = makeTrackRecord(QStringLiteral("/m/A.flac"), {}, {}, {});
        record.insert(TrackKey::Start, QString::fromLatin1(start));
        if (end)
            record.insert(TrackKey::End, QString::fromLatin1(end));
        return record;
    };
    // The marks count 75 to the second: 750 is 10 s, 4537 is 60.49 s, and the part between them
    // has 3787, or 50.49 s.
    list.addObjects({part("0", "750"), part("750", "4537"), part("4537", nullptr)});
    auto shown = [&](int row) {
        return list.data(list.index(row, AlbumList::LengthColumn), Qt::DisplayRole).toString();
    };
    EXPECT_EQ(shown(0), QStringLiteral("0:10"));
    EXPECT_EQ(shown(1), QStringLiteral("0:50")) << "50.49 s";
    EXPECT_EQ(shown(2), QString()) << "the file's length is not known yet";
    // The length of the whole file. Parts with both marks do not depend on it, while the last gets
    // 200 - 60.49 = 139.51 s, shown as 2:19.
    list.setLength(QStringLiteral("/m/A.flac"), 200'000'000, 2);
    EXPECT_EQ(shown(1), QStringLiteral("0:50"));
    EXPECT_EQ(shown(2), QStringLiteral("2:19")) << "200 s less 60.49 s";
    // 4537 * 1'000'000 / 75 is 60'493'333.3, cut to whole microseconds before it is taken from the
    // file's length.
    EXPECT_EQ(trackLengthMicroseconds(list.arrangedObjects()[2], 200'000'000),
              200'000'000 - 60'493'333);
    // The start lies at 60.49 s in a file of 1 s. The difference would be below zero, so the
    // result stops at 0.
    EXPECT_EQ(trackLengthMicroseconds(list.arrangedObjects()[2], 1'000'000), 0)
        << "a start past the file's end";
}

TEST(AlbumList, PlayMarkStaysOnItsTrackWhileRowsComeAndGo)
{
    using Mark = AlbumList::PlayMark;
    std::unique_ptr<AlbumList> list(makeList(QStringLiteral("WXYZ"), {0}));
    QSignalSpy changed(list.get(), &QAbstractItemModel::dataChanged);
    // Reads the mark as a view does, through the model under a role of its own, which gives the
    // enum as a number.
    auto markOf = [&](int row) {
        return Mark(
            list->data(list->index(row, AlbumList::NumberColumn), AlbumList::PlayMarkRole).toInt());
    };
    list->setPlayMark(2, Mark::Playing);
    EXPECT_EQ(markOf(2), Mark::Playing);
    EXPECT_EQ(markOf(1), Mark::None);
    EXPECT_EQ(list->data(list->index(2, AlbumList::NumberColumn), Qt::AccessibleTextRole),
              QStringLiteral("3, playing"));
    list->setPlayMark(2, Mark::Paused);
    EXPECT_EQ(list->data(list->index(2, AlbumList::NumberColumn), Qt::AccessibleTextRole),
              QStringLiteral("3, paused"));
    // Going from playing to paused on the same row signals once, not once for the old mark and
    // again for the new.
    EXPECT_EQ(changed.count(), 2) << "one cell each time";

    list->insertObject(rec(QStringLiteral("V")), 0); // above: the mark moves down with Y
    EXPECT_EQ(list->playMarkRow(), 3u);
    list->addObject(rec(QStringLiteral("A"))); // below: it stays
    // The list is VWXYZA here with the mark at row 3. Both removed rows are above it, so it ends
    // at 3 - 2 = 1 in XYZA.
    list->removeObjectsAtArrangedObjectIndexes({0, 1});
    EXPECT_EQ(list->playMarkRow(), 1u);
    EXPECT_EQ(list->arrangedObjects().at(1).value(TrackKey::Title), QStringLiteral("Y"));
    // Z moves up to row 1 but does not inherit the mark, whereas a selection would pass to it.
    list->removeObjectsAtArrangedObjectIndexes({1}); // its own row goes
    EXPECT_EQ(list->playMarkRow(), NoIndex);
    EXPECT_EQ(list->playMark(), Mark::None);

    list->setPlayMark(9, Mark::Playing); // past the end: no mark
    EXPECT_EQ(list->playMarkRow(), NoIndex);
}

// The interface-thread check, as every class that has it runs it: in the builds that check (debug
// and sanitizer builds), a call from another thread stops the program at once with the method's
// name.
TEST(InterfaceThreadDeathTest, AMutatorCalledFromAnotherThreadStopsWithItsName)
{
    // Without the check the call would simply return, and a death test fails when nothing dies.
    if (!PLATTERLY_CHECKS_THREADS)
        GTEST_SKIP() << "a release build checks no threads";
    // In this style the child process runs the test program afresh instead of going on from a
    // fork, which would copy the calling thread alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the application runs threads of its own
    AlbumList list;
    // The thread is started inside the statement so that it runs in the child process, and join()
    // keeps the child waiting there until the check stops it. The text is a regular expression,
    // hence the escaped bracket.
    EXPECT_DEATH(std::thread([&] { list.addObject(rec(QStringLiteral("A"))); }).join(),
                 "AlbumList::addObject\\(.*called off the interface thread");
}
