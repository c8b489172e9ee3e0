#pragma once

#include <QString>

// The desktop's way to keep the machine from sleeping for inactivity while music plays. An
// interface so that the transport can be tested without a session bus.
//
// Calls alternate: inhibit, uninhibit, inhibit, ... Both return at once; the desktop may
// answer later, and an uninhibit that comes before the answer still releases what the answer
// grants. Failures are silent: playback goes on without the lock.
//
// Interface thread only.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    virtual void inhibit(const QString& reason) = 0;
    virtual void uninhibit() = 0;
};
