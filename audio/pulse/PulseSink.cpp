#include "audio/pulse/PulseSink.h"

extern "C" {
}

#include <algorithm>
#include <bit>
#include <pulse/rtclock.h>
#include <vector>

namespace {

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
    if (format.channelMask == speaker::FrontCenter && format.channels == 1) {
        pa_channel_map_init_mono(&map);
        return map;
    }
    if (format.channelMask != 0 && std::popcount(format.channelMask) == format.channels) {
        map.channels = static_cast<std::uint8_t>(format.channels);
        int aux = 0, i = 0;
        for (std::uint64_t mask = format.channelMask; mask != 0; mask &= mask - 1) {
            pa_channel_position_t p = position(mask & ~(mask - 1));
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

PulseSink::PulseSink(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection))
{
}

PulseSink::~PulseSink()
{
    if (chain_)
        chain_->setWake(nullptr);
    pulse::MainloopLock lock(connection_->mainloop());
    if (listener_ != 0)
        connection_->removeListener(listener_);
    if (timer_)
        pa_threaded_mainloop_get_api(connection_->mainloop())->time_free(timer_);
    if (drain_)
        pa_operation_cancel(drain_.get());
    drain_.reset();
    stream_.reset();
}

PcmFormat PulseSink::accept(const PcmFormat& wanted) const
{
    if (wanted.channels > 0 && wanted.channels <= static_cast<int>(PA_CHANNELS_MAX)) {
        const pa_sample_spec spec = sampleSpec(wanted);
        if (pa_sample_spec_valid(&spec))
            return wanted;
    }
    // The server takes no such stream: stereo at a rate every server plays.
    return {SampleType::F32, 48000, 2, speaker::Stereo};
}

void PulseSink::start(std::shared_ptr<PcmChain> chain, const PcmFormat& format, Finished finished)
{
    chain_ = std::move(chain);
    format_ = format;
    finished_ = std::move(finished);
    chain_->setWake([this] { wake(); });
    pulse::MainloopLock lock(connection_->mainloop());
    switch (connection_->state()) {
    case PulseConnection::State::Ready:
        connectStream();
        break;
    case PulseConnection::State::Connecting:
        listener_ = connection_->addListener([this](PulseConnection::State state) {
            if (state == PulseConnection::State::Ready)
                connectStream();
            else if (state == PulseConnection::State::Failed)
                lose();
        });
        break;
    case PulseConnection::State::Failed:
        lose();
        break;
    }
}

void PulseSink::setPlaying(bool playing)
{
    pulse::MainloopLock lock(connection_->mainloop());
    playing_ = playing;
    if (stream_ && pa_stream_get_state(stream_.get()) == PA_STREAM_READY && corked_ == playing) {
        corked_ = !playing;
        pulse::forget(pa_stream_cork(stream_.get(), corked_ ? 1 : 0, nullptr, nullptr));
    }
    // The play position stands still while corked and moves on after.
    checkEnds();
}

void PulseSink::dropAfter(unsigned segment)
{
    pulse::MainloopLock lock(connection_->mainloop());
    chain_->dropAfter(segment);
    ends_.erase(std::remove_if(ends_.begin(), ends_.end(),
                               [&](const End& end) { return end.segment > segment; }),
                ends_.end());
    if (done_ || !stream_ || pa_stream_get_state(stream_.get()) != PA_STREAM_READY)
        return;
    std::int64_t boundary = -1;
    for (const auto* list : {&ends_, &reported_}) {
        for (const End& end : *list) {
            if (end.segment == segment)
                boundary = end.index;
        }
    }
    if (boundary < 0 || written_ <= boundary)
        return; // nothing of the dropped segments was written yet
    const std::uint8_t zero = format_.type == SampleType::U8 ? 0x80 : 0;
    std::vector<std::uint8_t> silence(static_cast<std::size_t>(written_ - boundary), zero);
    pa_stream_write(stream_.get(), silence.data(), silence.size(), nullptr, boundary,
                    PA_SEEK_ABSOLUTE);
    written_ = boundary;
    rewrite_ = true;
    pump();
}

void PulseSink::connectStream()
{
    if (stream_ || done_)
        return;
    const pa_sample_spec spec = sampleSpec(format_);
    const pa_channel_map map = channelMap(format_);
    const pulse::Proplist props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_MEDIA_ROLE, "music");
    stream_.reset(
        pa_stream_new_with_proplist(connection_->context(), "Music", &spec, &map, props.get()));
    if (!stream_) {
        lose();
        return;
    }
    pa_stream_set_state_callback(stream_.get(), &PulseSink::streamChanged, this);
    pa_stream_set_write_callback(stream_.get(), &PulseSink::writable, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(targetLatency, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    corked_ = !playing_;
    auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    if (corked_)
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream_.get(), nullptr, &attr, flags, nullptr, nullptr) < 0)
        lose();
}

void PulseSink::streamChanged(pa_stream* stream, void* data)
{
    auto* self = static_cast<PulseSink*>(data);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // A play or pause that came while the stream was being set up.
        if (self->corked_ == self->playing_) {
            self->corked_ = !self->playing_;
            pulse::forget(pa_stream_cork(stream, self->corked_ ? 1 : 0, nullptr, nullptr));
        }
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        self->lose();
        break;
    default:
        break;
    }
}

