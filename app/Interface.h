#pragma once

#include "app/AppDelegate.h"
#include "app/Settings.h"
#include "core/AlbumList.h"
#include "core/EventBus.h"

#include <functional>
#include <memory>

class AddMusic;
class AlbumPopover;
class CoverArtFile;
class CoverWindow;
class DropIntake;
class HelpWindow;
class LengthReader;
class ListView;
class LyricsFollower;
class MediaControls;
class MprisService;
class TrackLyrics;
class NowPlaying;
class Resume;
class QWidget;
class Transport;
class TuneView;
class UpdaterParts;

// Builds the application's objects, connects them and runs their awake hooks, then the
// launch hook: what a layout file does on other desktops. Owns everything it builds.
class Interface {
public:
    explicit Interface(Settings settings = Settings::read());
    ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // Shows the window; once the audio engine is in (it loads from the start), sets the window
    // icon, publishes the media controls and starts the update check.
    void show();
    // Runs on the interface thread once the audio engine is loaded, or could not be.
    void whenAudioLoaded(std::function<void()> loaded) { audioLoaded_ = std::move(loaded); }

    AppDelegate& delegate() { return *delegate_; }
    // A file the desktop asks the player to open ("Open With", a launch with files): audio
    // joins the album as if dropped on the window, anything else opens as an album document.
    void openFile(const QString& path);
    // A launch without documents: the album of the last session, at its place (unless the
    // setting Resume is off).
    void reopen();
    CoverWindow& window() { return *window_; }
    TuneView& tuneView() { return *tuneView_; }
    AlbumList& bank() { return bank_; }
    EventBus& bus() { return bus_; }
    UpdaterParts& updater() { return *updater_; }
    // The track table and its popover, made once the launch is over (or when asked for sooner).
    ListView& list();
    Transport& transport() { return *transport_; }
    AlbumPopover& pops();
    // The album popover: shows it, or closes it when it shows.
    void info();
    // The help window, brought forward.
    void showHelp();
    HelpWindow& helpWindow(); // made when first asked for

private:
    struct Services;

    // Media keys and the desktop's media widgets, over the session bus.
    void publishMediaControls();
    // The rest of the launch, once the window is up and the engine is in.
    void finishLaunching();
    // Records the album and its place, and comes back to them.
    void followResume();

    // Each part is made after those it is made from, and goes before them.
    const Settings settings_;
    EventBus bus_;
    AlbumList bank_;
    std::unique_ptr<CoverWindow> window_;
    TuneView* tuneView_ = nullptr; // owned by window_
    std::unique_ptr<Services> services_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<UpdaterParts> updater_;
    std::unique_ptr<DropIntake> drops_;
    std::unique_ptr<LengthReader> lengths_;
    std::unique_ptr<AddMusic> adder_;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<NowPlaying> nowPlaying_;
    std::unique_ptr<TrackLyrics> lyrics_;
    std::unique_ptr<LyricsFollower> lyricsFollower_;
    std::unique_ptr<Resume> resume_;
    // The desktop's media controls, once the launch is over; the cover file only with a bus.
    std::unique_ptr<MediaControls> media_;
    std::unique_ptr<CoverArtFile> coverArt_;
    std::unique_ptr<MprisService> mpris_;
    // Made after the launch, or when first asked for.
    ListView* list_ = nullptr; // owned by pops_
    std::unique_ptr<AlbumPopover> pops_;
    std::unique_ptr<HelpWindow> helpWindow_;
    bool launched_ = false;
    std::function<void()> audioLoaded_;
};
