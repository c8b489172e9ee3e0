#pragma once

#include "core/DesktopServices.h"
#include "core/EventBus.h"
#include "documents/DocumentControl.h"

#include <QString>
#include <functional>
#include <optional>

class AlbumList;

// The application delegate: the launch hook, the edited flag on every "move", and the
// application's requests (open a file from outside, may it quit). The document side is
// DocumentControl's; the delegate hands the actions and requests to it.
//
// Interface thread only.
class AppDelegate {
public:
    enum TerminateReply { TerminateCancel = 0, TerminateNow = 1 };

    // quit ends the main loop; it is called only once the quit request has been granted.
    AppDelegate(AlbumList& bank, EventBus& bus, Desktop& desktop, std::function<void()> quit);

    // Observes "move" and "open", then clears pendingOpenPath.
    void applicationDidFinishLaunching();
    // Once its last window has closed, the application quits.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    TerminateReply applicationShouldTerminate();
    // The desktop asks to open an album document; the answer is always yes.
    bool openFile(const QString& path);

    // The quit command, from a menu, a key or the window manager.
    void terminate();

    // "move": the album holds edits that are not saved.
    void news();
    // "open": a dropped album document.
    void load(const Event& event);

    // Document actions: Save, Open, New Album; show opens a document without asking, kill
    // clears to an empty, untitled album.
    void save() { documents_.save(); }
    void roll() { documents_.roll(); }
    void wipe() { documents_.wipe(); }
    void show(const QString& path) { documents_.show(path); }
    void kill() { documents_.kill(); }

    DocumentControl& documents() { return documents_; }
    const std::optional<QString>& currentAlbumPath() const { return documents_.currentAlbumPath(); }
    const std::optional<QString>& pendingOpenPath() const { return documents_.pendingOpenPath(); }

private:
    EventBus& bus_;
    Desktop& desktop_;
    std::function<void()> quit_;
    DocumentControl documents_;
};
