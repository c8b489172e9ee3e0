#include "audio/AudioEngineLoader.h"

#include "support/AudioFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <dlfcn.h>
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
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return *reports > 0;
}
} // namespace

TEST(AudioEngineLoader, LoadsTheModuleOffTheInterfaceThreadAndReportsThereOnce)
{
    AudioEngineLoader loader(GainMode::Album, {QStringLiteral("/nonexistent/platterly-audio.so"),
                                               QStringLiteral(PLATTERLY_ENGINE_MODULE)});
    int reports = 0;
    Qt::HANDLE thread = nullptr;
    ASSERT_TRUE(waitLoaded(loader, &reports, &thread));
    EXPECT_EQ(thread, QThread::currentThreadId());
    EXPECT_TRUE(loader.isLoaded());
    loader.startLoading([&] { ++reports; }); // once only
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

// The engine's own objects report through the interface thread's event loop: made on the
// loading thread, which ends, the look-ahead never answered and the track before it never ended.
TEST(AudioEngineLoader, TheLoadedEngineReportsOnTheInterfaceThread)
{
    if (!qEnvironmentVariableIsSet("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test sound server";
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("1.wav"));
    const QString second = dir.filePath(QStringLiteral("2.wav"));
    ToneSpec spec;
    spec.seconds = 0.3;
    ASSERT_TRUE(makeTone(first, spec));
    ASSERT_TRUE(makeTone(second, spec));
    AudioEngineLoader loader(GainMode::Album, {QStringLiteral(PLATTERLY_ENGINE_MODULE)});
    int reports = 0;
    Qt::HANDLE thread = nullptr;
    ASSERT_TRUE(waitLoaded(loader, &reports, &thread));

    // As the transport does: the next player is made and played within the end report.
    struct End : AudioPlayerDelegate {
        AudioEngineLoader& loader;
        QString second;
        std::unique_ptr<AudioPlayer> next;
        int ends = 0;
        End(AudioEngineLoader& l, QString s) : loader(l), second(std::move(s)) {}
        void audioPlayerDidFinishPlaying(AudioPlayer&, bool) override
        {
            if (++ends > 1)
                return;
            next = loader.create(second);
            if (next) {
                next->setDelegate(this);
                next->play();
            }
        }
    } end(loader, second);
    loader.setNext(second); // looked ahead and queued behind the first
    auto player = loader.create(first);
    ASSERT_TRUE(player);
    player->setDelegate(&end);
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(QTest::qWaitFor([&] { return end.ends == 2; }, 5000)) << end.ends << " ends";
}

TEST(AudioEngineLoader, ACommandBeforeTheEngineIsInWaitsForIt)
{
    AudioEngineLoader loader(GainMode::Album, {QStringLiteral(PLATTERLY_ENGINE_MODULE)});
    loader.startLoading();
    Failure failure = Failure::None;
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
         {QStringList{}, QStringList{junk},
          QStringList{QStringLiteral("/lib/x86_64-linux-gnu/libm.so.6")}}) {
        AudioEngineLoader loader(GainMode::Album, candidates);
        int reports = 0;
        Qt::HANDLE thread = nullptr;
        ASSERT_TRUE(waitLoaded(loader, &reports, &thread)) << candidates.join(u',').toStdString();
        EXPECT_FALSE(loader.isLoaded());
        Failure failure = Failure::None;
        EXPECT_FALSE(loader.create(QStringLiteral("/x.mp3"), &failure));
        EXPECT_EQ(failure, Failure::NoSoundOutput);
    }
}

// FFmpeg stays out of the player until a file needs it: an MP3 opens without it, a WAV (or an
// album with one) brings it in from beside the engine module, and without it there only such
// files fail to open.
TEST(AudioEngineLoader, LoadsFfmpegOnlyForAFileThatNeedsIt)
{
    if (!qEnvironmentVariableIsSet("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test sound server";
    const auto ffmpegLoaded = [] {
        void* handle = dlopen("libavcodec.so.59", RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    const bool loadedBefore = ffmpegLoaded(); // by an earlier test in this process
    QTemporaryDir dir;
    const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    ToneSpec spec;
    spec.seconds = 0.2;
    ASSERT_TRUE(makeTone(mp3, spec));
    ASSERT_TRUE(makeTone(wav, spec));

    // The engine module alone, without the FFmpeg module beside it.
    const QString alone = dir.filePath(QStringLiteral("platterly-audio.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLATTERLY_ENGINE_MODULE), alone));
    {
        AudioEngineLoader loader(GainMode::Album, {alone});
        int reports = 0;
        Qt::HANDLE thread = nullptr;
        ASSERT_TRUE(waitLoaded(loader, &reports, &thread));
        Failure failure = Failure::None;
        EXPECT_TRUE(loader.create(mp3, &failure)) << int(failure);
        if (!loadedBefore) {
            EXPECT_FALSE(ffmpegLoaded());
        }
        EXPECT_FALSE(loader.create(wav, &failure));
        EXPECT_EQ(failure, Failure::CannotOpen);
    }

    // Told of an album of MP3s alone, the engine leaves FFmpeg out. Its end waits for any
    // loading it began, so that what is loaded after it is all it ever loads.
    if (!loadedBefore) {
        {
            AudioEngineLoader loader(GainMode::Album, {QStringLiteral(PLATTERLY_ENGINE_MODULE)});
            loader.prepareFor(mp3);
            int reports = 0;
            Qt::HANDLE thread = nullptr;
            ASSERT_TRUE(waitLoaded(loader, &reports, &thread));
        }
        EXPECT_FALSE(ffmpegLoaded());
    }

    // Told of an album with a WAV in it, the engine loads FFmpeg before any play.
    AudioEngineLoader loader(GainMode::Album, {QStringLiteral(PLATTERLY_ENGINE_MODULE)});
    loader.prepareFor(mp3); // kept until the engine is in
    int reports = 0;
    Qt::HANDLE thread = nullptr;
    ASSERT_TRUE(waitLoaded(loader, &reports, &thread));
    loader.prepareFor(mp3);
    loader.prepareFor(wav);
    EXPECT_TRUE(QTest::qWaitFor(ffmpegLoaded, 10000));
    Failure failure = Failure::None;
    EXPECT_TRUE(loader.create(wav, &failure)) << int(failure);
}
