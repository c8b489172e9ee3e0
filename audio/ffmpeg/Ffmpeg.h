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

// The containers and audio codecs the player plays, as FFmpeg names its demuxers and decoders.
// MPEG audio is libmpg123's; FFmpeg reads it (and ADTS AAC, which starts as it does) only where
// libmpg123 refuses a file.
extern const char* const playedFormats;
extern const char* const playedCodecs;

// Opens a local file given by its bytes, when it is one of the played formats, and finds the
// parameters of its audio stream `*stream`; every other stream is discarded unread, so that
// no decoder but the audio one runs. Nothing but the file itself is opened.
AudioResult<Input> openInput(const char* nativePath, int* stream);
// Opens a decoder for the stream, when it is one of the played codecs.
AudioResult<Codec> openCodec(const AVStream& stream);
// A converter between two sample layouts, initialised.
AudioResult<Resampler> openResampler(const AVChannelLayout& outLayout, AVSampleFormat outFormat,
                                     int outRate, const AVChannelLayout& inLayout,
                                     AVSampleFormat inFormat, int inRate);

// FFmpeg writes to stderr unless told otherwise; the player reports failures as values only.
void silenceLogging();

} // namespace ffmpeg
