#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

// Which of a track's gains the engine applies: the album's (the default, since the album is
// the unit here; a track without one takes its own), the track's (or else the album's), or none.
enum class GainMode { Album, Track, Off };

// The setting's text, "album", "track" or "off" in any case; anything else is the default.
// Inline: the player reads the setting, the engine module applies it.
inline GainMode gainModeFromText(std::string_view text)
{
    const auto is = [text](std::string_view name) {
        return text.size() == name.size() &&
               std::equal(text.begin(), text.end(), name.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == y;
               });
    };
    if (is("track"))
        return GainMode::Track;
    if (is("off"))
        return GainMode::Off;
    return GainMode::Album;
}
