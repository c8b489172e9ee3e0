#pragma once

#include "audio/pcm/Decoder.h"
#include "playback/AudioPlayer.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// A file's decoder passed on at the end of one part of the file to the part that follows it,
// with what it decoded past that end, so that the next part plays on from the very next sample
// without opening or seeking anything. The part that hands over and the one that takes over
// run on decoding threads of their own; the taker waits for the hand-over.
//
// Any thread; the parts' decoders are its only users.
class FileHandoff {
public:
    // What every part of the file shares, known when the file was opened.
    struct File {
        PcmFormat source;
        std::int64_t lengthMicroseconds = -1;
        ReplayGain gain;
    };
    explicit FileHandoff(File file) : file_(std::move(file)) {}
    FileHandoff(const FileHandoff&) = delete;
    FileHandoff& operator=(const FileHandoff&) = delete;

    const File& file() const { return file_; }

    struct Baton {
        std::unique_ptr<Decoder> decoder; // its output format already set
        PcmFormat output;
        std::int64_t frame = 0;          // the frame of the file that carry starts with
        std::vector<std::uint8_t> carry; // decoded past the end of the part that handed over
    };
    // The giving part: once, at its end.
    void give(Baton baton);
    // The giving part failed or went without reaching its end: no baton comes.
    void abandon();
    // The taking part: waits for the baton; null once abandoned, taken already, or once the
    // taker's flag is raised by interrupt() (then `interrupted` says so). A taker that goes
    // without taking leaves the baton to the next one.
    struct Taken {
        std::unique_ptr<Baton> baton;
        bool interrupted = false;
    };
    Taken take(const bool& interrupted);
    // Any thread: raises the taker's flag, so that its take(), waiting or to come, gives up.
    void interrupt(bool& interrupted);
    // Whether a taker may still get the baton.
    bool open() const;

private:
    const File file_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<Baton> baton_;
    bool abandoned_ = false;
    bool taken_ = false;
};

// The part of a file between two of its frames (counted at its own rate from the first frame a
// fresh open yields), as a decoder of its own: frames before `first` are skipped, decoding stops
// right before `end`, and the track's frames and length count from `first`. It gives its file's
// decoder to the next part through `handoff` when it reaches its end, and gives up the
// hand-over when it fails, so that the next part never waits for a file that cannot come.
class RangeDecoder final : public Decoder {
public:
    // Opens the file afresh, for a part whose part before failed.
    using Reopen = std::function<AudioResult<std::unique_ptr<Decoder>>()>;
    // The part of an opened file; end < 0 is the end of the file. It hands over through `to`
    // when given (made for this file), else through a handoff of its own.
    RangeDecoder(std::unique_ptr<Decoder> file, std::int64_t first, std::int64_t end,
                 std::shared_ptr<FileHandoff> to = nullptr);
    // The part that plays on where the giver of `from` ends, with the file's decoder it hands
    // over; end < 0 is the end of the file. When the giver fails, the part opens the file with
    // `reopen`, or without one fails too.
    RangeDecoder(std::shared_ptr<FileHandoff> from, std::int64_t first, std::int64_t end,
                 Reopen reopen = {});
    ~RangeDecoder() override;

    // Where this part hands its decoder on.
    const std::shared_ptr<FileHandoff>& handoff() const { return to_; }

    PcmFormat sourceFormat() const override { return to_->file().source; }
    std::int64_t lengthMicroseconds() const override;
    ReplayGain replayGain() const override { return to_->file().gain; }
    AudioStatus setOutputFormat(const PcmFormat& format) override;
    Step next(std::vector<std::uint8_t>& out) override;
    AudioStatus seek(std::int64_t frame) override;
    void interrupt() override;
    const AudioError& error() const override { return error_; }

private:
    // Keeps `error` and gives up the hand-over.
    AudioStatus fail(AudioError error);
    // Takes the file over from the part before (or opens it when that one failed), or moves it
    // to the first frame.
    AudioStatus ready();
    AudioStatus takeOver();

    const std::shared_ptr<FileHandoff> from_; // null for a part opened on its own
    const Reopen reopen_;
    std::shared_ptr<FileHandoff> to_;
    std::unique_ptr<Decoder> file_;
    PcmFormat output_;
    const std::int64_t first_;
    const std::int64_t end_;
    std::int64_t frame_ = 0; // of the file: the first one of what file_->next() gives next
    std::vector<std::uint8_t> carry_;
    bool interrupted_ = false; // under from_'s lock
    bool placed_ = false;      // file_ is at frame_
    bool ended_ = false;
    AudioError error_;
};

// What plays for a track: its decoder, and for a part of a file where it hands the file on.
struct OpenedSource {
    std::unique_ptr<Decoder> decoder;
    std::shared_ptr<FileHandoff> handoff; // null for a whole file
};
// Opens what plays for `source` with the gain `mode` chooses from the source's own loudness, or
// else the file's tags. A part plays as float whatever its gain, so that all parts of a file
// share one output format and follow one another in one stream. A part hands over through
// `handoff` when given (for the same file), else through one of its own.
AudioResult<OpenedSource> openSource(const TrackSource& source, GainMode mode,
                                     std::shared_ptr<FileHandoff> handoff = nullptr);
// The part `next` that plays on from the part handing over through `from`: opens nothing.
OpenedSource continueSource(std::shared_ptr<FileHandoff> from, const TrackSource& next,
                            GainMode mode);
