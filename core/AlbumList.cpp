/*
 * Keeps the album's rows, the play mark and a selection that may be empty only while the album is,
 * and serves them to the table as an item model. An operation that adds or removes rows sets
 * changing_, edits the records between the model's begin and end calls, adjusts the mark in the
 * same bracket, and repairs the selection last. Selection changes from outside, such as a click in
 * the table, arrive through onSelectionChanged, which makes the same repair; changing_ tells the
 * two cases apart. Lengths lie apart from the rows, in a hash by path, so inserting a row leaves
 * them as they are.
 */
#include "core/AlbumList.h"

#include <algorithm>

namespace {
// Inside its own scope an operation ends by restoring the invariant itself.
class Changing {
public:
    // Saves the earlier value because operations nest: removeObjects calls
    // removeObjectsAtArrangedObjectIndexes, which can reach selectRows, and each holds its own
    // guard. Setting plain false at the innermost end would let onSelectionChanged in while the
    // outer ones still run.
    explicit Changing(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Changing() { flag_ = was_; }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

private:
    bool& flag_;
    bool was_;
};
} // namespace

AlbumList::AlbumList(QObject* parent) : QAbstractTableModel(parent), selection_(this)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The table may ask for an empty selection (a Ctrl+click on the last selected row).
    connect(&selection_, &QItemSelectionModel::selectionChanged, this,
            &AlbumList::onSelectionChanged);
    // These two signals share one signature, so a loop can hold both; the others differ and are
    // connected singly.
    for (auto signal : {&AlbumList::rowsInserted, &AlbumList::rowsRemoved})
        connect(this, signal, this, &AlbumList::changed);
    connect(this, &AlbumList::rowsMoved, this, &AlbumList::changed);
    connect(this, &AlbumList::modelReset, this, &AlbumList::changed);
    connect(this, &AlbumList::layoutChanged, this, &AlbumList::changed);
}

Index AlbumList::selectionIndex() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The minimum starts from NoIndex, which therefore has to compare above every row; with no
    // selected range it is returned as it is.
    Index lowest = NoIndex;
    for (const QItemSelectionRange& range : selection_.selection())
        lowest = std::min(lowest, Index(range.top()));
    return lowest;
}

IndexSet AlbumList::selectionIndexes() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    IndexSet rows;
    for (const QItemSelectionRange& range : selection_.selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.insert(Index(row));
    return rows;
}

void AlbumList::setSelectionIndex(Index index)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (index >= count())
        return;
    selectRows({index});
}

void AlbumList::setSelectionIndexes(const IndexSet& indexes)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    IndexSet valid;
    for (Index i : indexes)
        if (i < count())
            valid.insert(i);
    // A non-empty album keeps its selection rather than lose it to an empty request.
    if (valid.empty() && !records_.isEmpty())
        return;
    // The set can be empty here only when the album is empty too, and selectRows then just clears.
    selectRows(valid);
}

void AlbumList::addObject(TrackRecord record)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    Changing changing(changing_);
    const int row = int(records_.size());
    beginInsertRows({}, row, row);
    records_.append(std::move(record));
    // An appended row lies after any marked one, so the mark stays; the call keeps the same steps
    // as insertObject.
    markInserted(Index(row), 1);
    endInsertRows();
    ensureSelection(0);
}

void AlbumList::addObjects(const TrackRecords& records)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (records.isEmpty())
        return;
    Changing changing(changing_);
    const int first = records_.size();
    beginInsertRows({}, first, first + records.size() - 1);
    records_.append(records);
    markInserted(Index(first), Index(records.size()));
    endInsertRows();
    ensureSelection(0);
}

void AlbumList::insertObject(const TrackRecord& record, Index at)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (at > count())
        return;
    Changing changing(changing_);
    const int row = int(at);
    beginInsertRows({}, row, row);
    records_.insert(row, record);
    // Done before endInsertRows, whose signal makes views read data() again: they must find the
    // mark on its new row.
    markInserted(at, 1);
    endInsertRows();
    // The row matters only for the first record of an empty album; otherwise something is selected
    // already and stays so.
    ensureSelection(at);
}

