#include "app/AppDelegate.h"

#include "core/AlbumList.h"

AppDelegate::AppDelegate(AlbumList& bank, EventBus& bus, Desktop& desktop,
                         std::function<void()> quit)
    : bank_(bank), bus_(bus), desktop_(desktop), quit_(std::move(quit))
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    bus_.addObserver(Events::Move, [this](const Event&) { news(); });
    bus_.addObserver(Events::Open, [this](const Event& event) { load(event); });
    pendingOpenPath_.reset();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    return TerminateNow;
}

bool AppDelegate::openFile(const QString& path)
{
    Q_UNUSED(path);
    return true;
}

void AppDelegate::terminate()
{
    if (applicationShouldTerminate() == TerminateNow)
        quit_();
}

void AppDelegate::news()
{
    desktop_.window.setDocumentEdited(true);
}

void AppDelegate::load(const Event& event)
{
    Q_UNUSED(event);
}
