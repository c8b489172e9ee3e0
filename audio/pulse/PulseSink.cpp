/*
 * Plays a chain's samples on the sound server, one stream at a time, and reports each segment once
 * its end has been heard. The server's requests (writable) and the chain's (wake) both end in
 * fill(), which sends samples and enters them in ledger_. checkEnds() compares the play position
 * with the ends recorded there. When a stream is lost, fail() keeps the position and
 * connectStream() later makes another that resumes from it. start() must come before setPlaying()
 * and dropAfter(), and the main loop's lock guards the state these steps share.
 */
#include "audio/pulse/PulseSink.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <pulse/rtclock.h>
#include <vector>

namespace {

// The buffer asked of the server: 76800 bytes for 48 kHz stereo float.
constexpr pa_usec_t targetLatency = 200 * PA_USEC_PER_MSEC;

pa_sample_format_t sampleFormat(SampleType type)
{
    switch (type) {
    case SampleType::U8:
        return PA_SAMPLE_U8;
    case SampleType::S16:
        return PA_SAMPLE_S16LE;
    case SampleType::S32:
        return PA_SAMPLE_S32LE;
    case SampleType::F32:
        return PA_SAMPLE_FLOAT32LE;
    }
    return PA_SAMPLE_FLOAT32LE;
}

// Takes exactly one speaker bit; a bit without a counterpart gives INVALID, which channelMap()
// turns into an auxiliary channel.
pa_channel_position_t position(std::uint64_t bit)
{
    switch (bit) {
    case speaker::FrontLeft:
        return PA_CHANNEL_POSITION_FRONT_LEFT;
    case speaker::FrontRight:
        return PA_CHANNEL_POSITION_FRONT_RIGHT;
    case speaker::FrontCenter:
        return PA_CHANNEL_POSITION_FRONT_CENTER;
    case speaker::LowFrequency:
        return PA_CHANNEL_POSITION_LFE;
    case speaker::BackLeft:
        return PA_CHANNEL_POSITION_REAR_LEFT;
    case speaker::BackRight:
        return PA_CHANNEL_POSITION_REAR_RIGHT;
    case speaker::FrontLeftOfCenter:
        return PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER;
    case speaker::FrontRightOfCenter:
        return PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER;
    case speaker::BackCenter:
        return PA_CHANNEL_POSITION_REAR_CENTER;
    case speaker::SideLeft:
        return PA_CHANNEL_POSITION_SIDE_LEFT;
    case speaker::SideRight:
        return PA_CHANNEL_POSITION_SIDE_RIGHT;
    case speaker::TopCenter:
        return PA_CHANNEL_POSITION_TOP_CENTER;
    case speaker::TopFrontLeft:
        return PA_CHANNEL_POSITION_TOP_FRONT_LEFT;
    case speaker::TopFrontCenter:
        return PA_CHANNEL_POSITION_TOP_FRONT_CENTER;
    case speaker::TopFrontRight:
        return PA_CHANNEL_POSITION_TOP_FRONT_RIGHT;
    case speaker::TopBackLeft:
        return PA_CHANNEL_POSITION_TOP_REAR_LEFT;
    case speaker::TopBackCenter:
        return PA_CHANNEL_POSITION_TOP_REAR_CENTER;
    case speaker::TopBackRight:
        return PA_CHANNEL_POSITION_TOP_REAR_RIGHT;
    default:
        return PA_CHANNEL_POSITION_INVALID;
    }
}

pa_channel_map channelMap(const PcmFormat& format)
{
    pa_channel_map map;
    // Without this case the mask would place the channel at front centre instead of marking it as
    // mono.
    if (format.channelMask == speaker::FrontCenter && format.channels == 1) {
        pa_channel_map_init_mono(&map);
        return map;
    }
    // The mask is used only if it names as many speakers as there are channels; otherwise the
    // library's default layout for that count applies.
    if (format.channelMask != 0 && std::popcount(format.channelMask) == format.channels) {
        map.channels = static_cast<std::uint8_t>(format.channels);
        int aux = 0, i = 0;
        // Takes the set bits from the lowest up, one per channel: 0xB gives 0x1, 0x2 and then 0x8.
        // The first expression below isolates the lowest bit, the loop's step clears it.
        for (std::uint64_t mask = format.channelMask; mask != 0; mask &= mask - 1) {
            pa_channel_position_t p = position(mask & ~(mask - 1));
            // Each unknown speaker gets an auxiliary number of its own, so the channels after it
            // keep their places.
            if (p == PA_CHANNEL_POSITION_INVALID)
                p = static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + aux++);
            map.map[i++] = p;
        }
        if (pa_channel_map_valid(&map))
            return map;
    }
    pa_channel_map_init_extend(&map, static_cast<unsigned>(format.channels), PA_CHANNEL_MAP_WAVEEX);
    return map;
}