void AlbumList::removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The selection model drops doomed rows during beginRemoveRows and may be left with none
    // selected. The flag keeps onSelectionChanged from choosing a row while the removal is half
    // done.
    Changing changing(changing_);
    Index firstRemoved = NoIndex;
    // Remove runs of adjacent rows from the last to the first, so earlier rows keep their place.
    for (auto it = indexes.rbegin(); it != indexes.rend();) {
        if (*it >= count()) {
            ++it;
            continue;
        }
        const Index last = *it;
        Index first = last;
        // With six rows and indexes 1, 2 and 5, row 5 goes first, then rows 1 to 2 as one run.
        // What remains lies below the run just removed, so the shrinking count never rules out an
        // index that was valid.
        for (++it; it != indexes.rend() && *it + 1 == first; ++it)
            first = *it;
        beginRemoveRows({}, int(first), int(last));
        records_.remove(qsizetype(first), qsizetype(last - first + 1));
        markRemoved(first, last - first + 1);
        endRemoveRows();
        firstRemoved = first;
    }
    // Runs go downwards, so this is the lowest row removed. If the selection is lost, it falls on
    // the record that moved up into that place, or on the last row when the tail went.
    if (firstRemoved != NoIndex)
        ensureSelection(firstRemoved);
}

void AlbumList::removeObjects(const TrackRecords& records)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (records_.isEmpty() || records.isEmpty())
        return;
    Changing changing(changing_);
    // The argument may be records_ itself, as arrangedObjects() hands it out; this branch does not
    // read it again after the clear.
    if (records == records_) { // the usual caller: the whole list
        beginResetModel();
        records_.clear();
        lengths_.clear();
        markRow_ = NoIndex;
        mark_ = PlayMark::None;
        endResetModel();
        selection_.clear();
        return;
    }
    // Collected first, because removing inside the loop would renumber the rows still to be
    // compared.
    IndexSet doomed;
    for (qsizetype i = 0; i < records_.size(); ++i)
        if (records.contains(records_[i]))
            doomed.insert(Index(i));
    removeObjectsAtArrangedObjectIndexes(doomed);
}

int AlbumList::rowCount(const QModelIndex& parent) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    return parent.isValid() ? 0 : int(records_.size());
}

int AlbumList::columnCount(const QModelIndex& parent) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AlbumList::data(const QModelIndex& index, int role) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!index.isValid() || index.row() >= records_.size())
        return {};
    const int row = index.row();
    const bool marked = Index(row) == markRow_ && mark_ != PlayMark::None;
    switch (index.column()) {
    case NumberColumn:
        if (role == PlayMarkRole)
            return int(marked ? mark_ : PlayMark::None);
        if (role == Qt::AccessibleTextRole && marked)
            return mark_ == PlayMark::Playing ? tr("%1, playing").arg(row + 1)
                                              : tr("%1, paused").arg(row + 1);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::DisplayRole)
            return row + 1;
        return {};
    case LengthColumn:
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        // A path nobody has looked at yet is passed on as -1, the same as a file whose headers do
        // not tell.
        if (role == Qt::DisplayRole)
            return lengthText(trackLengthMicroseconds(
                records_[row], length(records_[row].value(TrackKey::Path)).value_or(-1)));
        return {};
    default:
        break;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // In the order of the enum from TitleColumn on: AlbumColumn is 3, so it takes entry 2. A text
    // column added between them needs its key here.
    static const QString* const keys[] = {&TrackKey::Title, &TrackKey::Artist, &TrackKey::Album};
    return records_[row].value(*keys[index.column() - TitleColumn]);
}

std::optional<std::int64_t> AlbumList::length(const QString& path) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const auto found = lengths_.constFind(path);
    if (found == lengths_.cend())
        return std::nullopt;
    return *found;
}

void AlbumList::setLength(const QString& path, std::int64_t microseconds, Index row)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    lengths_.insert(path, microseconds);
    // Without a row the length is stored silently. An empty album has no last row to name in the
    // signal below.
    if (row == NoIndex || records_.isEmpty())
        return;
    if (row < count() && records_[qsizetype(row)].value(TrackKey::Path) == path) {
        const QModelIndex cell = index(int(row), LengthColumn);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
        return;
    }
    // The row has moved or gone since the caller noted it; redrawing the column saves a search for
    // its new place.
    Q_EMIT dataChanged(index(0, LengthColumn), index(int(count()) - 1, LengthColumn),
                       {Qt::DisplayRole});
}

