#pragma once

#include "core/IndexSet.h"

#include <QTableView>

class AlbumList;
class EventBus;

// The track table: title, artist and album of every track. Its selection is the album's
// selection. Rows are reordered by dragging, removed with Backspace or Delete; Space toggles
// playback.
class ListView : public QTableView {
    Q_OBJECT
public:
    ListView(AlbumList& bank, EventBus& bus, QWidget* parent = nullptr);

    // Shows the album and takes the row drag type.
    void awakeFromNib();

    AlbumList& bank() { return bank_; }

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The row above which a drop at this point lands; the count below the last row.
    Index proposedRow(QPoint position) const;

    AlbumList& bank_;
    const EventBus& bus_;
    Index dropRow_ = NoIndex; // while a row drag hovers
};
