#pragma once

#include "linux/audio/AudioError.h"
#include "linux/audio/Ffmpeg.h"
#include "linux/audio/PcmFormat.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One file's audio stream decoded to interleaved PCM, with the encoder's delay and padding
// removed, so that a track yields exactly the samples that were encoded. FFmpeg trims what the
// MP3 LAME/Xing header and the MP4 edit list's start declare; this class adds the MP4 end
// (edit list or sample table duration) and iTunSMPB, which FFmpeg leaves alone.
//
// Not thread-safe: made and probed on one thread, then handed whole to the decoding thread.
class Decoder {
public:
    // Opens the file by its native bytes and decodes until the first sample, so a missing,
    // unreadable or non-audio file fails here.
    static AudioResult<std::unique_ptr<Decoder>> open(const QString& path);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The file's own rate and channels, in a packed sample type that holds its samples exactly.
    PcmFormat sourceFormat() const { return source_; }
    // How long the track plays, as the file declares it; -1 when it does not.
    std::int64_t lengthMicroseconds() const { return length_; }
    // The format next() produces; call once, before next().
    std::optional<AudioError> setOutputFormat(const PcmFormat& format);

    enum class Step { Pcm, End, Failed };
    // Replaces out with the PCM of the next decoded frame. After End or Failed, call no more.
    Step next(std::vector<std::uint8_t>& out);
    // Why next() failed.
    const AudioError& error() const { return error_; }

private:
    Decoder() = default;
    bool receive(); // the next frame into frame_; false at the end or on failure
    bool convert(const AVFrame* frame, int samples, std::vector<std::uint8_t>& out);
    void addGaplessSkip(AVPacket& packet);
    Step fail(AudioError error);

    ffmpeg::Input input_;
    ffmpeg::Codec codec_;
    ffmpeg::Frame frame_;
    ffmpeg::Packet packet_;
    ffmpeg::Resampler resampler_;
    int stream_ = -1;
    PcmFormat source_;
    PcmFormat output_;
    AVChannelLayout outLayout_{};
    AVChannelLayout inLayout_{};
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
    int inRate_ = 0;
    bool outputSet_ = false;
    bool framePending_ = false; // frame_ holds a decoded frame not yet converted
    bool inputEnded_ = false;
    bool decoderEnded_ = false;
    bool firstPacket_ = true;
    std::int64_t primingSamples_ = 0; // from iTunSMPB, applied when the container did not
    std::int64_t remaining_ = -1;     // samples left to deliver; -1 when the file gives no end
    std::int64_t length_ = -1;        // microseconds
    AudioError error_;
};
