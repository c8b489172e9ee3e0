/*
 * Passes on only real changes of held_, so that inhibit and uninhibit strictly alternate.
 */
#include "playback/SleepPrevention.h"

void SleepPrevention::walk(const void*)
{
    if (held_)
        return;
    held_ = true;
    inhibitor_.inhibit(QStringLiteral("Playing Music"));
}

void SleepPrevention::fall(const void*)
{
    if (!held_)
        return;
    held_ = false;
    inhibitor_.uninhibit();
}
