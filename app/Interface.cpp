#include "app/Interface.h"

#include "linux/DBusSleepInhibitor.h"
#include "editing/DropIntake.h"
#include "editing/PosixDropFileSystem.h"
#include "linux/DesktopBrowser.h"
#include "linux/FreedesktopTrash.h"
#include "linux/GLibRecentDocuments.h"
#include "linux/QtLocalizer.h"
#include "linux/QtSheets.h"
#include "linux/TagLibMetadataSource.h"
#include "linux/ThemeFileIcons.h"
#include "linux/audio/EnginePlayerFactory.h"
#include "updater/MendView.h"
#include "updater/UpdaterParts.h"
#include "window/CoverImageView.h"
#include "window/CoverWindow.h"
#include "window/TuneView.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

struct Interface::Services {
    explicit Services(QWidget* window) : sheets(window) {}
    QtSheets sheets;
    QtLocalizer text;
    ThemeFileIcons icons;
    FreedesktopTrash trash;
    DesktopBrowser browser;
    GLibRecentDocuments recent;
    PosixDropFileSystem files;
    TagLibMetadataSource tags;
    std::unique_ptr<DropIntake> drops;
    // Playback; the transport in the window touches neither when it goes.
    EnginePlayerFactory players;
    DBusSleepInhibitor sleep;
};

Interface::Interface()
{
    // Objects and outlets.
    window_ = std::make_unique<CoverWindow>();
    tuneView_ = new TuneView(bank_, bus_, window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tuneView_);
    tuneView_->pics().setImageNamed(QStringLiteral("drop"));

    services_ = std::make_unique<Services>(window_.get());
    desktop_ = std::make_unique<Desktop>(Desktop{services_->sheets, *window_, services_->text,
                                                 tuneView_->pics(), services_->icons,
                                                 services_->trash, services_->browser,
                                                 services_->recent});
    delegate_ = std::make_unique<AppDelegate>(bank_, bus_, *desktop_,
                                              [] { QCoreApplication::quit(); });
    window_->setCloseRequest([this] { delegate_->terminate(); });
    updater_ = std::make_unique<UpdaterParts>(services_->trash, services_->browser, services_->text);
    services_->drops = std::make_unique<DropIntake>(bank_, bus_, tuneView_->pics(), tuneView_,
                                                    services_->files, services_->tags);
    tuneView_->setDropIntake(*services_->drops);

    tuneView_->setPlayback(services_->players, services_->sleep, services_->sheets,
                           services_->text);

    // Awake hooks, then the launch hook.
    tuneView_->awakeFromNib();
    delegate_->applicationDidFinishLaunching();
}

Interface::~Interface() = default;

void Interface::show()
{
    window_->show();
    // The update check once the window is up; it never waits on the network.
    if (!updateCheckStarted_) {
        updateCheckStarted_ = true;
        QTimer::singleShot(0, &updater_->view(), [this] { updater_->view().awakeFromNib(); });
    }
}
