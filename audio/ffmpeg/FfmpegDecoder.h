#pragma once

#include "audio/ffmpeg/Ffmpeg.h"
#include "audio/pcm/Decoder.h"

// The formats the player plays that FFmpeg reads (audio/ffmpeg/Ffmpeg.h), with the encoder's
// delay and padding trimmed: by FFmpeg, and as audio/ffmpeg/GaplessTrim.h decides beyond that.
class FfmpegDecoder final : public Decoder {
public:
    static AudioResult<std::unique_ptr<Decoder>> open(const QString& path);
    ~FfmpegDecoder() override;

    PcmFormat sourceFormat() const override { return source_; }
    std::int64_t lengthMicroseconds() const override { return length_; }
    AudioStatus setOutputFormat(const PcmFormat& format) override;
    Step next(std::vector<std::uint8_t>& out) override;
    // From a fresh open, so that the start's trimming is what the first play had; far from the
    // start, a jump to a packet before the target first (frames' timestamps tell where it
    // landed), then decoded frames dropped up to the target sample.
    AudioStatus seek(std::int64_t frame) override;
    ReplayGain replayGain() const override { return gain_; }
    const AudioError& error() const override { return error_; }

private:
    FfmpegDecoder() = default;
    // Opens (or opens again) the file, decoding up to its first frame.
    AudioStatus load(const QString& path);
    enum class Jump { Landed, FromStart };
    // A jump to a packet before `frame`, then on to it: FromStart, with the file as freshly
    // opened, when it did not land before `frame` on a frame with a timestamp.
    AudioResult<Jump> jumpBefore(std::int64_t frame);
    // Drops decoded samples from `at` (the pending frame's first sample) up to `frame`.
    AudioStatus skipTo(std::int64_t at, std::int64_t frame);
    // The next decoded frame into frame_; at the end, none and decoderEnded_.
    AudioStatus receive();
    // The next frame that holds samples into frame_ (framePending_); at the end, none.
    AudioStatus receiveSamples();
    // `samples` of the frame's samples from `skip` on, appended to out.
    AudioStatus convert(const AVFrame* frame, int skip, int samples,
                        std::vector<std::uint8_t>& out);
    void addGaplessSkip(AVPacket& packet);
    static void keepPacketEnd(AVPacket& packet);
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
    bool keepEnd_ = false;            // the packets' end trimming is ignored for remaining_
    std::int64_t primingSamples_ = 0; // from iTunSMPB, applied when the container did not
    std::int64_t remaining_ = -1;     // samples left to deliver; -1 when the file gives no end
    std::int64_t length_ = -1;        // microseconds
    std::int64_t total_ = -1;         // remaining_ as opened
    std::int64_t startPts_ = AV_NOPTS_VALUE; // the first frame's, in the stream's time base
    int skip_ = 0;                           // samples of the pending frame not to deliver
    QString path_;
    ReplayGain gain_;
    AudioError error_;
};
