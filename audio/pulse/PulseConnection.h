#pragma once

#include "audio/pcm/AudioError.h"
#include "audio/pulse/PulseHandles.h"
#include "audio/pulse/ServerWatch.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <pulse/pulseaudio.h>

namespace pulse {

// Holds the threaded main loop's lock for a scope. Never take it on the main loop's own thread
// (callbacks already run under it).
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop)
    {
        pa_threaded_mainloop_lock(mainloop_);
        ++heldHere;
    }
    ~MainloopLock()
    {
        --heldHere;
        pa_threaded_mainloop_unlock(mainloop_);
    }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

    // How many this thread holds.
    static inline thread_local int heldHere = 0;

private:
    pa_threaded_mainloop* mainloop_;
};

// Proof that the main loop's lock is held, taken by the functions that need it, so that a call
// without the lock does not compile: a MainloopLock in scope converts to one, and a callback of
// the main loop (which runs under the lock, on its thread or inside a call made under a
// MainloopLock) makes one with held(), which checks that in debug and sanitizer builds.
class Locked {
public:
    Locked(const MainloopLock&) {}
    static Locked held(pa_threaded_mainloop* mainloop);

private:
    Locked() = default;
};

// The context's last error with the call that failed: every failure of the library becomes an
// AudioError here.
AudioError error(pa_context* context, const char* call);

// Says each failure once under platterly.audio, as "what: call: reason": a retry that fails as
// the one before it says nothing more until a success clears it. Used under the main loop's
// lock (or before its thread starts).
class FailureLog {
public:
    explicit FailureLog(const char* what) : what_(what) {}
    void failed(const AudioError& error);
    void succeeded() { last_.clear(); }

private:
    const char* what_;
    QString last_;
};

// How long to wait before the next try after `failures` tries in a row that failed: short at
// first, for a server that restarts, then once a second.
pa_usec_t retryDelay(int failures);

} // namespace pulse

// The application's one link to the sound server: a threaded main loop for its whole life and a
// context on it, replaced by a fresh one whenever the server goes. Connecting starts in the
// constructor and goes on asynchronously, so nothing ever waits for the server. A server that
// cannot be reached shows as Failed (at once for a missing local socket); the connection then
// tries again by itself, at once when the server's socket appears and otherwise with back-off
// (retryDelay), until it is Ready again.
//
// state(), lostWithin(), mainloop() and api() from any thread; the rest takes the proof of the
// main loop's lock (pulse::Locked). Listeners run under the lock, on the main loop's thread or on
// the thread that called retryNow().
class PulseConnection {
public:
    enum class State { Connecting, Ready, Failed };
    using Listener = std::function<void(State)>;

    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    State state() const { return state_.load(); }
    // Whether the server was there until less than `time` ago (any thread).
    bool lostWithin(std::chrono::milliseconds time) const;
    pa_threaded_mainloop* mainloop() const { return mainloop_.get(); }
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(mainloop()); }
    // The current context: another one after each reconnection, so never keep it.
    pa_context* context(const pulse::Locked&) const { return context_.get(); }

    // While Failed: tries at once instead of at the next retry.
    void retryNow(const pulse::Locked& lock);

    int addListener(const pulse::Locked& lock, Listener listener);
    void removeListener(const pulse::Locked& lock, int id);

private:
    // The proof for a callback of the main loop (timers, the server watch, the context's state).
    pulse::Locked held() const;
    void connect(const pulse::Locked& lock);
    void changed(const pulse::Locked& lock, State state);
    static void contextChanged(pa_context* context, void* self);

    pulse::Mainloop mainloop_;
    pulse::Context context_; // reset under the lock
    std::unique_ptr<pulse::Timer> retry_;
    std::unique_ptr<pulse::ServerWatch> watch_;
    int failures_ = 0; // tries in a row that failed
    std::atomic<State> state_{State::Failed};
    std::atomic<std::chrono::steady_clock::rep> lostAt_{0}; // when it last left Ready
    std::map<int, Listener> listeners_;
    int nextListener_ = 0;
    pulse::FailureLog log_{"sound server"};
};
