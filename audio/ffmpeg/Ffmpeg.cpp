/*
 * Opens the FFmpeg objects a decoder needs and hands them back in owning handles, with library
 * codes turned into errors. A file passes two checks against fixed lists: its demuxer is probed
 * and compared before the input is opened, and its decoder is compared before a codec context is
 * made. The same lists go to FFmpeg as options, so they bind what it opens internally too.
 * openInput() comes first, since openCodec() works on a stream of the input it returns.
 */
#include "audio/ffmpeg/Ffmpeg.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/log.h>
}

#include <initializer_list>
#include <string>
#include <utility>

namespace ffmpeg {

// av_strerror writes a generic text for a code it does not know, so the buffer holds a message in
// that case too.
AudioError error(int code, const char* context)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return {QString::fromUtf8(context), QString::fromUtf8(text)};
}

const char* const playedFormats = "mov,flac,ogg,wav,aiff,wv,ape,mp3,aac";
const char* const playedCodecs =
    "aac,aac_fixed,alac,flac,vorbis,libvorbis,opus,libopus,wavpack,ape,"
    "mp3float,mp3,mp2float,mp2,mp1float,mp1,"
    "pcm_u8,pcm_s8,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,"
    "pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_alaw,pcm_mulaw,"
    "adpcm_ms,adpcm_ima_wav,adpcm_ima_qt";

namespace {

// FFmpeg's open calls take the address of dict, remove the entries they used and leave the rest
// there. The destructor therefore frees whatever dictionary the call left behind, null included.
struct Options {
    Options(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        for (const auto& [key, value] : entries)
            av_dict_set(&dict, key, value, 0);
    }
    ~Options() { av_dict_free(&dict); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    AVDictionary* dict = nullptr;
};

// Compares whole entries, and `name` may itself be a comma-separated list: the MP4 demuxer is
// called "mov,mp4,m4a,3gp,3g2,mj2" and matches through its entry "mov". A null name matches
// nothing.
bool played(const char* name, const char* list)
{
    return name && av_match_list(name, list, ',') > 0;
}

// Which demuxer would read the file, judged from its first bytes and name alone.
AudioResult<const AVInputFormat*> probe(const std::string& url)
{
    Options options{{"protocol_whitelist", "file"}};
    AVIOContext* raw = nullptr;
    if (int err = avio_open2(&raw, url.c_str(), AVIO_FLAG_READ, nullptr, &options.dict); err < 0)
        return error(err, "avio_open2");
    std::unique_ptr<AVIOContext, void (*)(AVIOContext*)> io(
        raw, [](AVIOContext* c) { avio_closep(&c); });
    const AVInputFormat* format = nullptr;
    // On success this returns a probe score, not zero, so a negative value alone means failure.
    if (int err = av_probe_input_buffer2(io.get(), &format, url.c_str(), nullptr, 0, 0); err < 0)
        return error(err, "av_probe_input_buffer2");
    return format;
}

} // namespace

AudioResult<Input> openInput(const char* nativePath, int* stream)
{
    // Named as a local file, so that no part of the path reads as another protocol.
    const std::string url = std::string("file:") + nativePath;
    auto format = probe(url);
    if (!format)
        return format.error();
    if (!played(format.value()->name, playedFormats))
        return AudioError{QStringLiteral("avformat_open_input"),
                          QString::fromUtf8(format.value()->name) +
                              QStringLiteral(" is not a format the player plays")};
    // The lists hold for whatever the demuxer opens on its own as well (playlists, references).
    Options options{{"protocol_whitelist", "file"},
                    {"format_whitelist", playedFormats},
                    {"codec_whitelist", playedCodecs}};
    AVFormatContext* raw = nullptr;
    // On failure FFmpeg frees the context itself and leaves raw null; ownership passes to Input
    // after success.
    if (int err = avformat_open_input(&raw, url.c_str(), format.value(), &options.dict); err < 0)
        return error(err, "avformat_open_input");
    Input input(raw);
    // Cover art and any other stream stay undecoded while the parameters are found.
    bool audio = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audio = true;
        else
            input->streams[i]->discard = AVDISCARD_ALL;
    }
    if (!audio)
        return error(AVERROR_STREAM_NOT_FOUND, "avformat_open_input");
    if (int err = avformat_find_stream_info(input.get(), nullptr); err < 0)
        return error(err, "avformat_find_stream_info");
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return error(index, "av_find_best_stream");
    // A second pass, since the first kept each audio stream it saw. With audio in streams 0 and 1
    // and 1 chosen, this one drops 0, along with streams that turned up while the parameters were
    // found.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (static_cast<int>(i) != index)
            input->streams[i]->discard = AVDISCARD_ALL;
    }
    *stream = index;
    return input;
}

AudioResult<Codec> openCodec(const AVStream& stream)
{
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder)
        return AudioError{QStringLiteral("avcodec_find_decoder"), QStringLiteral("no decoder")};
    // The name checked is that of the decoder FFmpeg prefers for this codec id, so a codec is
    // refused when that decoder is not listed.
    if (!played(decoder->name, playedCodecs))
        return AudioError{QStringLiteral("avcodec_open2"),
                          QString::fromUtf8(decoder->name) +
                              QStringLiteral(" is not a codec the player plays")};
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec)
        return error(AVERROR(ENOMEM), "avcodec_alloc_context3");
    if (int err = avcodec_parameters_to_context(codec.get(), stream.codecpar); err < 0)
        return error(err, "avcodec_parameters_to_context");
    // Lets the codec move a frame's timestamp forward when it drops samples from the frame's
    // start; without the time base, timestamps would still count the skipped samples.
    codec->pkt_timebase = stream.time_base;
    Options options{{"codec_whitelist", playedCodecs}};
    if (int err = avcodec_open2(codec.get(), decoder, &options.dict); err < 0)
        return error(err, "avcodec_open2");
    return codec;
}

AudioResult<Resampler> openResampler(const AVChannelLayout& outLayout, AVSampleFormat outFormat,
                                     int outRate, const AVChannelLayout& inLayout,
                                     AVSampleFormat inFormat, int inRate)
{
    SwrContext* raw = nullptr;
    // The layouts are copied into the context, so the caller's own may be released once this
    // returns.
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
    av_log_set_level(AV_LOG_QUIET);
}

} // namespace ffmpeg
