#pragma once

#include "audio/pcm/Decoder.h"
#include "core/UniqueFd.h"

#include <mpg123.h>

// MPEG audio (MP3, and layers I and II) with libmpg123, which the sound server's client library
// already brings in: an MP3 album plays without loading FFmpeg. With gapless decoding on,
// libmpg123 trims the encoder delay and padding that the LAME/Xing header declares.
//
// The output format is fixed at the first frame's rate and channels, so that a stream whose
// later frames change them is converted rather than changing format mid-track.
class Mpg123Decoder final : public Decoder {
public:
    // Whether the file starts as MPEG audio does: an ID3v2 tag or a frame header. Reads without
    // moving the file's offset.
    static bool claims(int fd);
    // Takes the open file; fails for one libmpg123 finds no audio in.
    static AudioResult<std::unique_ptr<Decoder>> open(UniqueFd file);
    ~Mpg123Decoder() override;

    PcmFormat sourceFormat() const override { return source_; }
    std::int64_t lengthMicroseconds() const override { return length_; }
    // The source's format only: every output takes the float mono or stereo it gives.
    AudioStatus setOutputFormat(const PcmFormat& format) override;
    Step next(std::vector<std::uint8_t>& out) override;
    // libmpg123's own sample-exact seek, in the gapless samples it yields.
    AudioStatus seek(std::int64_t frame) override;
    ReplayGain replayGain() const override { return gain_; }
    const AudioError& error() const override { return error_; }

private:
    Mpg123Decoder() = default;
    // Float samples into `out`; false with error_ set on a failure.
    bool read(std::vector<std::uint8_t>& out);
    Step fail(AudioError error);

    struct HandleDeleter {
        void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
    };
    UniqueFd file_;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle_;
    PcmFormat source_;
    bool outputSet_ = false;
    bool ended_ = false;
    std::vector<std::uint8_t> pending_; // decoded while probing, not yet delivered
    std::int64_t length_ = -1;
    ReplayGain gain_;
    AudioError error_;
};
