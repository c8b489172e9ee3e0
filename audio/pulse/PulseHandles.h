#pragma once

#include <functional>
#include <memory>
#include <pulse/pulseaudio.h>

// Owners of the sound server client's objects. Those that the main loop's thread also uses
// (context, stream, operation) must be reset under pulse::MainloopLock.
namespace pulse {

struct MainloopFree {
    // Stops the loop's thread first; a loop that never started just goes.
    void operator()(pa_threaded_mainloop* mainloop) const
    {
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
    }
};
struct ContextUnref {
    void operator()(pa_context* context) const
    {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct StreamUnref {
    void operator()(pa_stream* stream) const
    {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};
struct OperationUnref {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
struct ProplistFree {
    void operator()(pa_proplist* proplist) const { pa_proplist_free(proplist); }
};

using Mainloop = std::unique_ptr<pa_threaded_mainloop, MainloopFree>;
using Context = std::unique_ptr<pa_context, ContextUnref>;
using Stream = std::unique_ptr<pa_stream, StreamUnref>;
using Operation = std::unique_ptr<pa_operation, OperationUnref>;
using Proplist = std::unique_ptr<pa_proplist, ProplistFree>;

// A one-shot timer on a main loop, in wall-clock time. Made, set and destroyed under the main
// loop's lock (or before its thread starts); `fired` runs on the main loop's thread.
class Timer {
public:
    Timer(pa_mainloop_api* api, std::function<void()> fired) : api_(api), fired_(std::move(fired))
    {
    }
    ~Timer()
    {
        if (event_)
            api_->time_free(event_);
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Fires `delay` from now, whatever was set before.
    void start(pa_usec_t delay)
    {
        timeval at;
        pa_timeval_add(pa_gettimeofday(&at), delay);
        pending_ = true;
        if (event_)
            api_->time_restart(event_, &at);
        else
            event_ = api_->time_new(api_, &at, &Timer::fire, this);
    }
    void cancel()
    {
        pending_ = false;
        if (event_)
            api_->time_restart(event_, nullptr);
    }
    bool pending() const { return pending_; }

private:
    // The main loop disables the event before this call.
    static void fire(pa_mainloop_api*, pa_time_event*, const timeval*, void* data)
    {
        auto* self = static_cast<Timer*>(data);
        self->pending_ = false;
        self->fired_();
    }

    pa_mainloop_api* const api_;
    const std::function<void()> fired_;
    pa_time_event* event_ = nullptr;
    bool pending_ = false;
};

// Drops our reference to an operation we do not follow.
inline void forget(pa_operation* operation)
{
    Operation dropped(operation);
}

} // namespace pulse