pa_sample_spec sampleSpec(const PcmFormat& format)
{
    return {sampleFormat(format.type), static_cast<std::uint32_t>(format.rate),
            static_cast<std::uint8_t>(format.channels)};
}

} // namespace

PulseSink::PulseSink(std::shared_ptr<PulseConnection> connection, std::chrono::milliseconds grace,
                     std::shared_ptr<PulseVolume> volume)
    : connection_(std::move(connection)), grace_(grace), volume_(std::move(volume))
{
}

PulseSink::~PulseSink()
{
    // Before the lock is taken, because wake() takes that lock itself.
    if (chain_)
        chain_->setWake(nullptr);
    pulse::MainloopLock lock(connection_->mainloop());
    // Zero if start() did not run; the connection's ids begin at 1.
    if (listener_ != 0)
        connection_->removeListener(lock, listener_);
    if (volumeWatch_ != 0)
        volume_->unwatch(lock, volumeWatch_);
    // Timers, drain and streams all call back into this object, so they go while the lock keeps
    // the loop's thread out.
    tick_.reset();
    retry_.reset();
    graceTimer_.reset();
    if (drain_)
        pa_operation_cancel(drain_.get());
    drain_.reset();
    stream_.reset();
    retired_.reset();
}

PcmFormat PulseSink::accept(const PcmFormat& wanted) const
{
    // Tested before sampleSpec() cuts the count to eight bits, where 258 channels would pass as 2.
    if (wanted.channels > 0 && wanted.channels <= static_cast<int>(PA_CHANNELS_MAX)) {
        const pa_sample_spec spec = sampleSpec(wanted);
        if (pa_sample_spec_valid(&spec))
            return wanted;
    }
    // The server takes no such stream: stereo at a rate every server plays.
    return {SampleType::F32, 48000, 2, speaker::Stereo};
}

void PulseSink::start(std::shared_ptr<PcmChain> chain, const PcmFormat& format, Finished finished,
                      Interrupted interrupted)
{
    chain_ = std::move(chain);
    format_ = format;
    spec_ = sampleSpec(format_);
    finished_ = std::move(finished);
    interrupted_ = std::move(interrupted);
    chain_->setWake([this] { wake(); });
    // The main loop's thread may call in from here on, so what its callbacks read has been set
    // above.
    pulse::MainloopLock lock(connection_->mainloop());
    tick_ = std::make_unique<pulse::Timer>(connection_->api(), [this] { checkEnds(held()); });
    retry_ = std::make_unique<pulse::Timer>(connection_->api(), [this] { connectStream(held()); });
    graceTimer_ = std::make_unique<pulse::Timer>(connection_->api(), [this] { giveUp(held()); });
    // For the sink's whole life: the server may go and come back any number of times.
    listener_ = connection_->addListener(lock, [this](PulseConnection::State state) {
        // Connecting needs no action, as it leads to one of these two states.
        if (state == PulseConnection::State::Ready)
            connectStream(held());
        else if (state == PulseConnection::State::Failed)
            fail(held());
    });
    if (volume_)
        volumeWatch_ = volume_->watch(lock, [this] { applyVolume(held()); });
    // Returns without a stream if the connection is not Ready; the listener then makes it.
    connectStream(lock);
}

