#pragma once

#include "audio/DecodeThread.h"
#include "audio/RangeDecoder.h"
#include "audio/pcm/AudioSink.h"
#include "audio/pcm/Decoder.h"
#include "core/Mailbox.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// One output playing tracks back to back with nothing between them: the first track's player
// makes it, the track that follows is appended behind the last one while it plays (decoding at
// once into a queue of its own), and that track's player takes the stream over at the join.
// Each track is a segment of the output's chain, numbered from 0. A track that is a part of a file
// hands the file's decoder on to the part that follows it (audio/RangeDecoder.h), so the next part
// of the same file is appended without opening anything.
//
// Interface thread only. The output's reports are queued to the interface thread. Destroying
// the stream silences it at once.
class OutputStream {
public:
    using Played = std::function<void()>;
    using Interrupted = std::function<void()>;

    // Starts the sink, paused, on the first track; the decoder's output format is `format`. With
    // `prepare`, the decoding thread runs it first (it may open the decoder: `first` may then be
    // null, and `length` is the track's). `handoff`: where the first track, a part of a file,
    // hands on its file.
    OutputStream(std::unique_ptr<AudioSink> sink, const PcmFormat& format, TrackSource source,
                 std::unique_ptr<Decoder> first, DecodeThread::Prepare prepare = {},
                 std::int64_t length = -1, std::shared_ptr<FileHandoff> handoff = nullptr);
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    const PcmFormat& format() const { return format_; }
    // Whether a track of this source format would play in this stream as it is.
    bool fits(const PcmFormat& source) const { return sink_->accept(source) == format_; }
    void setPlaying(bool playing) { sink_->setPlaying(playing); }
    AudioSink& sink() const { return *sink_; }

    // The one watcher: `played` runs once, when the segment's last sample has been played, also
    // when that happened before the call; `interrupted` each time the output paused itself
    // because it stayed away while the segment played (AudioSink::Interrupted). Null stops
    // watching.
    void watch(unsigned segment, Played played, Interrupted interrupted = {});
    // Why the segment did not play to its end: a decoding error.
    std::optional<AudioError> failure(unsigned segment) const;

    // Queues a track behind the last one; false when the output has already played its end.
    bool append(const TrackSource& source, OpenedSource opened);
    // Where the segment, the last one queued, hands on its file to `next`, when `next` is the
    // part of the same file that plays on from its end; null otherwise.
    std::shared_ptr<FileHandoff> continuation(unsigned segment, const TrackSource& next) const;
    // Whether the output holds at the end of the last track for one more.
    void expectNext(bool expected) { chain_->expectNext(expected); }
    // Drops the tracks queued after `segment`, at once.
    void dropAfter(unsigned segment);
    // The length of the segment's track, as its file declares it; -1 when unknown.
    std::int64_t lengthMicroseconds(unsigned segment) const;
    // The frames of the segment the listener has heard; -1 when the output cannot tell.
    std::int64_t playedFrames(unsigned segment) const { return sink_->playedFrames(segment); }
    // Where the segment hands on its file; null for a whole file.
    std::shared_ptr<FileHandoff> handoff(unsigned segment) const;
    // The segment queued right after `segment`, when it plays `source`.
    std::optional<unsigned> following(unsigned segment, const TrackSource& source) const;

private:
    struct Track {
        unsigned segment;
        TrackSource source;
        std::int64_t length; // microseconds, -1 unknown
        std::shared_ptr<PcmQueue> queue;
        std::shared_ptr<FileHandoff> handoff; // a part's, to the next part
        std::unique_ptr<DecodeThread> decoding;
    };
    void ended(unsigned segment);
    void interrupted();
    void notify(unsigned segment);

    const PcmFormat format_;
    Mailbox mailbox_;          // the output's reports, to the interface thread
    std::deque<Track> tracks_; // the segment being played and those queued after it
    std::shared_ptr<PcmChain> chain_;
    std::unique_ptr<AudioSink> sink_;
    unsigned watched_ = 0;
    Played watcher_;
    Interrupted interruptedWatcher_;
    long long playedThrough_ = -1; // the latest segment played to its end
};
