#pragma once

#include "audio/pcm/AudioError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <memory>

// Owning handles for the FFmpeg objects a decoder uses; library codes become AudioError here.
namespace ffmpeg {

struct InputCloser {
    void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};
struct CodecFreer {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerFreer {
    void operator()(SwrContext* swr) const { swr_free(&swr); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Resampler = std::unique_ptr<SwrContext, ResamplerFreer>;

// A library code with what was being done when it came.
AudioError error(int code, const char* context);

// Opens and probes a file given by its bytes.
AudioResult<Input> openInput(const char* nativePath);
// Opens a decoder for the stream.
AudioResult<Codec> openCodec(const AVStream& stream);
// A converter between two sample layouts, initialised.
AudioResult<Resampler> openResampler(const AVChannelLayout& outLayout, AVSampleFormat outFormat,
                                     int outRate, const AVChannelLayout& inLayout,
                                     AVSampleFormat inFormat, int inRate);

// FFmpeg writes to stderr unless told otherwise; the player reports failures as values only.
void silenceLogging();

} // namespace ffmpeg
