#pragma once

#include "playback/SleepInhibitor.h"

// Holds at most one sleep lock, with the reason "Playing Music", for the transport.
//
// Interface thread only.
class SleepPrevention {
public:
    explicit SleepPrevention(SleepInhibitor& inhibitor) : inhibitor_(inhibitor) {}

    // Takes the lock unless it is held; the sender is not used.
    void walk(const void* sender);
    // Releases the lock if it is held; the sender is not used.
    void fall(const void* sender);

    bool isHeld() const { return held_; }

private:
    SleepInhibitor& inhibitor_;
    bool held_ = false;
};
