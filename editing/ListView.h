#pragma once

#include "core/IndexSet.h"

#include <QTableView>

class AlbumList;
class EventBus;

// The track table: number, title, artist, album and length of every track, with a play or
// pause symbol on the row the player holds. Its selection is the album's selection. Rows are
// reordered by dragging, removed with Backspace or Delete; Space toggles playback.
class ListView : public QTableView {
    Q_OBJECT
public:
    ListView(AlbumList& bank, EventBus& bus, QWidget* parent = nullptr);

    // Shows the album and takes the row drag type.
    void awakeFromNib();

    AlbumList& bank() { return bank_; }

    // Ready for the keyboard: focus on the current track, so that the arrows and Delete act
    // at once.
    void focusSelection();

    // The widths the columns take when there is room; a narrower table keeps the number and
    // the length and shares the rest among the tags in the same proportions, so every column
    // stays in view.
    static constexpr int PreferredColumnWidths[] = {40, 180, 110, 130, 48};
    static int preferredWidth();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The row above which a drop at this point lands; the count below the last row.
    Index proposedRow(QPoint position) const;
    void fitColumns();

    AlbumList& bank_;
    const EventBus& bus_;
    Index dropRow_ = NoIndex; // while a row drag hovers
};
