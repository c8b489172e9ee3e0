/*
 * Decodes MPEG audio to interleaved float PCM through one libmpg123 handle that reads a descriptor
 * the object owns. open() fixes the format from the first frame, then decodes a chunk into
 * pending_ as a probe, and next() delivers that chunk before it decodes more. Both go through
 * read(), which records the end in ended_ and a failure in error_. seek() resets pending_ and
 * ended_, since they belong to the old position.
 */
#include "audio/mpg123/Mpg123Decoder.h"

#include <cstring>
#include <mutex>
#include <strings.h>
#include <unistd.h>

namespace {

// One MPEG frame holds at most 1152 samples per channel.
constexpr std::size_t chunkBytes = 1152 * 2 * sizeof(float);

AudioError libraryError(const char* context, mpg123_handle* handle, int code)
{
    // MPG123_ERR only says that the handle holds the real error; any other code is translated by
    // itself, which also works without a handle.
    const char* reason =
        handle && code == MPG123_ERR ? mpg123_strerror(handle) : mpg123_plain_strerror(code);
    return {QString::fromUtf8(context), QString::fromUtf8(reason)};
}

// A frame header that libmpg123 decodes: sync, a known version, a layer, a usable bitrate
// index and a known sample rate. ADTS (AAC) has layer bits 00 and is left to FFmpeg.
bool isFrameHeader(const unsigned char* b)
{
    // FF FB 90 passes: FB has version bits 11 and layer bits 01, 90 has bitrate index 9 and rate
    // index 0. FF F1, an ADTS start, fails on its layer bits.
    return b[0] == 0xff && (b[1] & 0xe0) == 0xe0 && (b[1] & 0x18) != 0x08 &&
           (b[1] & 0x06) != 0x00 && (b[2] & 0xf0) != 0xf0 && (b[2] & 0x0c) != 0x0c;
}

bool sameText(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// ReplayGain in ID3v2 TXXX frames, described "REPLAYGAIN_TRACK_GAIN" and so on.
ReplayGain replayGainOf(mpg123_handle* h)
{
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if (!(mpg123_meta_check(h) & MPG123_ID3) || mpg123_id3(h, &v1, &v2) != MPG123_OK || !v2)
        return {};
    return readReplayGain([v2](const char* key) -> std::optional<std::string> {
        for (std::size_t i = 0; i < v2->extras; ++i) {
            const mpg123_text& extra = v2->extra[i];
            if (extra.description.p && extra.description.fill > 0 && extra.text.p &&
                extra.text.fill > 0 && sameText(extra.description.p, key))
                return std::string(extra.text.p);
        }
        return std::nullopt;
    });
}

} // namespace

bool Mpg123Decoder::claims(int fd)
{
    unsigned char head[4] = {};
    if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head))
        return false;
    // An ID3v2 tag has its major version in the fourth byte, never 0xff. What follows the tag is
    // not looked at, so open() can still fail on a claimed file.
    return (std::memcmp(head, "ID3", 3) == 0 && head[3] != 0xff) || isFrameHeader(head);
}

