/*
 * Turns repeated walk and fall calls into strictly alternating inhibit and uninhibit calls, with
 * held_ remembering which came last.
 */
#include "playback/SleepPrevention.h"

#include "core/InterfaceThread.h"

void SleepPrevention::walk(const void*)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (held_)
        return;
    held_ = true;
    inhibitor_.inhibit(QStringLiteral("Playing Music"));
}

void SleepPrevention::fall(const void*)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!held_)
        return;
    held_ = false;
    inhibitor_.uninhibit();
}
