#pragma once

#include "audio/pulse/PulseConnection.h"

#include <functional>
#include <map>
#include <memory>

// The volume of the player's own streams at the sound server (their sink inputs, never the
// device's), shared by the sinks of one factory: a stream starts at it, and a change reaches
// every stream there is. It exists so that the volume outlives each stream, across gapless
// joins, seeks and reconnections.
//
// set() from any thread but the main loop's; the rest takes the proof of the connection's lock.
class PulseVolume {
public:
    using Changed = std::function<void()>;

    explicit PulseVolume(std::shared_ptr<PulseConnection> connection)
        : connection_(std::move(connection))
    {
    }

    // 0 to 1, clamped, linear on the server's scale (1 is the stream's full level). Tells every
    // watcher.
    void set(double volume);
    // For a stream of `channels` channels.
    pa_cvolume forChannels(const pulse::Locked& lock, int channels) const;

    int watch(const pulse::Locked& lock, Changed changed);
    void unwatch(const pulse::Locked& lock, int id);

private:
    const std::shared_ptr<PulseConnection> connection_;
    pa_volume_t volume_ = PA_VOLUME_NORM;
    std::map<int, Changed> watchers_;
    int nextWatcher_ = 0;
};
