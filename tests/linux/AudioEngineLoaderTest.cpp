/*
 * Checks how the engine loader behaves with a working module, a wrong path and unusable files. A
 * helper starts a load and turns a local event loop until the completion callback quits it,
 * recording how often and on which thread the report came. Creating a player afterwards shows,
 * through the failure code, whether the engine or the loader answered. Checks that need a sound
 * server run only where PULSE_SERVER is set.
 */
#include "linux/AudioEngineLoader.h"
#include "support/AudioFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
using Failure = AudioPlayerFactory::Failure;

// Runs the event loop until the loader reports, at most a few seconds.
bool waitLoaded(AudioEngineLoader& loader, int* reports, Qt::HANDLE* thread)
{
    QEventLoop loop;
    loader.startLoading([&] {
        ++*reports;
        *thread = QThread::currentThreadId();
        loop.quit();
    });
    // Bounds the wait at 10000 ms. If the timer ends the loop first, *reports is still the
    // caller's 0 and the result is false.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return *reports > 0;
}
} // namespace

TEST(AudioEngineLoader, LoadsTheModuleOffTheInterfaceThreadAndReportsThereOnce)
{
    // The first candidate does not exist, so the load succeeds only by going on to the second.
    AudioEngineLoader loader({QStringLiteral("/nonexistent/platterly-audio.so"),
                              QStringLiteral(PLATTERLY_ENGINE_MODULE)});
    int reports = 0;
    Qt::HANDLE thread = nullptr;
    ASSERT_TRUE(waitLoaded(loader, &reports, &thread));
    EXPECT_EQ(thread, QThread::currentThreadId());
    EXPECT_TRUE(loader.isLoaded());
    loader.startLoading([&] { ++reports; }); // once only
    // Turning the event loop gives a queued second report the chance to raise the count to 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);

    // The engine it loaded opens real files and refuses others.
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ToneSpec spec;
    spec.seconds = 0.2;
    ASSERT_TRUE(makeTone(tone, spec));
    Failure failure = Failure::None;
    if (qEnvironmentVariableIsSet("PULSE_SERVER")) {
        EXPECT_FALSE(loader.create(dir.filePath(QStringLiteral("missing.wav")), &failure));
        EXPECT_EQ(failure, Failure::CannotOpen);
        auto player = loader.create(tone, &failure);
        ASSERT_TRUE(player) << int(failure);
        EXPECT_EQ(player->path(), tone);
    }
}

TEST(AudioEngineLoader, ACommandBeforeTheEngineIsInWaitsForIt)
{
    AudioEngineLoader loader({QStringLiteral(PLATTERLY_ENGINE_MODULE)});
    loader.startLoading();
    Failure failure = Failure::None;
    // No event loop has run since startLoading(), so create() itself must see the load through
    // before it answers.
    EXPECT_FALSE(loader.create(QStringLiteral("/nonexistent/a.mp3"), &failure));
    EXPECT_TRUE(loader.isLoaded()) << "the engine answered, not the loader";
    if (qEnvironmentVariableIsSet("PULSE_SERVER")) {
        EXPECT_EQ(failure, Failure::CannotOpen);
    }
}

TEST(AudioEngineLoader, WithoutAUsableModuleThereIsNoSoundOutput)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("platterly-audio.so"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared object");
    file.close();
    // Missing, not a library, a library without the engine.
    for (const QStringList& candidates :
         {QStringList{}, QStringList{junk}, QStringList{QStringLiteral("/lib/x86_64-linux-gnu/libm.so.6")}}) {
        AudioEngineLoader loader(candidates);
        int reports = 0;
        Qt::HANDLE thread = nullptr;
        // A failed load must still report, even with no candidates, or this wait would run out.
        ASSERT_TRUE(waitLoaded(loader, &reports, &thread)) << candidates.join(u',').toStdString();
        EXPECT_FALSE(loader.isLoaded());
        Failure failure = Failure::None;
        EXPECT_FALSE(loader.create(QStringLiteral("/x.mp3"), &failure));
        EXPECT_EQ(failure, Failure::NoSoundOutput);
    }
}
