#include "app/Interface.h"

#include "app/DesktopBrowser.h"
#include "app/QtLocalizer.h"
#include "app/UpdaterParts.h"
#include "audio/AudioEngineLoader.h"
#include "core/FileKinds.h"
#include "documents/AlbumPopover.h"
#include "documents/Resume.h"
#include "editing/AddMusic.h"
#include "editing/DropIntake.h"
#include "editing/LengthReader.h"
#include "editing/ListView.h"
#include "editing/PosixDropFileSystem.h"
#include "linux/DBusSleepInhibitor.h"
#include "linux/FreedesktopTrash.h"
#include "linux/GLibRecentDocuments.h"
#include "linux/MprisService.h"
#include "linux/RecentAlbums.h"
#include "linux/TagReaderLoader.h"
#include "linux/ThemeFileIcons.h"
#include "linux/XdgStateStore.h"
#include "playback/CoverArtFile.h"
#include "playback/LyricsFollower.h"
#include "playback/LyricsSource.h"
#include "playback/MediaControls.h"
#include "playback/NowPlaying.h"
#include "playback/TrackLyrics.h"
#include "playback/Transport.h"
#include "updater/MendView.h"
#include "window/Accessibility.h"
#include "window/CoverImageView.h"
#include "window/CoverWindow.h"
#include "window/FeedView.h"
#include "window/HelpView.h"
#include "window/HelpWindow.h"
#include "window/Menus.h"
#include "window/QtSheets.h"
#include "window/TuneView.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

namespace {
// How long after the engine is in the rest of the launch waits (see show()).
constexpr std::chrono::milliseconds LaunchTail{100};

} // namespace

// The desktop's services, made first: everything else is made from them.
struct Interface::Services {
    Services(QWidget* window, const Settings& settings)
        : sheets(window), icons(CoverImageView::largestSide()), players(settings.replayGain)
    {
    }
    QtSheets sheets;
    QtLocalizer text;
    ThemeFileIcons icons;
    FreedesktopTrash trash;
    DesktopBrowser browser;
    GLibRecentDocuments recent;
    PosixDropFileSystem files;
    TagReaderLoader tags;
    XdgStateStore state;
    AudioEngineLoader players;
    DBusSleepInhibitor sleep;
};

Interface::Interface(Settings settings) : settings_(std::move(settings))
{
    installAccessibility();
    // Objects and outlets.
    window_ = std::make_unique<CoverWindow>([this] { delegate_->terminate(); });
    tuneView_ = new TuneView(bank_, bus_, window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tuneView_);
    tuneView_->pics().setImageNamed(AppImage::Drop);
    window_->moveByDragging(tuneView_);

    services_ = std::make_unique<Services>(window_.get(), settings_);
    // The audio engine, the slowest part of a launch, loads on a thread of its own while the
    // window is built.
    services_->players.startLoading();
    desktop_ = std::make_unique<Desktop>(
        Desktop{services_->sheets, *window_, services_->text, tuneView_->pics(), services_->icons,
                services_->trash, services_->browser, services_->recent});
    delegate_ =
        std::make_unique<AppDelegate>(bank_, bus_, *desktop_, [] { QCoreApplication::quit(); });
    updater_ = std::make_unique<UpdaterParts>(settings_.update, services_->trash,
                                              services_->browser, services_->text);
    drops_ =
        std::make_unique<DropIntake>(bank_, bus_, tuneView_->pics(), tuneView_, services_->files,
                                     services_->tags, CoverImageView::largestSide());
    lengths_ = std::make_unique<LengthReader>(bank_, services_->tags);
    lengths_->hold(); // until the launch is over
    adder_ =
        std::make_unique<AddMusic>(services_->sheets, *drops_, services_->text,
                                   QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    // The view shows the cover that drops set and the feedback that the transport gives, so
    // both are made after it and handed to it.
    tuneView_->setDropIntake(*drops_);

    Commands commands;
    commands.newAlbum = [this] { delegate_->wipe(); };
    commands.open = [this] { delegate_->roll(); };
    commands.addMusic = [this] { adder_->begin(); };
    commands.save = [this] { delegate_->save(); };
    commands.info = [this] { info(); };
    commands.help = [this] { showHelp(); };
    commands.quit = [this] { delegate_->terminate(); };
    commands.recentDocuments = [] { return recentAlbums(); };
    commands.openRecent = [this](const QString& path) { delegate_->openFile(path); };
    commands.playPause = tuneView_->playPauseAction();
    commands.next = tuneView_->nextAction();
    commands.previous = tuneView_->previousAction();
    commands.repeatAlbum = tuneView_->repeatAlbumAction();
    commands.showLyrics = tuneView_->showLyricsAction();
    const AlbumCommands albumCommands =
        installMenus(*window_, *tuneView_, commands, services_->text);
    tuneView_->enableWithTracks(albumCommands.save);
    tuneView_->enableWithTracks(albumCommands.info);
    window_->keepSquare(tuneView_, 360);

    transport_ = std::make_unique<Transport>(bank_, services_->players, tuneView_->feed(),
                                             services_->sleep, services_->sheets, services_->text);
    tuneView_->setTransport(*transport_);
    nowPlaying_ = std::make_unique<NowPlaying>(bank_, *transport_);
    QObject::connect(nowPlaying_.get(), &NowPlaying::titleChanged, window_.get(),
                     &CoverWindow::setTrackTitle);
    // The player's own volume, as the user last set it from the desktop's controls.
    transport_->setVolume(settings_.volume);
    QObject::connect(transport_.get(), &Transport::volumeChanged, &Settings::saveVolume);
    // Repeating, as the user last chose it from the menu or the desktop's controls.
    transport_->setRepeat(settings_.repeat);
    QObject::connect(transport_.get(), &Transport::repeatChanged, &Settings::saveRepeat);
    // Lyrics files beside the track, then its tags through the tag module, read on a thread of
    // their own when a track starts; shown as the user last chose.
    lyrics_ = std::make_unique<TrackLyrics>(
        bank_, *transport_, [tags = &services_->tags](const LyricsRequest& request) {
            return findLyrics(request, tags);
        });
    lyricsFollower_ = std::make_unique<LyricsFollower>(*lyrics_, *transport_);
    tuneView_->showLyricsAction()->setChecked(settings_.showLyrics);
    QObject::connect(tuneView_->showLyricsAction(), &QAction::toggled, &Settings::saveShowLyrics);
    tuneView_->setLyrics(*lyrics_, *lyricsFollower_);
    followResume();

    // Awake hooks, then the launch hook. The track table and the help are made when first
    // opened, and wake then.
    tuneView_->awakeFromNib();
    delegate_->applicationDidFinishLaunching();
}

Interface::~Interface() = default;

void Interface::show()
{
    window_->show();
    if (launched_)
        return;
    launched_ = true;
    // The engine is made on the first turn of the event loop, so that a Space pressed the moment
    // the window shows finds it ready. Then what the window does not need to show: the window
    // icon, the media controls and the update check, which never waits on the network. After
    // the engine, as loading the update check's TLS libraries would otherwise wait for the
    // engine's, and a moment later still, so that input that came with the window is answered
    // first.
    services_->players.whenLoaded([this] {
        QTimer::singleShot(LaunchTail, window_.get(), [this] { finishLaunching(); });
        if (resume_)
            resume_->playerReady();
        if (auto loaded = std::move(audioLoaded_))
            loaded();
    });
}

void Interface::finishLaunching()
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/platterly.svg")));
    publishMediaControls();
    updater_->view().awakeFromNib();
    lengths_->release();
    // The track table, on a turn of its own: the first Ctrl+I then only shows it.
    QTimer::singleShot(0, window_.get(), [this] { pops().prepare(); });
}

