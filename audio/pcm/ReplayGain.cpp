/*
 * Turns a track's loudness tags into one linear factor and scales samples by it. readReplayGain()
 * fetches each tag through the caller's lookup and drops what does not parse or is out of range.
 * gainFactor() then picks the track or album values and caps the gain by the peak of the same set.
 * applyGain() takes whatever factor it is given; nothing here keeps state.
 */
#include "audio/pcm/ReplayGain.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace {

// A leading number ("-6.50 dB", "+3", "0.988553", "-1536"); the rest is ignored. Read the same
// whatever the user's locale (tags always write a decimal point).
template <typename Number> std::optional<Number> number(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const char* begin = text->data();
    const char* end = begin + text->size();
    while (begin != end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    // from_chars takes a minus sign but no plus, so "+3" would be refused without this.
    if (begin != end && *begin == '+')
        ++begin;
    Number value{};
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop == begin)
        return std::nullopt;
    if constexpr (std::is_floating_point_v<Number>) {
        // from_chars also reads "inf" and "nan" as numbers.
        if (!std::isfinite(value))
            return std::nullopt;
    }
    return value;
}

// Gains beyond this are damage, not loudness.
constexpr double MaxGainDb = 64;

std::optional<double> gainDb(const std::optional<std::string>& text)
{
    const auto value = number<double>(text);
    return value && std::abs(*value) <= MaxGainDb ? value : std::nullopt;
}

std::optional<double> peak(const std::optional<std::string>& text)
{
    const auto value = number<double>(text);
    return value && *value > 0 && *value <= 1000 ? value : std::nullopt;
}

// Q7.8 dB relative to -23 LUFS, as ReplayGain's -18 LUFS reference sees it.
std::optional<double> r128Db(const std::optional<std::string>& text)
{
    const auto q78 = number<long>(text);
    if (!q78 || *q78 < -32768 || *q78 > 32767)
        return std::nullopt;
    // A tag of -1536 is -6 dB, which becomes -1 dB against the louder reference.
    return double(*q78) / 256.0 + 5.0;
}

} // namespace

double gainFactor(const ReplayGain& gain, GainMode mode)
{
    if (mode == GainMode::Off)
        return 1.0;
    // Either set stands in for the other when its gain is missing.
    const bool album = gain.albumGain && (mode == GainMode::Album || !gain.trackGain);
    const std::optional<double> db = album ? gain.albumGain : gain.trackGain;
    const std::optional<double> peak = album ? gain.albumPeak : gain.trackPeak;
    if (!db)
        return 1.0;
    double factor = std::pow(10.0, *db / 20.0);
    // +6 dB is a factor of about 2; with a peak of 0.8 it is held to 1.25.
    if (peak && *peak > 0)
        factor = std::min(factor, 1.0 / *peak);
    return factor;
}

ReplayGain readReplayGain(const TagLookup& lookup)
{
    ReplayGain gain;
    gain.trackGain = r128Db(lookup("R128_TRACK_GAIN"));
    // Also reached when the R128 tag is there but unreadable.
    if (!gain.trackGain)
        gain.trackGain = gainDb(lookup("REPLAYGAIN_TRACK_GAIN"));
    gain.albumGain = r128Db(lookup("R128_ALBUM_GAIN"));
    if (!gain.albumGain)
        gain.albumGain = gainDb(lookup("REPLAYGAIN_ALBUM_GAIN"));
    gain.trackPeak = peak(lookup("REPLAYGAIN_TRACK_PEAK"));
    gain.albumPeak = peak(lookup("REPLAYGAIN_ALBUM_PEAK"));
    return gain;
}

void applyGain(float* samples, std::size_t count, float factor)
{
    if (factor <= 1.0f) {
        for (std::size_t i = 0; i < count; ++i)
            samples[i] *= factor;
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::clamp(samples[i] * factor, -1.0f, 1.0f);
}
