#pragma once

#include "documents/AlbumInfo.h"

#include <QPointer>
#include <QWidget>

class ListView;

// The album popover: a popup window holding the track table. Esc and a click outside close it.
// It opens with the keyboard in the table, on the current track.
class AlbumPopover : public QWidget, public Popover {
    Q_OBJECT
public:
    // dish: the view of the main window that the popover opens beside (not owned).
    AlbumPopover(ListView* list, QWidget* dish);

    bool isShown() const override { return isVisible(); }
    void close() override { hide(); }
    void showBesideDish() override;
    // Does ahead what its first show would otherwise do while the user waits: its style, its
    // layout and its window at the display server, which stays unmapped.
    void prepare();

    // The size it takes where the screen has room.
    static constexpr QSize PreferredSize{480, 320};
    // Narrower than this, it no longer opens beside the dish but over it.
    static constexpr int MinimumWidth = 240;

    // Where the popover goes, and how large it is, for a dish at dishRect (global) on a
    // screen of available area `screen`: beside the right edge, vertically centred; on the
    // left edge when only the left has room; with neither, narrowed to the wider side, or
    // over the dish when that side is narrower than MinimumWidth. Always inside the screen.
    static QRect placement(const QRect& dishRect, QSize preferred, const QRect& screen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ListView* list_; // owned by this popover
    QPointer<QWidget> dish_;
};