void Interface::openFile(const QString& path)
{
    // A folder, audio files and CUE sheets join the album as a drop of them does, anything else
    // opens as an album document (after the question about unsaved edits, which a drop does not
    // ask).
    const FileKind kind = FileKinds::kindOf(path, LetterCase::Any);
    if (kind == FileKind::Audio || kind == FileKind::CueSheet || services_->files.isDirectory(path))
        drops_->performDragOperation({path});
    else
        delegate_->openFile(path);
}

void Interface::reopen()
{
    if (resume_)
        resume_->reopen();
}

void Interface::followResume()
{
    // Switched off, nothing is read or written.
    if (!settings_.resume)
        return;
    resume_ = std::make_unique<Resume>(bank_, *transport_, delegate_->documents(),
                                       tuneView_->pics(), services_->state);
    Resume* resume = resume_.get();
    delegate_->documents().setAlbumHooks(
        [resume] { resume->albumWillGo(); },
        [resume](const QString& path) { resume->documentOpened(path); });
    // Every way out passes here: Quit, the window closed, the media controls' Quit.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, resume,
                     &Resume::record);
}

ListView& Interface::list()
{
    if (!pops_) {
        list_ = new ListView(bank_, bus_);
        pops_ = std::make_unique<AlbumPopover>(list_, tuneView_);
        list_->awakeFromNib();
    }
    return *list_;
}

AlbumPopover& Interface::pops()
{
    list();
    return *pops_;
}

HelpWindow& Interface::helpWindow()
{
    if (!helpWindow_) {
        helpWindow_ = std::make_unique<HelpWindow>(services_->text);
        helpWindow_->view().awakeFromNib();
    }
    return *helpWindow_;
}

void Interface::info()
{
    ::info(pops());
}

void Interface::showHelp()
{
    helpWindow().bringForward();
}

void Interface::publishMediaControls()
{
    media_ = std::make_unique<MediaControls>(bank_, *transport_);
    media_->followLyrics(*lyrics_);
    mpris_ = std::make_unique<MprisService>(
        *media_,
        [this] {
            window_->show();
            window_->raise();
            window_->activateWindow();
        },
        [this] { delegate_->terminate(); },
        [this](const QString& path) {
            if (!MediaControls::opens(path, services_->files.isDirectory(path)))
                return false;
            QTimer::singleShot(0, window_.get(), [this, path] { openFile(path); });
            return true;
        });
    // Without a session bus the player goes without media controls, and writes no cover file.
    if (!mpris_->publish())
        return;
    coverArt_ = std::make_unique<CoverArtFile>(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
        QStringLiteral("/platterly"));
    CoverImageView& pics = tuneView_->pics();
    CoverArtFile& art = *coverArt_;
    QObject::connect(&pics, &CoverImageView::imageChanged, &art,
                     [&pics, &art] { art.publishCoverOf(pics); });
    QObject::connect(&art, &CoverArtFile::published, media_.get(), &MediaControls::setArtUrl);
    art.publishCoverOf(pics);
}
