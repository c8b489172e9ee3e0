/*
 * Checks the application delegate with an album, an event bus and a fake desktop that records what
 * the delegate does to the window. Observers exist only after applicationDidFinishLaunching, so
 * the tests that post events call it first.
 */
#include "app/AppDelegate.h"

#include "core/AlbumList.h"
#include "support/FakeDesktop.h"

#include <gtest/gtest.h>

namespace {
struct Delegate : ::testing::Test {
    AlbumList bank;
    EventBus bus;
    FakeDesktop fake;
    int quits = 0;
    // Declared last because it is built from the members above, and so it is also destroyed before
    // them.
    AppDelegate delegate{bank, bus, fake.desktop, [this] { ++quits; }};
};
} // namespace

TEST_F(Delegate, LaunchObservesMoveAndOpen)
{
    EXPECT_FALSE(bus.isObserved(Events::Move));
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(bus.isObserved(Events::Move));
    EXPECT_TRUE(bus.isObserved(Events::Open));
    EXPECT_FALSE(delegate.pendingOpenPath().has_value());
}

TEST_F(Delegate, EveryMoveMarksTheAlbumEdited)
{
    delegate.applicationDidFinishLaunching();
    bus.post(Events::Move);
    EXPECT_TRUE(fake.window.isDocumentEdited());

    // news never clears the flag.
    fake.window.setDocumentEdited(false);
    // Posted twice, so that a handler that toggled the flag would fail here.
    bus.post(Events::Move);
    bus.post(Events::Move);
    EXPECT_TRUE(fake.window.isDocumentEdited());
}

TEST_F(Delegate, QuitsWhenItsLastWindowCloses)
{
    EXPECT_TRUE(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    delegate.terminate();
    EXPECT_EQ(quits, 1);
}

TEST_F(Delegate, SheetCompletesLaterWithTheChosenButton)
{
    int answer = 0;
    fake.sheets.beginAlert(
        {QStringLiteral("m"),
         QStringLiteral("i"),
         {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don't Save")},
         -1,
         {}},
        [&](int code) { answer = code; });
    EXPECT_EQ(answer, 0) << "begin returns before the user answers";
    ASSERT_NE(fake.sheets.alert(), nullptr);
    fake.sheets.finish(AlertThirdButtonReturn);
    // The third button, "Don't Save", answers 1002; 0 above meant no answer yet.
    EXPECT_EQ(answer, 1002);
    EXPECT_FALSE(fake.sheets.isOpen());
}
