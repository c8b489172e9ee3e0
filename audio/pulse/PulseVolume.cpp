/*
 * Turns a fraction into a server volume level, keeps it under the main loop's lock and calls the
 * watchers when the level changes; forChannels() then gives the new one.
 */
#include "audio/pulse/PulseVolume.h"

#include <algorithm>
#include <cmath>

void PulseVolume::set(double volume)
{
    if (std::isnan(volume))
        return;
    const auto level =
        static_cast<pa_volume_t>(std::lround(std::clamp(volume, 0.0, 1.0) * PA_VOLUME_NORM));
    pulse::MainloopLock lock(connection_->mainloop());
    if (level == volume_)
        return;
    volume_ = level;
    // Watchers run with the lock held; one that removed its own entry here would break the loop.
    for (const auto& entry : watchers_)
        entry.second();
}

pa_cvolume PulseVolume::forChannels([[maybe_unused]] const pulse::Locked& lock, int channels) const
{
    pa_cvolume volume;
    pa_cvolume_set(&volume, static_cast<unsigned>(channels), volume_);
    return volume;
}

int PulseVolume::watch([[maybe_unused]] const pulse::Locked& lock, Changed changed)
{
    watchers_.emplace(++nextWatcher_, std::move(changed));
    return nextWatcher_;
}

void PulseVolume::unwatch([[maybe_unused]] const pulse::Locked& lock, int id)
{
    watchers_.erase(id);
}
