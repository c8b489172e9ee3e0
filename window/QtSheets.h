#pragma once

#include "core/DesktopServices.h"

#include <QPointer>
#include <QWidget>

// Alerts and file panels as window-modal dialogs on the main window. Qt's own file dialog is
// used rather than the desktop's, so the Open panel can carry its message and hint.
class QtSheets : public Sheets {
public:
    explicit QtSheets(QWidget* window) : window_(window) {}

    void beginAlert(const Alert& alert, std::function<void(int)> completion) override;
    void beginSavePanel(const SavePanel& panel,
                        std::function<void(int, const QString&)> completion) override;
    void beginOpenPanel(const OpenPanel& panel,
                        std::function<void(int, const QString&)> completion) override;

private:
    QPointer<QWidget> window_; // not owned
};
