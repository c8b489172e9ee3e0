/*
 * Decodes one audio stream with FFmpeg and converts it to the output format the caller set.
 * Loading decodes up to the first frame that has samples and leaves it pending, so the source
 * format comes from real output and next() starts with that very frame. Packets pass from the
 * demuxer through the codec into one shared frame, then through the resampler into the caller's
 * buffer. remaining_ holds the samples still to give, or -1 when unknown, and skip_ those to drop
 * from the pending frame. Seeking reloads the file and sets both anew.
 */
#include "audio/ffmpeg/FfmpegDecoder.h"

#include "audio/ffmpeg/GaplessTrim.h"
#include "core/NativePath.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

// The engine's speaker bits are FFmpeg's native mask bits: masks pass through unchanged.
static_assert(speaker::FrontLeft == AV_CH_FRONT_LEFT &&
              speaker::LowFrequency == AV_CH_LOW_FREQUENCY &&
              speaker::SideRight == AV_CH_SIDE_RIGHT &&
              speaker::TopBackRight == AV_CH_TOP_BACK_RIGHT &&
              speaker::Stereo == AV_CH_LAYOUT_STEREO);

namespace {

// Planar and packed variants map to the same type. 64-bit integers are reported as S32, and float,
// double and whatever else is left as F32.
SampleType packedType(int format)
{
    switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format))) {
    case AV_SAMPLE_FMT_U8:
        return SampleType::U8;
    case AV_SAMPLE_FMT_S16:
        return SampleType::S16;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64:
        return SampleType::S32;
    default:
        return SampleType::F32;
    }
}

AVSampleFormat avFormat(SampleType type)
{
    switch (type) {
    case SampleType::U8:
        return AV_SAMPLE_FMT_U8;
    case SampleType::S16:
        return AV_SAMPLE_FMT_S16;
    case SampleType::S32:
        return AV_SAMPLE_FMT_S32;
    case SampleType::F32:
        return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_FLT;
}

// The mask counts only when it names as many speakers as there are channels: the stereo mask with
// two channels is used as it is, but with six channels FFmpeg's default layout for six takes its
// place. The caller must release what `layout` held before.
void layoutOf(const PcmFormat& format, AVChannelLayout* layout)
{
    if (format.channelMask != 0 && std::popcount(format.channelMask) == format.channels)
        av_channel_layout_from_mask(layout, format.channelMask);
    else
        av_channel_layout_default(layout, format.channels);
}

gapless::Container containerOf(const AVFormatContext& input, const AVStream& stream)
{
    const std::string_view name = input.iformat ? input.iformat->name : "";
    // FFmpeg names this demuxer with a list that begins with "mov", so MP4 files match by prefix.
    // Ogg needs the codec as well, since Opus or FLAC in Ogg counts as Other.
    if (name.starts_with("mov"))
        return gapless::Container::Mp4;
    if (name == "ogg" && stream.codecpar->codec_id == AV_CODEC_ID_VORBIS)
        return gapless::Container::OggVorbis;
    return gapless::Container::Other;
}

// iTunSMPB, from the stream's tags or else the file's.
std::optional<gapless::Itunes> itunesOf(const AVFormatContext& input, const AVStream& stream)
{
    // A lookup with flags 0 ignores the case of the key. The first tag found decides: when the
    // stream's does not parse, the file's is not tried.
    const AVDictionaryEntry* entry = av_dict_get(stream.metadata, "iTunSMPB", nullptr, 0);
    if (!entry)
        entry = av_dict_get(input.metadata, "iTunSMPB", nullptr, 0);
    return entry ? gapless::parseItunes(entry->value) : std::nullopt;
}

// The stream's tags first (Ogg's comments, ID3 in AIFF), then the file's (FLAC, MP4, APE).
ReplayGain replayGainOf(const AVFormatContext& input, const AVStream& stream)
{
    return readReplayGain([&](const char* key) -> std::optional<std::string> {
        const AVDictionaryEntry* entry = av_dict_get(stream.metadata, key, nullptr, 0);
        if (!entry)
            entry = av_dict_get(input.metadata, key, nullptr, 0);
        return entry && entry->value ? std::optional<std::string>(entry->value) : std::nullopt;
    });
}

} // namespace

AudioResult<std::unique_ptr<Decoder>> FfmpegDecoder::open(const QString& path)
{
    static std::once_flag quiet;
    // The log level belongs to the whole process, so setting it once serves every decoder.
    std::call_once(quiet, ffmpeg::silenceLogging);
    std::unique_ptr<FfmpegDecoder> d(new FfmpegDecoder);
    if (AudioStatus loaded = d->load(path); !loaded)
        return loaded.error();
    return std::unique_ptr<Decoder>(std::move(d));
}