void PulseSink::setPlaying(bool playing)
{
    pulse::MainloopLock lock(connection_->mainloop());
    playing_ = playing;
    // playing_ is what the user wants and corked_ what the stream was last told, so equal values
    // mean they disagree. Without a ready stream only the wish is stored, and streamReady() acts
    // on it.
    if (streamIsReady(lock) && corked_ == playing) {
        if (!playing)
            samplePosition(lock); // where it stops, from the stream's timing while that runs
        corked_ = !playing;
        forget(lock, pa_stream_cork(stream_.get(), corked_ ? 1 : 0, nullptr, nullptr),
               "pa_stream_cork");
        // The play position stands still from here while corked, and moves on after.
        samplePosition(lock);
    }
    updateGrace(lock);
    // Arms the tick again, which stops while corked with no end ahead.
    checkEnds(lock);
}

void PulseSink::dropAfter(unsigned segment)
{
    pulse::MainloopLock lock(connection_->mainloop());
    // The lock is held throughout, so fill() cannot send dropped samples between this and the
    // rewrite below.
    chain_->dropAfter(segment);
    if (done_)
        return; // every end has been reported
    const std::optional<SinkLedger::Rewrite> rewrite = ledger_.dropAfter(segment);
    if (!rewrite || !streamIsReady(lock))
        return;
    // Unsigned 8-bit samples rest at the middle of their range, the other types at zero.
    const std::uint8_t zero = format_.type == SampleType::U8 ? 0x80 : 0;
    std::vector<std::uint8_t> silence(rewrite->silence, zero);
    // Writes over samples the server holds but has not played, so they are not heard even if the
    // chain has nothing to put in their place.
    if (pa_stream_write(stream_.get(), silence.data(), silence.size(), nullptr, rewrite->offset,
                        PA_SEEK_ABSOLUTE) < 0) {
        streamFailed(lock, pulse::error(connection_->context(lock), "pa_stream_write"));
        return;
    }
    // The write moved the stream's write position past the silence; the ledger must know this
    // before pump() asks it where to write.
    ledger_.rewound();
    pump(lock);
}

std::int64_t PulseSink::playedFrames(unsigned segment) const
{
    pulse::MainloopLock lock(connection_->mainloop());
    // After the drain everything written has been played, and the stream's timing is no longer
    // needed.
    const std::int64_t played = done_ ? ledger_.written() : playedNow(lock);
    return ledger_.playedFrames(segment, played, format_.bytesPerFrame());
}

void PulseSink::connectStream([[maybe_unused]] const pulse::Locked& lock)
{
    // None of the callers is a callback of the retired stream, so it can be freed here.
    retired_.reset();
    // These checks let start(), the connection's listener and the retry timer all call this
    // without making a second stream.
    if (stream_ || done_ || connection_->state() != PulseConnection::State::Ready)
        return;
    retry_->cancel();
    const pa_channel_map map = channelMap(format_);
    const pulse::Proplist props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_MEDIA_ROLE, "music");
    stream_.reset(pa_stream_new_with_proplist(connection_->context(lock), "Music", &spec_, &map,
                                              props.get()));
    if (!stream_) {
        log_.failed(pulse::error(connection_->context(lock), "pa_stream_new_with_proplist"));
        retryStream(lock);
        return;
    }
    pa_stream_set_state_callback(stream_.get(), &PulseSink::streamChanged, this);
    pa_stream_set_write_callback(stream_.get(), &PulseSink::writable, this);
    pa_buffer_attr attr;
    // The value -1 leaves a setting to the server; only the target length is our own. The default
    // prebuf is why fill() has to trigger playback for short segments.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(targetLatency, &spec_));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    corked_ = !playing_;
    // playedNow() relies on these timing flags: the library refreshes the timing by itself and
    // interpolates between updates.
    auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    if (corked_)
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
    // The client's own choice (PULSE_SINK) first; after its device went, the server's default.
    const char* device = followDefault_ ? "@DEFAULT_SINK@" : nullptr;
    // The player's own volume from the stream's first sample: a new stream after a seek or a
    // reconnection keeps it.
    pa_cvolume volume;
    // Filled in only with a volume_; without one a null pointer goes to the server below, and it
    // picks the level.
    if (volume_)
        volume = volume_->forChannels(lock, format_.channels);
    if (pa_stream_connect_playback(stream_.get(), device, &attr, flags, volume_ ? &volume : nullptr,
                                   nullptr) < 0) {
        // Nothing has played on this stream, so there is no position to save and fail() is not
        // needed.
        log_.failed(pulse::error(connection_->context(lock), "pa_stream_connect_playback"));
        stream_.reset();
        retryStream(lock);
    }
}