void PulseSink::writable(pa_stream*, std::size_t bytes, void* data)
{
    static_cast<PulseSink*>(data)->fill(bytes);
}

void PulseSink::fill(std::size_t bytes)
{
    if (!stream_ || draining_ || done_)
        return;
    const std::size_t frame = static_cast<std::size_t>(format_.bytesPerFrame());
    while (bytes >= frame) {
        void* buffer = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream_.get(), &buffer, &size) < 0 || !buffer) {
            lose();
            return;
        }
        size = std::min(size, bytes);
        size -= size % frame;
        const PcmChain::Read read = size > 0 ? chain_->read(buffer, size) : PcmChain::Read{};
        if (read.bytes > 0) {
            pa_stream_write(stream_.get(), buffer, read.bytes, nullptr, rewrite_ ? written_ : 0,
                            rewrite_ ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE);
            rewrite_ = false;
            written_ += static_cast<std::int64_t>(read.bytes);
            noteWrite();
            bytes -= read.bytes;
        } else {
            pa_stream_cancel_write(stream_.get());
        }
        if (read.segmentEnded) {
            ends_.push_back({*read.segmentEnded, written_});
            // Below the start-up threshold the server would wait for more before playing.
            pulse::forget(pa_stream_trigger(stream_.get(), nullptr, nullptr));
            checkEnds();
        }
        if (read.end) {
            draining_ = true;
            drain_.reset(pa_stream_drain(stream_.get(), &PulseSink::drained, this));
            if (!drain_)
                lose();
            return;
        }
        if (!read.segmentEnded && (size == 0 || read.bytes < size))
            return; // the chain wakes us when more arrives
    }
}

void PulseSink::pump()
{
    if (!stream_ || pa_stream_get_state(stream_.get()) != PA_STREAM_READY)
        return;
    const std::size_t bytes = pa_stream_writable_size(stream_.get());
    if (bytes != static_cast<std::size_t>(-1) && bytes > 0)
        fill(bytes);
}

void PulseSink::wake()
{
    pulse::MainloopLock lock(connection_->mainloop());
    pump();
}

void PulseSink::drained(pa_stream*, int success, void* data)
{
    auto* self = static_cast<PulseSink*>(data);
    self->drain_.reset();
    if (success == 0) {
        self->lose();
        return;
    }
    while (!self->done_ && !self->ends_.empty())
        self->endSegment(self->ends_.front().segment);
    self->done_ = true;
}

void PulseSink::endSegment(unsigned segment)
{
    reported_.push_back(ends_.front());
    ends_.pop_front();
    if (reported_.size() > 4)
        reported_.pop_front();
    if (finished_)
        finished_(segment, true);
}

// Reports the ends the play position has passed and sets the timer for the next one.
void PulseSink::checkEnds()
{
    if (done_ || ends_.empty() || !stream_ || pa_stream_get_state(stream_.get()) != PA_STREAM_READY)
        return;
    const pa_sample_spec spec = sampleSpec(format_);
    pa_usec_t now = 0;
    pa_usec_t wait = 10 * PA_USEC_PER_MSEC; // until the first timing update
    if (pa_stream_get_time(stream_.get(), &now) == 0) {
        while (!ends_.empty() &&
               now >= pa_bytes_to_usec(static_cast<std::uint64_t>(ends_.front().index), &spec))
            endSegment(ends_.front().segment);
        if (ends_.empty())
            return;
        const pa_usec_t due =
            pa_bytes_to_usec(static_cast<std::uint64_t>(ends_.front().index), &spec);
        // Timing updates correct the estimate: look again at least every 100 ms.
        wait = std::clamp<pa_usec_t>(due - now, PA_USEC_PER_MSEC, 100 * PA_USEC_PER_MSEC);
    }
    const pa_usec_t at = pa_rtclock_now() + wait;
    if (timer_)
        pa_context_rttime_restart(connection_->context(), timer_, at);
    else
        timer_ = pa_context_rttime_new(connection_->context(), at, &PulseSink::timerFired, this);
}

void PulseSink::timerFired(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
{
    static_cast<PulseSink*>(data)->checkEnds();
}

void PulseSink::lose()
{
    if (done_)
        return;
    done_ = true;
    if (finished_)
        finished_(AllSegments, false);
}
