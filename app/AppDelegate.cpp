/*
 * Passes launch, open and quit requests on to the document controller and acts on its answers. A
 * quit, whether asked for here or by the documents, runs through terminate(), which calls the quit
 * callback only when the answer is to go. After launch, bus events mark the window edited or load
 * a document.
 */
#include "app/AppDelegate.h"

#include "core/InterfaceThread.h"

AppDelegate::AppDelegate(AlbumList& bank, EventBus& bus, Desktop& desktop,
                         std::function<void()> quit)
    : bus_(bus), desktop_(desktop), quit_(std::move(quit)),
      documents_(bank, bus, desktop, [this] { terminate(); })
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    bus_.addObserver(Events::Move, [this](const Event&) { news(); });
    bus_.addObserver(Events::Open, [this](const Event& event) { load(event); });
    documents_.clearPendingOpenPath();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Any answer but TerminateNow counts as a refusal, and the player keeps running.
    return documents_.applicationShouldTerminate() == DocumentControl::TerminateNow
               ? TerminateNow
               : TerminateCancel;
}

bool AppDelegate::openFile(const QString& path)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    return documents_.openFile(path);
}

void AppDelegate::terminate()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (applicationShouldTerminate() == TerminateNow)
        quit_();
}

void AppDelegate::news()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    desktop_.window.setDocumentEdited(true);
}

void AppDelegate::load(const Event& event)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    documents_.load(event);
}
