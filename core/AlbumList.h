#pragma once

#include "core/IndexSet.h"
#include "core/InterfaceThread.h"
#include "core/TrackRecord.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QItemSelectionModel>
#include <cstdint>
#include <optional>

// The one album: ordered track records and a selection, whose lowest member is the
// current track. It is an item model so that the track table shows it, and its selection
// model is the only place the selection is kept: the table and the transport share it.
//
// Invariants after every operation, whoever changed the records or the selection:
//  1. a non-empty list has at least one selected index, each below the record count;
//  2. an empty list has an empty selection, and selectionIndex() is NoIndex.
//
// Beside the records the list keeps what the table shows but no document saves: each track's
// length, as its file's headers give it, and which row the player holds (the play mark). Both
// follow the rows through inserts and removals, at O(1) per changed row.
//
// Interface thread only.
class AlbumList : public QAbstractTableModel {
    Q_OBJECT
public:
    // The track number is the row's place in the album, which is the order it plays in.
    enum Column { NumberColumn, TitleColumn, ArtistColumn, AlbumColumn, LengthColumn, ColumnCount };
    enum class PlayMark { None, Playing, Paused };
    // data() of the number column under this role: the row's PlayMark, as an int.
    static constexpr int PlayMarkRole = Qt::UserRole + 1;

    explicit AlbumList(QObject* parent = nullptr);

    const TrackRecords& arrangedObjects() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return records_;
    }
    Index count() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return Index(records_.size());
    }

    // The lowest selected index, or NoIndex.
    Index selectionIndex() const;
    IndexSet selectionIndexes() const;
    // Selects exactly that index; an index not below the count changes nothing.
    void setSelectionIndex(Index index);
    // Selects exactly those indexes; those not below the count are ignored.
    void setSelectionIndexes(const IndexSet& indexes);

    // One row, as a drop appends them: no list is made for it, and a record moved in is not
    // copied.
    void addObject(TrackRecord record);
    void addObjects(const TrackRecords& records);
    // Inserts so that the record stands at the index; the count appends, beyond it nothing.
    void insertObject(const TrackRecord& record, Index atArrangedObjectIndex);
    // Indexes not below the count are ignored; the other records keep their order.
    void removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes);
    // Removes every record equal to one of these; the whole list empties it.
    void removeObjects(const TrackRecords& records);

    QItemSelectionModel* selectionModel()
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return &selection_;
    }

    // The length of the file at the path in microseconds, -1 when its headers do not tell (the
    // table shows each record's own: trackLengthMicroseconds());
    // std::nullopt until someone has looked. Kept by path, so a row keeps its length wherever
    // it moves, until the album empties.
    std::optional<std::int64_t> length(const QString& path) const;
    // Notes a file's length; row, when given, is where the table shows it now (a row that
    // no longer holds that path is left alone, and the whole column is redrawn).
    void setLength(const QString& path, std::int64_t microseconds, Index row = NoIndex);
    // "m:ss", or "h:mm:ss" from an hour on; empty for an unknown length.
    static QString lengthText(std::int64_t microseconds);

    // The row the player holds, marked playing or paused; None (at NoIndex) for no row. A
    // removed row loses the mark; inserts above it carry it down.
    void setPlayMark(Index row, PlayMark mark);
    Index playMarkRow() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return markRow_;
    }
    PlayMark playMark() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return mark_;
    }

    // Item model
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Rows can be dragged, and dropped between rows (never onto one).
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Columns are named; each row is named by its place in the album ("Track 2").
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    // For those that only need to know that the tracks changed: rows came, went or moved, or
    // the whole list was replaced (as the item model's own signal comes). Not for lengths, the
    // play mark or the selection.
    void changed();

private:
    void selectRows(const IndexSet& rows);
    // Keeps invariant 1; prefers the given row, clamped to the list.
    void ensureSelection(Index preferred = 0);
    void onSelectionChanged();

    void markChanged(Index row);
    // Keeps the mark on its row while rows come in (at first, count of them) or go.
    void markInserted(Index first, Index count);
    void markRemoved(Index first, Index count);

    TrackRecords records_;
    QHash<QString, std::int64_t> lengths_;
    Index markRow_ = NoIndex;
    PlayMark mark_ = PlayMark::None;
    QItemSelectionModel selection_;
    bool changing_ = false; // an operation is under way and restores the invariant itself
};