// Brings the decoder to the state of a fresh open, for open() and seek() alike. The output format
// and its layout are left alone, so playing goes on after a seek without another
// setOutputFormat(). The frame and packet are allocated once and reused.
AudioStatus FfmpegDecoder::load(const QString& path)
{
    path_ = path;
    codec_.reset();
    input_.reset();
    resampler_.reset();
    av_channel_layout_uninit(&inLayout_);
    inFormat_ = AV_SAMPLE_FMT_NONE;
    inRate_ = 0;
    framePending_ = inputEnded_ = decoderEnded_ = keepEnd_ = false;
    firstPacket_ = true;
    primingSamples_ = 0;
    remaining_ = -1;
    skip_ = 0;
    error_ = {};
    const QByteArray native = nativePath(path);
    int index = -1;
    auto input = ffmpeg::openInput(native.constData(), &index);
    if (!input)
        return input.error();
    input_ = input.take();
    stream_ = index;
    const AVStream& stream = *input_->streams[index];
    auto codec = ffmpeg::openCodec(stream);
    if (!codec)
        return codec.error();
    codec_ = codec.take();
    if (!frame_)
        frame_.reset(av_frame_alloc());
    if (!packet_)
        packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_)
        return ffmpeg::error(AVERROR(ENOMEM), "av_frame_alloc");

    const int rate = stream.codecpar->sample_rate;
    gapless::Facts facts{containerOf(*input_, stream), rate, itunesOf(*input_, stream), -1};
    if (rate > 0 && stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        facts.duration = av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
    // Settled before the first packet is read, because receive() applies the priming and the kept
    // packet end to packets as they pass. Setting these after the probe below would be too late
    // for the first one.
    const gapless::Trim trim = gapless::decide(facts);
    primingSamples_ = trim.priming;
    remaining_ = trim.samples;
    keepEnd_ = trim.keepPacketEnds;
    gain_ = replayGainOf(*input_, stream);

    // Probe by decoding: only a file that yields a sample is playable audio.
    if (AudioStatus got = receiveSamples(); !got)
        return got;
    if (!framePending_)
        return AudioError{QStringLiteral("decode"), QStringLiteral("no audio samples")};
    const AVFrame& first = *frame_;
    // The timestamp of the first sample given, which jumpBefore() subtracts to turn stream
    // timestamps into frame numbers. It need not be zero.
    startPts_ = first.pts != AV_NOPTS_VALUE ? first.pts : first.best_effort_timestamp;
    source_.type = packedType(first.format);
    source_.rate = first.sample_rate;
    source_.channels = first.ch_layout.nb_channels;
    // A layout without native order has no mask to pass on; 0 marks that, and layoutOf() answers
    // it with a default layout.
    source_.channelMask =
        first.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? first.ch_layout.u.mask : 0;
    if (source_.rate <= 0 || source_.channels <= 0)
        return AudioError{QStringLiteral("decode"), QStringLiteral("no sample rate or channels")};
    // Above any rate that audio is recorded at, the header is damaged: resampling from such a
    // rate takes seconds and hundreds of megabytes for a file of a few bytes.
    constexpr int maxSampleRate = 768000;
    if (source_.rate > maxSampleRate)
        return AudioError{QStringLiteral("decode"), QStringLiteral("sample rate out of range")};
    // The exact count where the container gives one, else the stream's or the file's estimate.
    if (remaining_ >= 0)
        length_ = av_rescale(remaining_, AV_TIME_BASE, rate > 0 ? rate : source_.rate);
    else if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        length_ = av_rescale_q(stream.duration, stream.time_base, AVRational{1, AV_TIME_BASE});
    else if (input_->duration > 0 && input_->duration != AV_NOPTS_VALUE)
        length_ = input_->duration;
    // Stays fixed while remaining_ counts down. The pending frame is not yet taken off remaining_,
    // so this is the full count, or -1 when the container gives none.
    total_ = remaining_;
    return {};
}

FfmpegDecoder::~FfmpegDecoder()
{
    av_channel_layout_uninit(&outLayout_);
    av_channel_layout_uninit(&inLayout_);
}

// Must succeed once before next() gives anything. The old resampler goes with whatever it held,
// and convert() builds one for the new format at the next frame.
AudioStatus FfmpegDecoder::setOutputFormat(const PcmFormat& format)
{
    if (format.rate <= 0 || format.channels <= 0)
        return AudioError{QStringLiteral("setOutputFormat"), QStringLiteral("invalid format")};
    output_ = format;
    outputSet_ = true;
    av_channel_layout_uninit(&outLayout_);
    layoutOf(format, &outLayout_);
    resampler_.reset();
    return {};
}

