/*
 * Wraps FFmpeg's opening calls so that each gives either an owning handle or an AudioError naming
 * the call that failed. A handle takes the object over as soon as the library has made it, so the
 * early returns after that free it.
 */
#include "audio/ffmpeg/Ffmpeg.h"

extern "C" {
#include <libavutil/log.h>
}

namespace ffmpeg {

AudioError error(int code, const char* context)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return {QString::fromUtf8(context), QString::fromUtf8(text)};
}

AudioResult<Input> openInput(const char* nativePath)
{
    // avformat_open_input frees its context when it fails, so this pointer needs an owner only
    // after success.
    AVFormatContext* raw = nullptr;
    if (int err = avformat_open_input(&raw, nativePath, nullptr, nullptr); err < 0)
        return error(err, "avformat_open_input");
    Input input(raw);
    if (int err = avformat_find_stream_info(input.get(), nullptr); err < 0)
        return error(err, "avformat_find_stream_info");
    return input;
}

AudioResult<Codec> openCodec(const AVStream& stream)
{
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder)
        return AudioError{QStringLiteral("avcodec_find_decoder"), QStringLiteral("no decoder")};
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec)
        return error(AVERROR(ENOMEM), "avcodec_alloc_context3");
    if (int err = avcodec_parameters_to_context(codec.get(), stream.codecpar); err < 0)
        return error(err, "avcodec_parameters_to_context");
    // The codec needs the packets' time base to move a frame's timestamp when it drops samples
    // from the frame's start.
    codec->pkt_timebase = stream.time_base;
    if (int err = avcodec_open2(codec.get(), decoder, nullptr); err < 0)
        return error(err, "avcodec_open2");
    return codec;
}

AudioResult<Resampler> openResampler(const AVChannelLayout& outLayout, AVSampleFormat outFormat,
                                     int outRate, const AVChannelLayout& inLayout,
                                     AVSampleFormat inFormat, int inRate)
{
    SwrContext* raw = nullptr;
    // The casts only satisfy the parameter types; the layouts are read, not changed.
    if (int err = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&outLayout), outFormat,
                                      outRate, const_cast<AVChannelLayout*>(&inLayout), inFormat,
                                      inRate, 0, nullptr);
        err < 0)
        return error(err, "swr_alloc_set_opts2");
    Resampler swr(raw);
    if (int err = swr_init(swr.get()); err < 0)
        return error(err, "swr_init");
    return swr;
}

void silenceLogging()
{
    // The level is global to the process, not tied to one decoder.
    av_log_set_level(AV_LOG_QUIET);
}

} // namespace ffmpeg
