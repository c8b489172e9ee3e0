#pragma once

#include "playback/AudioPlayer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The PCM the ffmpeg tool decodes from a file, as raw samples in the given format ("s16le",
// "s32le", "f32le"): the reference the player's output is held to.
QByteArray ffmpegPcm(const QString& path, const char* format);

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
