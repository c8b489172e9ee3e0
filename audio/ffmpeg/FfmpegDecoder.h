#pragma once

#include "audio/ffmpeg/Ffmpeg.h"
#include "audio/pcm/Decoder.h"

// Any format FFmpeg reads. FFmpeg trims what the MP3 LAME/Xing header, the MP4 edit list's
// start and Opus's pre-skip and last granule position declare; this class adds the MP4 end
// (edit list or sample table duration) and iTunSMPB, which FFmpeg leaves alone, and the end of
// Ogg Vorbis, which FFmpeg cuts short by the first packet's block.
class FfmpegDecoder final : public Decoder {
public:
    static AudioResult<std::unique_ptr<Decoder>> open(const QString& path);
    ~FfmpegDecoder() override;

    PcmFormat sourceFormat() const override { return source_; }
    std::int64_t lengthMicroseconds() const override { return length_; }
    AudioStatus setOutputFormat(const PcmFormat& format) override;
    Step next(std::vector<std::uint8_t>& out) override;
    ReplayGain replayGain() const override { return gain_; }
    const AudioError& error() const override { return error_; }

private:
    FfmpegDecoder() = default;
    bool receive(); // the next frame into frame_; false at the end or on failure
    bool convert(const AVFrame* frame, int samples, std::vector<std::uint8_t>& out);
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
    ReplayGain gain_;
    AudioError error_;
};
