#pragma once

#include "audio/pcm/AudioError.h"
#include "audio/pulse/PulseHandles.h"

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
    pa_threaded_mainloop* mainloop() const { return mainloop_.get(); }
    pa_context* context() const { return context_.get(); }

    // Under the lock. Listeners run on the main loop's thread, under the lock, at each change.
    int addListener(Listener listener);
    void removeListener(int id);

private:
    static void contextChanged(pa_context* context, void* self);

    pulse::Mainloop mainloop_;
    pulse::Context context_; // reset under the lock
    std::atomic<State> state_{State::Failed};
    std::map<int, Listener> listeners_;
    int nextListener_ = 0;
};
