#include "audio/pulse/ServerWatch.h"

#include <array>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace pulse {

namespace {

// The folder above `path`, or empty at the root.
std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    return path.substr(0, slash);
}

} // namespace

std::string serverSocketPath(const char* pulseServer, const char* runtimeDir)
{
    if (pulseServer && *pulseServer) {
        const std::string servers(pulseServer);
        std::size_t at = 0;
        while (at < servers.size()) {
            const std::size_t end = servers.find_first_of(" \t\n", at);
            std::string server = servers.substr(at, end == std::string::npos ? end : end - at);
            at = end == std::string::npos ? servers.size() : end + 1;
            // "{machine id}" limits an entry to one host; it does not change the address.
            if (!server.empty() && server.front() == '{') {
                const std::size_t close = server.find('}');
                server = close == std::string::npos ? std::string() : server.substr(close + 1);
            }
            if (server.rfind("unix:", 0) == 0)
                server.erase(0, 5);
            if (!server.empty() && server.front() == '/')
                return server;
        }
        return {};
    }
    if (runtimeDir && *runtimeDir)
        return std::string(runtimeDir) + "/pulse/native";
    return {};
}

ServerWatch::ServerWatch(pa_mainloop_api* api, std::string socketPath,
                         std::function<void()> changed)
    : api_(api), socketPath_(std::move(socketPath)), changed_(std::move(changed))
{
    if (socketPath_.empty())
        return;
    inotify_ = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_.isValid())
        return;
    event_ = api_->io_new(api_, inotify_.get(), PA_IO_EVENT_INPUT, &ServerWatch::readable, this);
    arm();
}

ServerWatch::~ServerWatch()
{
    if (event_)
        api_->io_free(event_);
}

// Watches the socket's folder, or the nearest one above it that exists while it does not.
void ServerWatch::arm()
{
    if (watch_ >= 0)
        inotify_rm_watch(inotify_.get(), watch_);
    watch_ = -1;
    constexpr std::uint32_t mask =
        IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    for (std::string folder = parentOf(socketPath_); !folder.empty() && watch_ < 0;
         folder = parentOf(folder))
        watch_ = inotify_add_watch(inotify_.get(), folder.c_str(), mask);
}

void ServerWatch::readable(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* data)
{
    auto* self = static_cast<ServerWatch*>(data);
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool any = false;
    while (::read(fd, buffer.data(), buffer.size()) > 0)
        any = true;
    if (!any)
        return;
    // A folder on the way may have come or gone: watch the nearest one again.
    self->arm();
    self->changed_();
}

} // namespace pulse
