#pragma once

#include "core/DesktopServices.h"
#include "editing/FolderListing.h"

#include <QPointer>
#include <QWidget>

// Alerts and file panels as window-modal dialogs on the main window. Qt's own file dialog is
// used rather than the desktop's for opening and saving, so the Open panel can carry its
// message and hint; adding music has a panel of the player's own (AddMusicDialog), which lists
// names that are not UTF-8 as they are.
class QtSheets : public Sheets {
public:
    // start makes the Add panel's listing threads (FolderReader's).
    explicit QtSheets(QWidget* window, FolderReader::Starter start = {})
        : window_(window), folders_(std::move(start))
    {
    }

    void beginAlert(const Alert& alert, std::function<void(int)> completion) override;
    void beginSavePanel(const SavePanel& panel,
                        std::function<void(int, const QString&)> completion) override;
    void beginOpenPanel(const OpenPanel& panel,
                        std::function<void(int, const QString&)> completion) override;
    // Takes the selected files and folders on Add (or Enter in the name field, also for a
    // typed path), while a double click or Enter in the list opens a folder.
    void beginAddPanel(const AddPanel& panel,
                       std::function<void(int, const QStringList&)> completion) override;

private:
    QPointer<QWidget> window_; // not owned
    FolderReader folders_;     // the Add panel's listings; outlives every panel
};
