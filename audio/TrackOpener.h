#pragma once

#include "audio/RangeDecoder.h"
#include "audio/pcm/Decoder.h"
#include "audio/pcm/ReplayGain.h"
#include "core/Mailbox.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Opens track files on a thread of its own, so that a slow disk never holds up the interface
// thread. Only the latest request counts: one made while another is still waiting replaces it,
// and the result of an earlier one is dropped (the mailbox's renew), as after cancel().
//
// open(), cancel() and the results: interface thread. A result arrives as a queued call on the
// thread that made the opener, never after the opener is destroyed; a failed open gives its
// error. A part of a file opens at its first sample (audio/RangeDecoder.h).
class TrackOpener {
public:
    using Result = AudioResult<OpenedSource>;
    using Opened = std::function<void(Result opened)>;

    // Tracks open with the gain the mode asks for (audio/GainDecoder.h).
    TrackOpener(Opened opened, GainMode mode);
    // Waits for an open under way to finish.
    ~TrackOpener();
    TrackOpener(const TrackOpener&) = delete;
    TrackOpener& operator=(const TrackOpener&) = delete;

    void open(const TrackSource& source);
    // The result of the latest open() is not wanted any more.
    void cancel();

private:
    void run();

    const Opened opened_;
    const GainMode mode_;
    Mailbox mailbox_; // results, to the interface thread
    std::mutex mutex_;
    std::condition_variable wanted_;
    TrackSource source_;
    unsigned request_ = 0;
    bool pending_ = false;
    bool stop_ = false;
    std::thread thread_;
};