QString AlbumList::lengthText(std::int64_t microseconds)
{
    if (microseconds < 0)
        return {};
    // Fractions are cut, not rounded: 59,999,999 microseconds give "0:59", and 3,725,900,000 give
    // 3725 seconds, "1:02:05".
    const std::int64_t seconds = microseconds / 1'000'000;
    const QChar zero(u'0');
    const QString secs = QStringLiteral("%1").arg(seconds % 60, 2, 10, zero);
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(secs);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, zero)
        .arg(secs);
}

void AlbumList::setPlayMark(Index row, PlayMark mark)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Folds both ways of saying "no row" into one pair, so that markRow_ is NoIndex exactly when
    // mark_ is None.
    if (row >= count() || mark == PlayMark::None) {
        row = NoIndex;
        mark = PlayMark::None;
    }
    if (row == markRow_ && mark == mark_)
        return;
    // Both fields are set before either signal, so a view that reads back at once sees the old row
    // unmarked and the new one marked. A change from playing to paused on one row signals once.
    const Index was = markRow_;
    markRow_ = row;
    mark_ = mark;
    markChanged(was);
    if (row != was)
        markChanged(row);
}

void AlbumList::markChanged(Index row)
{
    // Also turns away NoIndex, which setPlayMark passes when there was or is no marked row.
    if (row >= count())
        return;
    const QModelIndex cell = index(int(row), NumberColumn);
    Q_EMIT dataChanged(cell, cell, {PlayMarkRole, Qt::AccessibleTextRole});
}

void AlbumList::markInserted(Index first, Index count)
{
    // A row inserted at the marked place pushes it down: with the mark on 4, two rows inserted at
    // 4 carry it to 6.
    if (markRow_ != NoIndex && first <= markRow_)
        markRow_ += count;
}

void AlbumList::markRemoved(Index first, Index count)
{
    if (markRow_ == NoIndex || markRow_ < first)
        return;
    // Removing rows 1 to 2 takes a mark on 2 away with its row, while a mark on 5 moves up to 3.
    if (markRow_ < first + count) {
        markRow_ = NoIndex;
        mark_ = PlayMark::None;
        return;
    }
    markRow_ -= count;
}

Qt::ItemFlags AlbumList::flags(const QModelIndex& index) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // For a drop between rows Qt asks the parent of the gap, which in a flat table is the invalid
    // index.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

QVariant AlbumList::headerData(int section, Qt::Orientation orientation, int role) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical) // read out by screen readers; the table hides it
        return tr("Track %1").arg(section + 1);
    switch (section) {
    case NumberColumn:
        return tr("#");
    case TitleColumn:
        return tr("Title");
    case ArtistColumn:
        return tr("Artist");
    case AlbumColumn:
        return tr("Album");
    case LengthColumn:
        return tr("Time");
    default:
        return {};
    }
}

void AlbumList::selectRows(const IndexSet& rows)
{
    Changing changing(changing_);
    QItemSelection wanted;
    // Needs the rows in ascending order: 0, 1, 2 and 5 become the ranges 0 to 2 and 5 to 5, each
    // across all columns.
    for (auto it = rows.begin(); it != rows.end();) {
        const Index first = *it;
        Index last = first;
        for (++it; it != rows.end() && *it == last + 1; ++it)
            last = *it;
        wanted.select(index(int(first), 0), index(int(last), ColumnCount - 1));
    }
    selection_.select(wanted, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves only the current cell; the selection just made stays whole.
    if (!rows.empty())
        selection_.setCurrentIndex(index(int(*rows.begin()), 0), QItemSelectionModel::NoUpdate);
}

void AlbumList::ensureSelection(Index preferred)
{
    if (records_.isEmpty()) {
        if (selection_.hasSelection())
            selection_.clear();
        return;
    }
    if (selection_.hasSelection())
        return;
    // Clamped for a removal at the end: with two rows left, a preferred 2 becomes 1. The list is
    // not empty here, so count() - 1 is a real row.
    selectRows({std::min(preferred, count() - 1)});
}

void AlbumList::onSelectionChanged()
{
    if (changing_)
        return;
    Changing changing(changing_);
    // The current cell stays on the row a Ctrl+click has just deselected, so that row is selected
    // again.
    const QModelIndex current = selection_.currentIndex();
    ensureSelection(current.isValid() ? Index(current.row()) : 0);
}
