/*
 * Turns bus events and requests from outside into calls on the document side. terminate() puts the
 * question to documents_ first and runs quit_ only on a TerminateNow. documents_ holds a callback
 * into terminate(), so a quit it starts meets the same question.
 */
#include "app/AppDelegate.h"

AppDelegate::AppDelegate(AlbumList& bank, EventBus& bus, Desktop& desktop,
                         std::function<void()> quit)
    : bus_(bus), desktop_(desktop), quit_(std::move(quit)),
      documents_(bank, bus, desktop, [this] { terminate(); })
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    bus_.addObserver(Events::Move, [this](const Event&) { news(); });
    bus_.addObserver(Events::Open, [this](const Event& event) { load(event); });
    documents_.clearPendingOpenPath();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    // Translates between two separate enums; any answer but TerminateNow counts as a cancel.
    return documents_.applicationShouldTerminate() == DocumentControl::TerminateNow
               ? TerminateNow
               : TerminateCancel;
}

bool AppDelegate::openFile(const QString& path)
{
    return documents_.openFile(path);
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
    documents_.load(event);
}