// Succeeds either with a frame in frame_ or with decoderEnded_ set. The codec is asked for output
// first and fed only when it has none, so a packet is never sent to a codec whose output is
// waiting.
AudioStatus FfmpegDecoder::receive()
{
    for (;;) {
        int err = avcodec_receive_frame(codec_.get(), frame_.get());
        if (err == 0)
            return {};
        // Once the input has ended, a codec that asks for more counts as finished; reading on
        // would find nothing more to feed it.
        if (err == AVERROR_EOF || (err == AVERROR(EAGAIN) && inputEnded_)) {
            decoderEnded_ = true;
            return {};
        }
        if (err != AVERROR(EAGAIN))
            return ffmpeg::error(err, "avcodec_receive_frame");
        err = av_read_frame(input_.get(), packet_.get());
        if (err == AVERROR_EOF) {
            inputEnded_ = true;
            // The null packet starts draining: the codec then gives the frames it still holds
            // back, and after them AVERROR_EOF.
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (err < 0)
            return ffmpeg::error(err, "av_read_frame");
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_.get());
            continue;
        }
        // Only the first packet of the audio stream can carry the priming mark, so this comes
        // after packets of other streams are dropped.
        if (firstPacket_) {
            firstPacket_ = false;
            addGaplessSkip(*packet_);
        }
        if (keepEnd_)
            keepPacketEnd(*packet_);
        err = avcodec_send_packet(codec_.get(), packet_.get());
        // Released before the result is looked at, so that a refused packet does not leak.
        av_packet_unref(packet_.get());
        if (err < 0)
            return ffmpeg::error(err, "avcodec_send_packet");
    }
}

// Passes over frames without samples. Success does not mean a frame: callers must test
// framePending_, which stays false at the end of the stream.
AudioStatus FfmpegDecoder::receiveSamples()
{
    framePending_ = false;
    for (;;) {
        if (AudioStatus got = receive(); !got)
            return got;
        if (decoderEnded_)
            return {};
        if (frame_->nb_samples > 0) {
            framePending_ = true;
            return {};
        }
        av_frame_unref(frame_.get());
    }
}

// The demuxer marks the first packet when the container declares a start to skip; where it
// did not but iTunSMPB names a priming length, mark it the same way so the codec skips it.
void FfmpegDecoder::addGaplessSkip(AVPacket& packet)
{
    if (primingSamples_ <= 0 || av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr))
        return;
    std::uint8_t* data = av_packet_new_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
    if (!data)
        return;
    const auto skip = static_cast<std::uint32_t>(primingSamples_);
    // Byte by byte, as the side data is little-endian whatever the machine: 2112 priming samples,
    // 0x840, become 40 08 00 00.
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<std::uint8_t>(skip >> (8 * i));
    // The end half and the two reason bytes: nothing is trimmed at the packet's end.
    std::fill(data + 4, data + 10, std::uint8_t{0});
}

// Clears the end-trimming half of the skip-samples side data (little-endian start, then end).
void FfmpegDecoder::keepPacketEnd(AVPacket& packet)
{
    std::size_t size = 0;
    std::uint8_t* data = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    // The end count lies in bytes 4 to 7, so shorter side data is left alone. The start count
    // stays, and the codec still skips the priming.
    if (data && size >= 8)
        std::fill(data + 4, data + 8, std::uint8_t{0});
}

// `frame` counts from the first sample a fresh load gives, and negative values count as 0.
// Reloading first also clears an earlier end or error and empties the resampler, so nothing from
// before the seek is heard. A failed jump can then decode on from the start.
AudioStatus FfmpegDecoder::seek(std::int64_t frame)
{
    if (AudioStatus loaded = load(path_); !loaded)
        return loaded;
    frame = std::max<std::int64_t>(frame, 0);
    if (frame == 0)
        return {};
    // At or past a known end nothing is left: with remaining_ at 0, next() gives End without
    // decoding.
    if (total_ >= 0 && frame >= total_) {
        av_frame_unref(frame_.get());
        framePending_ = false;
        remaining_ = 0;
        return {};
    }
    auto jumped = jumpBefore(frame);
    if (!jumped)
        return jumped.error();
    if (jumped.value() == Jump::Landed)
        return {};
    return skipTo(0, frame);
}

