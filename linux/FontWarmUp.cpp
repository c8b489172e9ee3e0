/*
 * Runs FcInit on a thread, which wait joins at most once.
 */
#include "linux/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

FontWarmUp::FontWarmUp() : thread_([] { FcInit(); }) {}

void FontWarmUp::wait()
{
    if (thread_.joinable())
        thread_.join();
}
