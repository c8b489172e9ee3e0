#pragma once

#include "core/DesktopServices.h"
#include "core/EventBus.h"
#include "core/InterfaceThread.h"

#include <QString>
#include <functional>
#include <optional>

class AlbumList;
struct DocumentFailure;
struct EditsPlan;

// The document side of the one album: which album document it came from, whether it holds
// edits that are not in it, and the requests that replace, clear or save it. Where unsaved
// edits would be lost (New Album, opening from outside, Quit) it asks first with an alert.
// The edited flag lives in the main window; this class only reads and clears it.
//
// A write that fails is not a save: the album stays edited and the user is told why. A
// document that cannot be read empties the album, leaves it untitled and says so.
//
// Interface thread only. Alerts and panels are sheets: their completions run later.
class DocumentControl {
public:
    enum TerminateReply { TerminateCancel = 0, TerminateNow = 1 };

    // terminate sends the quit request again (the application asks applicationShouldTerminate
    // once more and quits on TerminateNow).
    DocumentControl(AlbumList& bank, EventBus& bus, Desktop& desktop,
                    std::function<void()> terminate);

    void save();
    void roll();
    void wipe();
    void load(const Event& event);
    void show(const QString& path);
    void kill();
    // The desktop asks to open a document; the answer is always yes.
    bool openFile(const QString& path);
    // Cancel while edits are unsaved: the alert's completion decides, and quits itself.
    TerminateReply applicationShouldTerminate();

    // willGo runs before the album is replaced or cleared, opened once a document has been
    // opened (not when it could not be).
    void setAlbumHooks(std::function<void()> willGo, std::function<void(const QString&)> opened)
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        willGo_ = std::move(willGo);
        opened_ = std::move(opened);
    }

    const std::optional<QString>& currentAlbumPath() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return currentAlbumPath_;
    }
    const std::optional<QString>& pendingOpenPath() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return pendingOpenPath_;
    }
    void clearPendingOpenPath()
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        pendingOpenPath_.reset();
    }

private:
    bool edited() const { return desktop_.window.isDocumentEdited(); }
    bool hasKnownPath() const { return currentAlbumPath_ && !currentAlbumPath_->isEmpty(); }
    void confirm(const char* message, const char* informative, std::function<void(int)> then);
    // Carries out the answer to a confirmation; proceed goes on along the road.
    void follow(const EditsPlan& plan, const std::function<void()>& proceed);
    // Writes the album; on failure tells the user and answers false.
    bool write(const QString& path);
    void afterSave();
    // An alert on a failure with the document at the path: what failed, plainly, and the
    // technical detail behind a button.
    void tell(const char* message, const QString& path, const DocumentFailure& failure);
    // The cover to give the document as its icon: none for the document picture, which the
    // desktop shows for album documents anyway.
    QImage coverForIcon() const;

    AlbumList& bank_;
    EventBus& bus_;
    Desktop& desktop_;
    std::function<void()> terminate_;
    std::optional<QString> currentAlbumPath_;
    std::optional<QString> pendingOpenPath_;
    bool quitAlertUp_ = false;
    std::function<void()> willGo_;
    std::function<void(const QString&)> opened_;
};
