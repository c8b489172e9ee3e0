/*
 * Creates the reader behind a C entry point, and only for an exactly equal version string.
 */
#include "linux/TagModule.h"

#include "linux/TagLibMetadataSource.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) MetadataSource*
platterly_tag_reader(const char* version)
{
    if (!version || std::strcmp(version, PLATTERLY_VERSION) != 0)
        return nullptr;
    // Ownership passes to the caller.
    return new TagLibMetadataSource;
}
