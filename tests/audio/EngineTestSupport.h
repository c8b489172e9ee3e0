#pragma once

#include "audio/EnginePlayerFactory.h"
#include "core/AlbumList.h"
#include "playback/AudioPlayer.h"
#include "playback/SleepInhibitor.h"
#include "playback/Transport.h"
#include "support/FakeDesktop.h"
#include "support/PlaybackFakes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The PCM the ffmpeg tool decodes from a file, as raw samples in the given format ("s16le",
// "s32le", "f32le"): the reference the player's output is held to.
QByteArray ffmpegPcm(const QString& path, const char* format);

// What the engine says under platterly.audio while this lives (one at a time), from any thread.
class AudioLogCapture {
public:
    AudioLogCapture();
    ~AudioLogCapture();
    AudioLogCapture(const AudioLogCapture&) = delete;
    AudioLogCapture& operator=(const AudioLogCapture&) = delete;

    QStringList lines() const;
    // Waits (running the event loop) for a line that holds `text`.
    bool waitFor(const QString& text, int timeoutMs = 10000) const;
};

// Records end-of-track reports.
class EndRecorder : public AudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) override;
    // Waits (running the event loop) for the first report.
    bool waitForEnd(int timeoutMs = 10000) const;

    int reports = 0;
    bool successfully = false;
    bool onInterfaceThread = true;
    AudioPlayer* player = nullptr;
};

class CountingInhibitor : public SleepInhibitor {
public:
    void inhibit(const QString&) override { ++held; }
    void uninhibit() override { --held; }
    int held = 0;
};

// The transport on the real engine with the given output.
struct EngineTransportRig {
    explicit EngineTransportRig(
        EnginePlayerFactory::Output output,
        EnginePlayerFactory::Pace pace = EnginePlayerFactory::Pace::RealTime)
        : factory(output, pace)
    {
    }
    void add(const QStringList& paths);
    bool waitForStop(int timeoutMs = 15000);
    QByteArray played() const { return factory.capture()->pcm(); }

    AlbumList bank;
    FakeOverlay overlay;
    CountingInhibitor inhibitor;
    FakeSheets sheets;
    FakeLocalizer text;
    EnginePlayerFactory factory;
    Transport transport{bank, factory, overlay, inhibitor, sheets, text};
};
