#pragma once

#include "linux/audio/AudioSink.h"
#include "linux/audio/DecodeThread.h"
#include "linux/audio/Decoder.h"
#include "playback/AudioPlayer.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A track file played through one output. A playthrough is a decoding thread feeding a bounded
// queue that the output drains; prepare builds it (paused, so decoding and the output's buffer
// fill ahead), play and pause only switch the output, stop tears it down.
//
// Interface thread only. The output's end is queued to a QObject of the interface thread, so
// the delegate hears it there, once; a player that is stopped or destroyed first never reports.
// After its report a player is spent: play() gives false. After stop() play starts afresh.
class EnginePlayer final : public AudioPlayer {
public:
    using SinkMaker = std::function<std::unique_ptr<AudioSink>()>;

    EnginePlayer(QString path, std::unique_ptr<Decoder> decoder, SinkMaker makeSink);
    ~EnginePlayer() override;

    void setDelegate(AudioPlayerDelegate* delegate) override { delegate_ = delegate; }
    bool prepareToPlay() override;
    bool play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override { return playing_; }
    QString path() const override { return path_; }

    // When the current playthrough first handed PCM to its output.
    std::optional<std::chrono::steady_clock::time_point> firstSampleHandedOver() const;

private:
    bool startPlaythrough();
    void endPlaythrough();
    void outputFinished(unsigned playthrough, bool outputOk);

    const QString path_;
    const SinkMaker makeSink_;
    std::unique_ptr<QObject> receiver_; // of the interface thread; reports are queued to it
    std::unique_ptr<Decoder> decoder_;  // opened, waiting for a playthrough
    std::shared_ptr<PcmQueue> queue_;
    std::unique_ptr<AudioSink> sink_;
    std::unique_ptr<DecodeThread> decoding_;
    AudioPlayerDelegate* delegate_ = nullptr; // not owned
    unsigned playthrough_ = 0;
    bool playing_ = false;
    bool reported_ = false;
};
