#pragma once

#include "core/IndexSet.h"
#include "core/TrackRecord.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>

// The one album: ordered track records and a selection, whose lowest member is the
// current track. It is an item model so that the track table shows it, and its selection
// model is the only place the selection is kept: the table and the transport share it.
//
// Invariants after every operation, whoever changed the records or the selection:
//  1. a non-empty list has at least one selected index, each below the record count;
//  2. an empty list has an empty selection, and selectionIndex() is NoIndex.
//
// Interface thread only.
class AlbumList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, ArtistColumn, AlbumColumn, ColumnCount };

    explicit AlbumList(QObject* parent = nullptr);

    const TrackRecords& arrangedObjects() const { return records_; }
    Index count() const { return Index(records_.size()); }

    // The lowest selected index, or NoIndex.
    Index selectionIndex() const;
    IndexSet selectionIndexes() const;
    // Selects exactly that index; an index not below the count changes nothing.
    void setSelectionIndex(Index index);
    // Selects exactly those indexes; those not below the count are ignored.
    void setSelectionIndexes(const IndexSet& indexes);

    void addObject(const TrackRecord& record);
    void addObjects(const TrackRecords& records);
    // Inserts so that the record stands at the index; the count appends, beyond it nothing.
    void insertObject(const TrackRecord& record, Index atArrangedObjectIndex);
    // Indexes not below the count are ignored; the other records keep their order.
    void removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes);
    // Removes every record equal to one of these; the whole list empties it.
    void removeObjects(const TrackRecords& records);

    QItemSelectionModel* selectionModel() { return &selection_; }

    // Item model
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Rows can be dragged, and dropped between rows (never onto one).
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Columns are named; each row is named by its place in the album ("Track 2").
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void selectRows(const IndexSet& rows);
    // Keeps invariant 1; prefers the given row, clamped to the list.
    void ensureSelection(Index preferred = 0);
    void onSelectionChanged();

    TrackRecords records_;
    QItemSelectionModel selection_;
    bool changing_ = false; // an operation is under way and restores the invariant itself
};