// Landed means the target is reached, with skip_ and remaining_ set. FromStart means the decoder
// stands at frame 0 and the caller has to skip all the way.
AudioResult<FfmpegDecoder::Jump> FfmpegDecoder::jumpBefore(std::int64_t frame)
{
    const AVStream& stream = *input_->streams[stream_];
    const int rate = source_.rate;
    // A quarter of a second before the target lets a lossy codec settle (overlapping
    // transforms, a bit reservoir, Opus's pre-roll) before the samples that are kept.
    const std::int64_t preroll =
        std::max<std::int64_t>(rate / 4, std::int64_t(stream.codecpar->seek_preroll));
    // At 44100 Hz the preroll is 11025 frames, so targets up to 22050 are reached by decoding from
    // the start. So is every target when the first frame had no timestamp.
    if (startPts_ == AV_NOPTS_VALUE || frame <= 2 * preroll)
        return Jump::FromStart; // decoding on from the start is about as quick
    const AVRational samples{1, rate};
    const std::int64_t start = av_rescale_q(startPts_, stream.time_base, samples);
    const std::int64_t ts = av_rescale_q(start + frame - preroll, samples, stream.time_base);
    // The upper limit equals the wanted timestamp, which asks for a landing at or before it;
    // samples past the target could not be brought back.
    bool landed = avformat_seek_file(input_.get(), stream_, INT64_MIN, ts, ts, 0) >= 0;
    if (landed) {
        // Drops what the codec holds from before the jump and ends any draining, so that it
        // accepts packets again.
        avcodec_flush_buffers(codec_.get());
        av_frame_unref(frame_.get());
        framePending_ = inputEnded_ = decoderEnded_ = false;
        // A packet in the middle of the file must not get the priming mark, or real samples would
        // be skipped.
        firstPacket_ = false;
        // A frame that fails to decode there tells no more than none: start afresh then.
        landed = receiveSamples().ok() && framePending_;
    }
    std::int64_t at = -1;
    if (landed) {
        const std::int64_t pts =
            frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE)
            at = av_rescale_q(pts, stream.time_base, samples) - start;
    }
    // -1 stands for a failed seek or a frame without a timestamp. A landing past the target is no
    // use either.
    if (at < 0 || at > frame) {
        // No telling where it landed: decode on from a fresh start instead.
        if (AudioStatus loaded = load(path_); !loaded)
            return loaded.error();
        return Jump::FromStart;
    }
    // Counts from the landed frame's first sample, as skipTo() expects. `at` is not above the
    // target, which seek() has checked against total_, so the result is positive.
    if (total_ >= 0)
        remaining_ = total_ - at;
    if (AudioStatus skipped = skipTo(at, frame); !skipped)
        return skipped.error();
    return Jump::Landed;
}

// `at` is the number of the pending frame's first sample and must not exceed `frame`. From 88064
// to 100000 with frames of 1024, eleven whole frames go, which brings `at` to 99328, and skip_
// becomes 672 for the twelfth. remaining_ falls by the same amounts, so it keeps matching the
// position.
AudioStatus FfmpegDecoder::skipTo(std::int64_t at, std::int64_t frame)
{
    while (framePending_ && at + frame_->nb_samples <= frame) {
        at += frame_->nb_samples;
        if (remaining_ >= 0)
            remaining_ = std::max<std::int64_t>(remaining_ - frame_->nb_samples, 0);
        av_frame_unref(frame_.get());
        framePending_ = false;
        if (remaining_ == 0)
            return {};
        if (AudioStatus got = receiveSamples(); !got)
            return got;
    }
    if (framePending_) {
        // The loop leaves a pending frame that reaches past the target, so this is smaller than
        // the frame's sample count.
        skip_ = static_cast<int>(frame - at);
        if (remaining_ >= 0)
            remaining_ = std::max<std::int64_t>(remaining_ - skip_, 0);
    }
    return {};
}

Decoder::Step FfmpegDecoder::fail(AudioError error)
{
    error_ = std::move(error);
    return Step::Failed;
}