AudioResult<std::unique_ptr<Decoder>> Mpg123Decoder::open(UniqueFd file)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });

    std::unique_ptr<Mpg123Decoder> d(new Mpg123Decoder);
    d->file_ = std::move(file);
    int code = MPG123_OK;
    d->handle_.reset(mpg123_new(nullptr, &code));
    if (!d->handle_)
        return libraryError("mpg123_new", nullptr, code);
    mpg123_handle* h = d->handle_.get();
    // Tags come from TagLib: of an ID3v2 tag only the text is kept (for the loudness gains),
    // since pictures stay unstored without MPG123_PICTURE. Float output holds the decoder's
    // samples as they are; any rate and both channel counts.
    const long flags = MPG123_QUIET | MPG123_GAPLESS;
    // A new handle accepts other encodings too; clearing them first leaves only the float formats
    // added below.
    if ((code = mpg123_param(h, MPG123_ADD_FLAGS, flags, 0)) != MPG123_OK ||
        (code = mpg123_format_none(h)) != MPG123_OK)
        return libraryError("mpg123_param", h, code);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // libmpg123 does not take over a descriptor passed this way, so file_ must stay open as long
    // as the handle reads.
    if ((code = mpg123_open_fd(h, d->file_.get())) != MPG123_OK)
        return libraryError("mpg123_open_fd", h, code);

    long rate = 0;
    int channels = 0, encoding = 0;
    if ((code = mpg123_getformat(h, &rate, &channels, &encoding)) != MPG123_OK)
        return libraryError("mpg123_getformat", h, code);
    if (encoding != MPG123_ENC_FLOAT_32 || rate <= 0 || channels < 1 || channels > 2)
        return AudioError{QStringLiteral("mpg123_getformat"), QStringLiteral("unusable format")};
    mpg123_format_none(h);
    if ((code = mpg123_format(h, rate, channels, encoding)) != MPG123_OK)
        return libraryError("mpg123_format", h, code);
    d->source_ = {SampleType::F32, int(rate), channels, 0};

    // Probe by decoding: only a file that yields a sample is playable audio.
    while (d->pending_.empty()) {
        if (!d->read(d->pending_))
            return d->error_;
        // read() also succeeds at the end of the stream, with nothing in the buffer; without this
        // check a file without samples would keep the loop going.
        if (d->ended_ && d->pending_.empty())
            return AudioError{QStringLiteral("decode"), QStringLiteral("no audio samples")};
    }
    d->gain_ = replayGainOf(h);
    // Counted per channel: 441000 samples at 44100 Hz give 10000000 microseconds. An error code is
    // negative and leaves length_ at -1.
    const off_t samples = mpg123_length(h);
    if (samples > 0)
        d->length_ = std::int64_t(samples) * 1000000 / rate;
    return std::unique_ptr<Decoder>(std::move(d));
}

Mpg123Decoder::~Mpg123Decoder()
{
    // Members are destroyed after this body, handle_ before file_, so the descriptor is still open
    // here.
    if (handle_)
        mpg123_close(handle_.get());
}

AudioStatus Mpg123Decoder::setOutputFormat(const PcmFormat& format)
{
    if (format.type != source_.type || format.rate != source_.rate ||
        format.channels != source_.channels)
        return AudioError{QStringLiteral("setOutputFormat"),
                          QStringLiteral("only the source's format")};
    outputSet_ = true;
    return {};
}

bool Mpg123Decoder::read(std::vector<std::uint8_t>& out)
{
    out.resize(chunkBytes);
    std::size_t done = 0;
    for (;;) {
        const int code = mpg123_read(handle_.get(), out.data(), out.size(), &done);
        // Cut to the bytes written, whatever the code: samples can arrive together with a format
        // change or the end.
        out.resize(done);
        switch (code) {
        case MPG123_OK:
            if (!out.empty())
                return true;
            break;
        case MPG123_NEW_FORMAT: // the fixed format holds; nothing to change
            if (!out.empty())
                return true;
            break;
        case MPG123_DONE:
            // Any last samples stay in out, so true with ended_ set may still mean a chunk to
            // deliver.
            ended_ = true;
            return true;
        default:
            error_ = libraryError("mpg123_read", handle_.get(), code);
            return false;
        }
        out.resize(chunkBytes);
    }
}

AudioStatus Mpg123Decoder::seek(std::int64_t frame)
{
    pending_.clear();
    // Lets next() decode again after a seek back from the end.
    ended_ = false;
    const off_t done = mpg123_seek(handle_.get(), static_cast<off_t>(frame), SEEK_SET);
    if (done < 0)
        return libraryError("mpg123_seek", handle_.get(), static_cast<int>(done));
    return {};
}

Decoder::Step Mpg123Decoder::fail(AudioError error)
{
    error_ = std::move(error);
    return Step::Failed;
}

Decoder::Step Mpg123Decoder::next(std::vector<std::uint8_t>& out)
{
    out.clear();
    if (!outputSet_)
        return fail({QStringLiteral("next"), QStringLiteral("no output format")});
    if (!pending_.empty()) {
        // out was just cleared, so the swap hands over the probed chunk without copying it.
        out.swap(pending_);
        pending_.clear();
        return Step::Pcm;
    }
    while (!ended_) {
        // read() has already set error_, so fail() is not needed.
        if (!read(out))
            return Step::Failed;
        // The chunk that sets ended_ is still delivered; End follows on the next call.
        if (!out.empty())
            return Step::Pcm;
    }
    return Step::End;
}