void PulseSink::applyVolume([[maybe_unused]] const pulse::Locked& lock)
{
    if (!streamIsReady(lock))
        return; // a stream still connecting takes it once it is ready
    // Set through the stream's index at the server, which exists only once the stream is ready.
    // Callers make sure that volume_ is there.
    const pa_cvolume volume = volume_->forChannels(lock, format_.channels);
    forget(lock,
           pa_context_set_sink_input_volume(connection_->context(lock),
                                            pa_stream_get_index(stream_.get()), &volume, nullptr,
                                            nullptr),
           "pa_context_set_sink_input_volume");
}

pulse::Locked PulseSink::held() const
{
    return pulse::Locked::held(connection_->mainloop());
}

void PulseSink::streamChanged(pa_stream* stream, void* data)
{
    auto* self = static_cast<PulseSink*>(data);
    const pulse::Locked lock = self->held();
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        self->streamReady(lock);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // The stream alone (its device went, or the server ended it); a connection that went
        // says so itself.
        if (pa_context_get_state(pa_stream_get_context(stream)) == PA_CONTEXT_READY)
            self->streamFailed(lock,
                               pulse::error(pa_stream_get_context(stream), "playback stream"));
        else
            self->fail(lock);
        break;
    default:
        break;
    }
}

void PulseSink::streamReady([[maybe_unused]] const pulse::Locked& lock)
{
    // The next failure starts again from the shortest delay.
    streamFailures_ = 0;
    log_.succeeded();
    // A play or pause that came while the stream was being set up.
    if (corked_ == playing_) {
        corked_ = !playing_;
        forget(lock, pa_stream_cork(stream_.get(), corked_ ? 1 : 0, nullptr, nullptr),
               "pa_stream_cork");
    }
    if (volume_)
        applyVolume(lock); // it may have changed while the stream was set up
    // The new stream's time zero is the ledger's base, so playback counts from there. Until the
    // first timing update the clock started here stands in for the stream's own.
    played_ = ledger_.base();
    playedAt_ = pa_rtclock_now();
    running_ = !corked_;
    updateGrace(lock);
    checkEnds(lock);
}

void PulseSink::streamFailed([[maybe_unused]] const pulse::Locked& lock, const AudioError& why)
{
    // For failures of the stream itself; when the connection goes, fail() is called directly,
    // since PulseConnection logs that.
    log_.failed(why);
    fail(lock);
}

void PulseSink::forget([[maybe_unused]] const pulse::Locked& lock, pa_operation* operation,
                       const char* call)
{
    // No operation means that the request was not sent. It is logged and playback goes on; the
    // server's answer to a request that was sent is not followed.
    if (!operation)
        log_.failed(pulse::error(connection_->context(lock), call));
    pulse::forget(operation);
}

