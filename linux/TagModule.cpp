/*
 * Exports the two C-named functions that create the readers. Each gives null unless the caller's
 * version string equals this module's exactly, and the caller owns what it gets.
 */
#include "linux/TagModule.h"

#include "linux/TagLibLyrics.h"
#include "linux/TagLibMetadataSource.h"

#include <cstring>

namespace {
bool ours(const char* version)
{
    return version && std::strcmp(version, PLATTERLY_VERSION) == 0;
}
} // namespace

extern "C" __attribute__((visibility("default"))) MetadataSource*
platterly_tag_reader(const char* version)
{
    return ours(version) ? new TagLibMetadataSource : nullptr;
}

extern "C" __attribute__((visibility("default"))) EmbeddedLyricsSource*
platterly_lyrics_reader(const char* version)
{
    return ours(version) ? new TagLibLyrics : nullptr;
}
