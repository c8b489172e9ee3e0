#pragma once

#include "core/IndexSet.h"

#include <QTableView>

class AlbumList;
class EventBus;

// The track table: number, title, artist, album and length of every track, with a play or
// pause symbol on the row the player holds. Its selection is the album's selection. Rows are
// reordered by dragging, removed with Backspace or Delete; Space toggles playback.
//
// It holds the album only while it shows: a hidden table would otherwise answer each row that
// a drop appends (its header's sections, its timers) for nothing. Shown again, it reads the
// album as it is then, keeping where it was scrolled to and the widths of its columns.
class ListView : public QTableView {
    Q_OBJECT
public:
    ListView(AlbumList& bank, EventBus& bus, QWidget* parent = nullptr);

    // Takes the row drag type; the album shows once the table does.
    void awakeFromNib();
    // Does ahead, while hidden, what its first show would otherwise do the first time: the
    // header's texts measured, in the fonts it draws them with.
    void prepare();

    AlbumList& bank() { return bank_; }

    // Ready for the keyboard as it shows: focus on the current track, so that the arrows and
    // Delete act at once.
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
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The album in the table and its selection the album's, or neither.
    void attach();
    void detach();
    void deleteUnusedSelectionModels();
    // The row above which a drop at this point lands; the count below the last row.
    Index proposedRow(QPoint position) const;
    void fitColumns();

    AlbumList& bank_;
    const EventBus& bus_;
    Index dropRow_ = NoIndex; // while a row drag hovers
    // While detached: where it was scrolled to and its columns' widths (none before it first
    // showed).
    int scrolled_ = 0;
    QList<int> columnWidths_;
    int fittedWidth_ = -1; // the viewport's, when the columns were last fitted to it
};