// The stream, or the whole connection, went: keep the place, and wait for a new stream.
void PulseSink::fail([[maybe_unused]] const pulse::Locked& lock)
{
    // A lost connection can arrive twice, from the stream's callback and from the connection's
    // listener. The second call finds stream_ empty and stops here.
    if (!stream_ || done_)
        return;
    // Read while stream_ is still in place, because its timing may give the position.
    const std::int64_t resume = playedNow(lock);
    // The ends the listener heard before it went.
    while (ledger_.nextEnd() && ledger_.nextEnd()->index <= resume)
        endSegment(lock);
    // Otherwise the old stream's drain could still call drained() and be taken for the end of
    // playback.
    if (drain_)
        pa_operation_cancel(drain_.get());
    drain_.reset();
    draining_ = false;
    // Freed later: this may run inside one of the stream's own callbacks.
    pa_stream_set_state_callback(stream_.get(), nullptr, nullptr);
    pa_stream_set_write_callback(stream_.get(), nullptr, nullptr);
    retired_ = std::move(stream_);
    tick_->cancel();
    // What was sent past this point but not heard has to go out again, and fill() gets it from the
    // ledger.
    ledger_.restartAt(resume);
    played_ = resume;
    running_ = false;
    // stream_ is empty by now, so a sink that should be playing starts its grace period here.
    updateGrace(lock);
    // Only the stream went (its device was unplugged): another on the default sink. When the
    // connection went, its listener makes the stream once it is ready again.
    followDefault_ = connection_->state() == PulseConnection::State::Ready;
    if (followDefault_)
        retryStream(lock);
}

void PulseSink::retryStream([[maybe_unused]] const pulse::Locked& lock)
{
    // Waits 50 ms after the first failure, then doubles up to a second; streamReady() clears the
    // count.
    retry_->start(pulse::retryDelay(++streamFailures_));
}

// The grace period runs while the sink should play and has no stream that plays.
void PulseSink::updateGrace([[maybe_unused]] const pulse::Locked& lock)
{
    const bool waiting = playing_ && !done_ && !streamIsReady(lock);
    // A timer already running is left alone, so several failed streams in a row share one grace
    // period instead of each extending it.
    if (!waiting)
        graceTimer_->cancel();
    else if (!graceTimer_->pending())
        graceTimer_->start(static_cast<pa_usec_t>(grace_.count()) * PA_USEC_PER_MSEC);
}

void PulseSink::giveUp([[maybe_unused]] const pulse::Locked& lock)
{
    if (!playing_ || done_ || streamIsReady(lock))
        return;
    // Paused where the listener stopped hearing; a stream made later starts corked.
    playing_ = false;
    // Runs on the main loop's thread under its lock, so the callback must not call methods that
    // take the lock, such as setPlaying().
    if (interrupted_)
        interrupted_();
}

void PulseSink::writable(pa_stream*, std::size_t bytes, void* data)
{
    auto* self = static_cast<PulseSink*>(data);
    self->fill(self->held(), bytes);
}