// Gives the converted samples of one frame per call, and goes on to the next frame when the
// resampler keeps all its input back. After the last frame comes what the resampler still holds,
// and End on the call after that.
Decoder::Step FfmpegDecoder::next(std::vector<std::uint8_t>& out)
{
    out.clear();
    if (!outputSet_)
        return fail({QStringLiteral("next"), QStringLiteral("no output format")});
    for (;;) {
        if (!framePending_) {
            if (decoderEnded_ || remaining_ == 0)
                break;
            if (AudioStatus got = receiveSamples(); !got)
                return fail(got.error());
            if (!framePending_)
                break;
        }
        framePending_ = false;
        // Used up by the first frame after a seek; later frames are taken whole.
        const int skip = std::exchange(skip_, 0);
        int samples = frame_->nb_samples - skip;
        if (remaining_ >= 0) {
            // Cuts the frame at the known end: with 300 remaining, a frame of 1024 gives 300
            // samples, and the next call goes to the end below.
            samples = static_cast<int>(std::min<std::int64_t>(samples, remaining_));
            remaining_ -= samples;
        }
        const AudioStatus converted =
            samples <= 0 ? AudioStatus() : convert(frame_.get(), skip, samples, out);
        av_frame_unref(frame_.get());
        if (!converted)
            return fail(converted.error());
        if (!out.empty())
            return Step::Pcm;
    }
    // The end: whatever the resampler still holds.
    decoderEnded_ = true;
    // With both marks set, further calls come straight here and, the resampler being gone, return
    // End.
    remaining_ = 0;
    if (resampler_) {
        const int capacity = swr_get_out_samples(resampler_.get(), 0);
        if (capacity > 0) {
            const int frameBytes = output_.bytesPerFrame();
            out.resize(static_cast<std::size_t>(capacity) * frameBytes);
            std::uint8_t* dest = out.data();
            // Null input drains the resampler. The capacity is an upper bound, so the buffer is
            // cut to what came; an error here counts as nothing left.
            const int got = swr_convert(resampler_.get(), &dest, capacity, nullptr, 0);
            out.resize(static_cast<std::size_t>(std::max(got, 0)) * frameBytes);
        }
        resampler_.reset();
    }
    return out.empty() ? Step::End : Step::Pcm;
}

// Appends `samples` samples of the frame, from `skip` on, to `out`. The resampler is kept from
// frame to frame, since its filter carries samples over from one to the next, and is replaced when
// the input's shape changes.
AudioStatus FfmpegDecoder::convert(const AVFrame* frame, int skip, int samples,
                                   std::vector<std::uint8_t>& out)
{
    // A layout without native order is compared by channel count alone: inLayout_ then holds a
    // default layout in its place, and a full comparison could differ at each frame and rebuild
    // the resampler.
    const bool sameInput = resampler_ && frame->format == inFormat_ &&
                           frame->sample_rate == inRate_ &&
                           frame->ch_layout.nb_channels == inLayout_.nb_channels &&
                           (frame->ch_layout.order != AV_CHANNEL_ORDER_NATIVE ||
                            av_channel_layout_compare(&frame->ch_layout, &inLayout_) == 0);
    if (!sameInput) {
        av_channel_layout_uninit(&inLayout_);
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
            av_channel_layout_copy(&inLayout_, &frame->ch_layout);
        else
            av_channel_layout_default(&inLayout_, frame->ch_layout.nb_channels);
        inFormat_ = static_cast<AVSampleFormat>(frame->format);
        inRate_ = frame->sample_rate;
        auto swr = ffmpeg::openResampler(outLayout_, avFormat(output_.type), output_.rate,
                                         inLayout_, inFormat_, inRate_);
        if (!swr)
            return swr.error();
        resampler_ = swr.take();
    }
    // An upper bound that includes samples the resampler still holds, so the output fits in one
    // call.
    const int capacity = swr_get_out_samples(resampler_.get(), samples);
    if (capacity < 0)
        return ffmpeg::error(capacity, "swr_get_out_samples");
    const int frameBytes = output_.bytesPerFrame();
    const std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(capacity) * frameBytes);
    std::uint8_t* dest = out.data() + old;
    // The frame's samples from `skip` on: one pointer per plane, or one for all channels.
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int planes = planar ? frame->ch_layout.nb_channels : 1;
    // Bytes from one sample to the next within a plane. For 16-bit stereo that is 2 in each of two
    // planes, or 4 in the single packed one, so a skip of 672 moves the pointers by 1344 or 2688
    // bytes.
    const int stride =
        av_get_bytes_per_sample(format) * (planar ? 1 : frame->ch_layout.nb_channels);
    std::vector<const std::uint8_t*> in(static_cast<std::size_t>(planes));
    for (int i = 0; i < planes; ++i)
        in[static_cast<std::size_t>(i)] = frame->extended_data[i] + std::ptrdiff_t(skip) * stride;
    const int got = swr_convert(resampler_.get(), &dest, capacity, in.data(), samples);
    if (got < 0)
        return ffmpeg::error(got, "swr_convert");
    // Shrinks to the samples really written, which may be none while the resampler fills up.
    out.resize(old + static_cast<std::size_t>(got) * frameBytes);
    return {};
}
