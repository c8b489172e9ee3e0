#pragma once

#include "documents/AlbumInfo.h"

#include <QPointer>
#include <QWidget>

class ListView;

// The album popover: a popup window holding the track table. Esc and a click outside close it.
class AlbumPopover : public QWidget, public Popover {
    Q_OBJECT
public:
    // dish: the view of the main window that the popover opens beside (not owned).
    AlbumPopover(ListView* list, QWidget* dish);

    bool isShown() const override { return isVisible(); }
    void close() override { hide(); }
    void showBesideDish() override;

    // Where the popover goes for a dish at dishRect (global) on a screen of available area
    // `screen`: beside the right edge, vertically centred; on the left edge when the right
    // has no room; always kept on the screen vertically.
    static QRect placement(const QRect& dishRect, QSize size, const QRect& screen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> dish_;
};