void PulseSink::fill([[maybe_unused]] const pulse::Locked& lock, std::size_t bytes)
{
    // After a drain has been asked for nothing more may be written, or the end would move.
    if (!stream_ || draining_ || done_)
        return;
    const std::size_t frame = static_cast<std::size_t>(format_.bytesPerFrame());
    // `bytes` is the room left to fill; less than a whole frame of it waits for the next request.
    while (bytes >= frame) {
        void* buffer = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream_.get(), &buffer, &size) < 0 || !buffer) {
            streamFailed(lock, pulse::error(connection_->context(lock), "pa_stream_begin_write"));
            return;
        }
        // The library may lend more or less room than asked for. Cutting to whole frames keeps the
        // channels aligned: with 12-byte frames, 1000 bytes become 996.
        size = std::min(size, bytes);
        size -= size % frame;
        // What the stream before did not play comes first.
        if (const std::size_t replay =
                size > 0 ? ledger_.copyUnsent(static_cast<std::uint8_t*>(buffer), size) : 0;
            replay > 0) {
            // A failed send has already retired the stream, so there is nothing left to write to.
            if (!send(lock, buffer, replay))
                return;
            bytes -= replay;
            // The replay is complete and an end lies ahead: what is left may be too short to start
            // playback by itself.
            if (ledger_.sent() == ledger_.written() && ledger_.nextEnd())
                forget(lock, pa_stream_trigger(stream_.get(), nullptr, nullptr),
                       "pa_stream_trigger");
            continue;
        }
        // With no room for a whole frame the chain is not asked, and the empty result leads to the
        // cancel and the return below.
        const PcmChain::Read read = size > 0 ? chain_->read(buffer, size) : PcmChain::Read{};
        if (read.bytes > 0) {
            // Entered before sending: the buffer is the library's again once written, and if the
            // send fails the next stream needs these bytes.
            ledger_.wrote(static_cast<const std::uint8_t*>(buffer), read.bytes);
            if (!send(lock, buffer, read.bytes))
                return;
            bytes -= read.bytes;
        } else {
            // A buffer that was lent must be either written or handed back.
            pa_stream_cancel_write(stream_.get());
        }
        if (read.segmentEnded) {
            // Comes after the segment's last bytes were entered. The loop then reads on, so the
            // next segment follows in the same stream without a gap.
            ledger_.segmentEnded(*read.segmentEnded);
            // Below the start-up threshold the server would wait for more before playing.
            forget(lock, pa_stream_trigger(stream_.get(), nullptr, nullptr), "pa_stream_trigger");
            // Lets the tick be set for the new end, which may be nearer than the time it waits for
            // now.
            checkEnds(lock);
        }
        if (read.end) {
            // Set before the drain is requested, so that no write follows it; fail() clears it for
            // the next stream.
            draining_ = true;
            drain_.reset(pa_stream_drain(stream_.get(), &PulseSink::drained, this));
            if (!drain_)
                streamFailed(lock, pulse::error(connection_->context(lock), "pa_stream_drain"));
            return;
        }
        // A short read at a segment's end only means that segment ran out, so the loop asks again
        // for the next one.
        if (!read.segmentEnded && (size == 0 || read.bytes < size))
            return; // the chain wakes us when more arrives
    }
}

bool PulseSink::send([[maybe_unused]] const pulse::Locked& lock, const void* data, std::size_t size)
{
    // The offset counts either from the start of the stream or from the end of the last write, as
    // the ledger decides.
    const SinkLedger::Place place = ledger_.nextPlace();
    if (pa_stream_write(stream_.get(), data, size, nullptr, place.offset,
                        place.absolute ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE) < 0) {
        streamFailed(lock, pulse::error(connection_->context(lock), "pa_stream_write"));
        return false;
    }
    // Counted only once the server has taken the bytes, so a failed write is sent again.
    ledger_.sentBytes(size);
    noteWrite();
    return true;
}

void PulseSink::pump([[maybe_unused]] const pulse::Locked& lock)
{
    if (!streamIsReady(lock))
        return;
    const std::size_t size = pa_stream_writable_size(stream_.get());
    // The library returns -1 as an error, which as an unsigned size would be taken for endless
    // room.
    if (size != static_cast<std::size_t>(-1) && size > 0)
        fill(lock, size);
}

void PulseSink::wake()
{
    // The lock cannot be taken on the main loop's own thread, so the chain must not call this from
    // a read() that runs there.
    pulse::MainloopLock lock(connection_->mainloop());
    pump(lock);
}

void PulseSink::drained(pa_stream*, int success, void* data)
{
    auto* self = static_cast<PulseSink*>(data);
    const pulse::Locked lock = self->held();
    self->drain_.reset();
    if (success == 0) {
        self->streamFailed(lock, pulse::error(self->connection_->context(lock), "pa_stream_drain"));
        return;
    }
    // A successful drain means that all was heard, so the remaining ends are reported without
    // asking for the position.
    while (!self->done_ && self->ledger_.nextEnd())
        self->endSegment(lock);
    // From here no new stream is made and playedFrames() counts everything written.
    self->done_ = true;
    self->updateGrace(lock);
}

