#pragma once

#include "audio/pcm/GainMode.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The loudness a track's tags ask for: ReplayGain 2 gains in dB relative to its reference
// (-18 LUFS) and peaks as linear sample values, read by each decoder from its container's tags.
// Opus's R128 gains (relative to -23 LUFS) come in already moved to that reference. The Opus
// header's output gain is no tag: the decoder applies it to the samples themselves.
struct ReplayGain {
    std::optional<double> trackGain, trackPeak, albumGain, albumPeak;
    bool operator==(const ReplayGain&) const = default;
};

// The factor to multiply samples by: 1 when the mode or the tags give no gain. A pre-amp of
// 0 dB; where a peak is known the factor keeps it at or below full scale.
double gainFactor(const ReplayGain& gain, GainMode mode);

// The gains of a container's tags, looked up by name (any case): REPLAYGAIN_TRACK_GAIN,
// REPLAYGAIN_TRACK_PEAK, REPLAYGAIN_ALBUM_GAIN, REPLAYGAIN_ALBUM_PEAK, and R128_TRACK_GAIN,
// R128_ALBUM_GAIN (Q7.8 dB relative to -23 LUFS), which win over the ReplayGain ones. Values
// that do not read as numbers, or lie outside any real gain or peak, are left out.
using TagLookup = std::function<std::optional<std::string>(const char* key)>;
ReplayGain readReplayGain(const TagLookup& lookup);

// Scales `count` float samples in place by `factor`; above unity, what would pass full scale
// stays at it (a peak tag may understate the file).
void applyGain(float* samples, std::size_t count, float factor);
