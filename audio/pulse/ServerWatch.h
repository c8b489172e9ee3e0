#pragma once

#include "core/UniqueFd.h"

#include <functional>
#include <pulse/mainloop-api.h>
#include <string>

namespace pulse {

// Where the sound server listens, for watching its return: the first local socket that
// PULSE_SERVER names, or the per-user socket under XDG_RUNTIME_DIR when PULSE_SERVER is unset.
// Empty when the server is reached otherwise (over the network), which only retries find.
std::string serverSocketPath(const char* pulseServer, const char* runtimeDir);

// Calls `changed` when something appears in the folder of the server's socket (or in the nearest
// folder above it that exists), so that a server that comes back is found at once instead of at
// the next retry. Runs on a main loop; made, used and destroyed under its lock. Without inotify
// it watches nothing, and retries alone find the server.
class ServerWatch {
public:
    ServerWatch(pa_mainloop_api* api, std::string socketPath, std::function<void()> changed);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

private:
    void arm();
    static void readable(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* self);

    pa_mainloop_api* const api_;
    const std::string socketPath_;
    const std::function<void()> changed_;
    UniqueFd inotify_;
    pa_io_event* event_ = nullptr;
    int watch_ = -1;
};

} // namespace pulse