bool PulseSink::streamIsReady([[maybe_unused]] const pulse::Locked& lock) const
{
    return stream_ && pa_stream_get_state(stream_.get()) == PA_STREAM_READY;
}

std::int64_t PulseSink::bytes(pa_usec_t usec) const
{
    // Rounds down to whole frames: 10 ms of 48 kHz stereo float is 480 frames or 3840 bytes.
    return static_cast<std::int64_t>(pa_usec_to_bytes(usec, &spec_));
}

// The first byte not yet played: from the stream's timing while it plays and has some, else
// from the position last seen and the time since. A corked stream's timing does not leave out
// the server's latency (and one made corked may count what the server took in): it stands
// where it was last seen.
std::int64_t PulseSink::playedNow([[maybe_unused]] const pulse::Locked& lock) const
{
    // By the clock, a position of 38400 bytes seen 50 ms ago is now 57600 at 48 kHz stereo float,
    // which plays 384 bytes per millisecond.
    std::int64_t played = played_;
    pa_usec_t usec = 0;
    if (streamIsReady(lock) && !corked_ && pa_stream_get_time(stream_.get(), &usec) == 0)
        played = ledger_.base() + bytes(usec);
    else if (running_)
        played += bytes(pa_rtclock_now() - playedAt_);
    // The clock runs on even if the server has run dry, so the estimate goes through the ledger's
    // bound.
    return ledger_.bound(played);
}

void PulseSink::samplePosition([[maybe_unused]] const pulse::Locked& lock)
{
    // The order matters: playedNow() works from the old playedAt_ and running_, which the next
    // lines replace.
    played_ = playedNow(lock);
    playedAt_ = pa_rtclock_now();
    running_ = streamIsReady(lock) && !corked_;
    // Only bytes from here on could be needed by another stream.
    ledger_.keepFrom(played_);
}

void PulseSink::endSegment([[maybe_unused]] const pulse::Locked& lock)
{
    // The end leaves the ledger before the callback runs, so the loops that call this move on to
    // the next one.
    const unsigned segment = ledger_.passEnd();
    // Runs under the main loop's lock, on its thread or on that of a caller such as setPlaying(),
    // so it must not wait for another thread that needs the lock.
    if (finished_)
        finished_(segment);
}

// Follows the play position: reports the ends it has passed, lets go of what it has played,
// and looks again at the next end, or every 100 ms while playing.
void PulseSink::checkEnds([[maybe_unused]] const pulse::Locked& lock)
{
    if (done_ || !streamIsReady(lock))
        return;
    pa_usec_t now = 0;
    // Only tells whether the stream has timing yet; samplePosition() reads the position itself.
    const bool timed = pa_stream_get_time(stream_.get(), &now) == 0;
    samplePosition(lock);
    while (ledger_.nextEnd() && ledger_.nextEnd()->index <= played_)
        endSegment(lock);
    // Nothing moves while corked, so the tick may stop; setPlaying() starts it again.
    if (!ledger_.nextEnd() && corked_)
        return;
    pa_usec_t wait = 10 * PA_USEC_PER_MSEC; // until the first timing update
    if (timed) {
        wait = 100 * PA_USEC_PER_MSEC;
        if (const SinkLedger::End* next = ledger_.nextEnd()) {
            // Positive, since the loop above passed each end up to played_. An end 11520 bytes
            // ahead at 48 kHz stereo float is due in 30 ms; one 2 s away is looked at again after
            // 100 ms. The lower limit of 1 ms keeps a very near end from firing the timer without
            // pause.
            const pa_usec_t due =
                pa_bytes_to_usec(static_cast<std::uint64_t>(next->index - played_), &spec_);
            wait = std::clamp<pa_usec_t>(due, PA_USEC_PER_MSEC, wait);
        }
    }
    // The timer fires once, so each check has to set the next.
    tick_->start(wait);
}
