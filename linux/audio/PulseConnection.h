#pragma once

#include "linux/audio/AudioError.h"

#include <atomic>
#include <functional>
#include <map>
#include <pulse/pulseaudio.h>

namespace pulse {

// Holds the threaded main loop's lock for a scope. Never take it on the main loop's own thread
// (callbacks already run under it).
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop)
    {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

// Drops our reference to an operation we do not follow.
inline void forget(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

// The context's last error with what was being done.
AudioError error(pa_context* context, const char* what);

} // namespace pulse

// The application's one connection to the sound server: a threaded main loop and a context.
// Connecting starts in the constructor and goes on asynchronously, so nothing ever waits for
// the server; a server that cannot be reached shows as Failed (at once for a missing local
// socket). A failed connection stays failed: make a new one to try again.
//
// state() from any thread; mainloop() and context() for use under MainloopLock.
class PulseConnection {
public:
    enum class State { Connecting, Ready, Failed };
    using Listener = std::function<void(State)>;

    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    State state() const { return state_.load(); }
    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    pa_context* context() const { return context_; }

    // Under the lock. Listeners run on the main loop's thread, under the lock, at each change.
    int addListener(Listener listener);
    void removeListener(int id);

private:
    static void contextChanged(pa_context* context, void* self);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<State> state_{State::Failed};
    std::map<int, Listener> listeners_;
    int nextListener_ = 0;
};
