#pragma once

#include "app/DesktopServices.h"

#include <QWidget>

#include <functional>

// The main window. Its title carries the desktop's modified marker while the album has
// unsaved edits; closing it is a quit request, which the application may refuse.
class CoverWindow : public QWidget, public DocumentWindow {
    Q_OBJECT
public:
    explicit CoverWindow(QWidget* parent = nullptr);

    void setDocumentEdited(bool edited) override;
    bool isDocumentEdited() const override;

    // Called instead of closing; quitting closes the window for good.
    void setCloseRequest(std::function<void()> request) { closeRequest_ = std::move(request); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> closeRequest_;
};
