/*
 * Keeps a context to the sound server on a threaded main loop and tells listeners when its state
 * changes. The library reports to contextChanged(), which passes a simplified state to changed();
 * that records it, arms the retry timer on a failure and calls the listeners. The retry timer, the
 * socket watch and retryNow() all lead back to connect(), which puts a new context in place. Once
 * the loop runs, its lock guards all of this except the two atomics that other threads read.
 */
#include "audio/pulse/PulseConnection.h"

#include "audio/pcm/AudioLog.h"
#include "core/InterfaceThread.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pulse {

AudioError error(pa_context* context, const char* call)
{
    const int code = context ? pa_context_errno(context) : PA_ERR_UNKNOWN;
    return {QString::fromUtf8(call), QString::fromUtf8(pa_strerror(code))};
}

void FailureLog::failed(const AudioError& error)
{
    const QString text = error.toString();
    // Only the last text is kept, so two failures that alternate are logged each time.
    if (text == last_)
        return;
    last_ = text;
    qCWarning(audioLog, "%s: %s", what_, qUtf8Printable(text));
}

Locked Locked::held(pa_threaded_mainloop* mainloop)
{
#if PLATTERLY_CHECKS_THREADS
    if (!pa_threaded_mainloop_in_thread(mainloop) && MainloopLock::heldHere == 0)
        qFatal("called without the sound server main loop's lock");
#else
    (void)mainloop;
#endif
    return {};
}

pa_usec_t retryDelay(int failures)
{
    const pa_usec_t first = 50 * PA_USEC_PER_MSEC;
    const pa_usec_t most = PA_USEC_PER_SEC;
    // One failure waits 50 ms, two 100 ms, five 800 ms; six would be 1600 ms and is cut to a
    // second. The clamp also keeps the shift in range for any count.
    return std::min(most, first << std::clamp(failures - 1, 0, 5));
}

} // namespace pulse

PulseConnection::PulseConnection()
{
    mainloop_.reset(pa_threaded_mainloop_new());
    if (!mainloop_) {
        log_.failed(pulse::error(nullptr, "pa_threaded_mainloop_new"));
        return;
    }
    // Made before the loop's thread starts, so no lock is needed yet, and before connect(), which
    // uses retry_.
    retry_ = std::make_unique<pulse::Timer>(api(), [this] { connect(held()); });
    watch_ = std::make_unique<pulse::ServerWatch>(
        api(), pulse::serverSocketPath(std::getenv("PULSE_SERVER"), std::getenv("XDG_RUNTIME_DIR")),
        [this] {
            // A server coming up may refuse for a moment yet: try again soon after this one.
            failures_ = 0;
            if (state() == State::Failed)
                connect(held());
        });
    if (pa_threaded_mainloop_start(mainloop()) < 0) {
        log_.failed(pulse::error(nullptr, "pa_threaded_mainloop_start"));
        return;
    }
    pulse::MainloopLock lock(mainloop());
    connect(lock);
}

PulseConnection::~PulseConnection()
{
    if (!mainloop_)
        return;
    {
        // The lock must be let go before mainloop_ is destroyed: stopping the loop waits for its
        // thread, which needs the lock to finish.
        pulse::MainloopLock lock(mainloop());
        watch_.reset();
        retry_.reset();
        context_.reset();
    }
    // Then the main loop, stopped and freed with its member.
}

void PulseConnection::retryNow(const pulse::Locked& lock)
{
    // retry_ is null if the main loop could not be made.
    if (state() == State::Failed && retry_)
        connect(lock);
}

pulse::Locked PulseConnection::held() const
{
    return pulse::Locked::held(mainloop());
}

// A fresh context in place of the one that failed.
void PulseConnection::connect(const pulse::Locked& lock)
{
    retry_->cancel();
    const pulse::Proplist props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, PLATTERLY_NAME);
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, PLATTERLY_APP_ID);
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_VERSION, PLATTERLY_VERSION);
    // The old context goes here; its deleter clears the callback before disconnecting, so its end
    // is not reported as a new failure.
    context_.reset(pa_context_new_with_proplist(api(), PLATTERLY_NAME, props.get()));
    if (!context_) {
        log_.failed(pulse::error(nullptr, "pa_context_new_with_proplist"));
    } else {
        pa_context_set_state_callback(context(lock), &PulseConnection::contextChanged, this);
        // No autospawn: starting a daemon could take long, and the desktop runs its own.
        if (pa_context_connect(context(lock), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
            return;
        log_.failed(pulse::error(context(lock), "pa_context_connect"));
    }
    // Does nothing if the context's callback already reported the failure during the call above.
    changed(lock, State::Failed);
    // Also when the context never left Failed, so that no change was seen.
    if (!retry_->pending())
        retry_->start(pulse::retryDelay(++failures_));
}

void PulseConnection::contextChanged(pa_context* context, void* data)
{
    auto* self = static_cast<PulseConnection*>(data);
    const pulse::Locked lock = self->held();
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->changed(lock, State::Ready);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // Refused while connecting, or lost once connected.
        self->log_.failed(pulse::error(
            context, self->state() == State::Ready ? "connection" : "pa_context_connect"));
        // After the log line, which needs state() to still give the state before.
        self->changed(lock, State::Failed);
        break;
    default:
        self->changed(lock, State::Connecting);
        break;
    }
}

bool PulseConnection::lostWithin(std::chrono::milliseconds time) const
{
    using Clock = std::chrono::steady_clock;
    const Clock::rep lostAt = lostAt_.load();
    // Zero means it has not yet been Ready.
    if (state() == State::Ready || lostAt == 0)
        return false;
    return Clock::now() - Clock::time_point(Clock::duration(lostAt)) < time;
}

void PulseConnection::changed([[maybe_unused]] const pulse::Locked& lock, State state)
{
    // Repeats stop here, such as the library's several steps of connecting, so listeners see real
    // changes only.
    const State was = state_.exchange(state);
    if (was == state)
        return;
    if (was == State::Ready)
        lostAt_ = std::chrono::steady_clock::now().time_since_epoch().count();
    if (state == State::Ready) {
        failures_ = 0;
        log_.succeeded();
    }
    if (state == State::Failed) {
        // Not from inside the failed context's own callback: a timer replaces it.
        retry_->start(pulse::retryDelay(++failures_));
    }
    // A listener may remove itself (or another) while it runs.
    std::vector<int> ids;
    for (const auto& entry : listeners_)
        ids.push_back(entry.first);
    for (int id : ids) {
        auto it = listeners_.find(id);
        if (it != listeners_.end()) {
            // A copy, because a listener that removes itself would otherwise destroy the function
            // that is running. One added during this loop does not hear of this change.
            Listener listener = it->second;
            listener(state);
        }
    }
}

int PulseConnection::addListener([[maybe_unused]] const pulse::Locked& lock, Listener listener)
{
    // Ids start at 1, which leaves 0 free for callers to mean no listener.
    listeners_.emplace(++nextListener_, std::move(listener));
    return nextListener_;
}

void PulseConnection::removeListener([[maybe_unused]] const pulse::Locked& lock, int id)
{
    listeners_.erase(id);
}
