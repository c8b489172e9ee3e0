#pragma once

#include "audio/pcm/AudioError.h"
#include "audio/pcm/PcmFormat.h"
#include "audio/pcm/ReplayGain.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One file's audio stream decoded to interleaved PCM, with the encoder's delay and padding
// removed, so that a track yields exactly the samples that were encoded.
//
// Not thread-safe: made and probed on one thread, then handed whole to the decoding thread.
class Decoder {
public:
    // Opens the file by its native bytes and decodes until the first sample, so a missing,
    // unreadable or non-audio file fails here. MPEG audio goes to libmpg123; every other
    // format, and MPEG audio libmpg123 refuses, to FFmpeg.
    static AudioResult<std::unique_ptr<Decoder>> open(const QString& path);

    virtual ~Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The file's own rate and channels, in a packed sample type that holds its samples exactly.
    virtual PcmFormat sourceFormat() const = 0;
    // How long the track plays, as the file declares it; -1 when it does not.
    virtual std::int64_t lengthMicroseconds() const = 0;
    // The loudness gains the file's tags ask for; none by default.
    virtual ReplayGain replayGain() const { return {}; }
    // The format next() produces; call once, before next().
    virtual AudioStatus setOutputFormat(const PcmFormat& format) = 0;

    enum class Step { Pcm, End, Failed };
    // Replaces out with the PCM of the next decoded frame. After End or Failed, call no more.
    virtual Step next(std::vector<std::uint8_t>& out) = 0;
    // Moves so that next() goes on with frame `frame` of the track, counted at the source rate
    // from the first frame a fresh open yields, exactly; past the end next() gives End. Decodes
    // as far as it needs to: call it on the decoding thread, after setOutputFormat().
    virtual AudioStatus seek(std::int64_t frame)
    {
        (void)frame;
        return AudioError{QStringLiteral("seek"), QStringLiteral("not seekable")};
    }
    // Any thread: a next() that waits for something other than the file (the part of the file
    // before it) gives up, now or when it comes to wait.
    virtual void interrupt() {}
    // Why next() failed.
    virtual const AudioError& error() const = 0;

protected:
    Decoder() = default;
};

// Opens a file with FFmpeg. FFmpeg and the hundred codec libraries Debian's build links stay
// resident once loaded (about 20 MB), so the player keeps them out until a file needs them: the
// engine module defines this by loading a module of its own (audio/FfmpegModuleLoader),
// tests and tools by linking FFmpeg (platterly_ffmpeg). Callable from any thread.
AudioResult<std::unique_ptr<Decoder>> openWithFfmpeg(const QString& path);
// Gets FFmpeg ready for openWithFfmpeg(), which then does not wait for it. Blocks while loading:
// call it off the interface thread.
void prepareFfmpeg();
