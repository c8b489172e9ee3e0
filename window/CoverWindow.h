#pragma once

#include "core/DesktopServices.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// The main window. Its title names the current track and carries the desktop's modified
// marker while the album has unsaved edits; closing it is a quit request, which the application may
// refuse.
class CoverWindow : public QWidget, public DocumentWindow {
    Q_OBJECT
public:
    // closeRequest is called instead of closing; quitting closes the window for good. None:
    // closing closes.
    explicit CoverWindow(std::function<void()> closeRequest = {}, QWidget* parent = nullptr);

    void setDocumentEdited(bool edited) override;
    bool isDocumentEdited() const override;

    // The window title names the current track, which the desktop shows in its task list;
    // the application's name for an empty album. The edited marker stays.
    void setTrackTitle(const QString& title);

    // Moving by the background: a press keeps the anchor, a drag moves the window so the
    // pressed point follows the pointer, its top held below the top of the usable screen.
    // Positions are in the window's own coordinates.
    void mouseDown(QPointF location);
    void mouseDragged(QPointF location);
    // Presses and drags on this view and its children move the window too; the view still
    // gets them.
    void moveByDragging(QWidget* view);

    // The cover (content, below the menu bar) stays square and fills the window: the window
    // is sized to a cover of that side, and a size given from outside (the user's resizing,
    // the window system) is answered with the nearest one that keeps the cover square.
    // Maximized and full-screen windows are left as they are.
    void keepSquare(QWidget* content, int side);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointF windowPosition(const QMouseEvent* event) const;
    void squareUp();

    std::function<void()> closeRequest_;
    QPointF dragAnchor_;
    bool systemMove_ = false;   // the window system places windows itself (Wayland)
    QPointer<QWidget> content_; // a child, not owned
    QSize squared_;             // the last size that kept the cover square
    QTimer* squaring_;          // owned; waits for a run of resizes to end
};
