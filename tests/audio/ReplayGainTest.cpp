// Which gain a track plays with, from the tags its decoder read and the user's mode, and how
// the tags' texts are read.
#include "audio/pcm/ReplayGain.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

double dB(double factor)
{
    return 20.0 * std::log10(factor);
}

TEST(ReplayGainChoice, AlbumByDefaultTrackWithoutAlbumNothingWithoutEitherPeakNeverClips)
{
    struct Case {
        const char* name;
        // The order in braces is track gain, track peak, album gain, album peak. An empty {} is an
        // absent tag, not 0 dB: an absent gain lets the other one step in.
        ReplayGain gain;
        GainMode mode;
        double expectedDb;
    };
    // A known peak holds the factor to 1/peak. Album gain 10 dB is a factor of 3.16, but peak 0.9
    // allows 1.11, about 0.92 dB; 3 dB is 1.41, below the 2 that peak 0.5 allows, so it stays.
    const Case cases[] = {
        {"album mode takes the album gain", {-3.0, {}, -6.0, {}}, GainMode::Album, -6.0},
        {"album mode without album gain takes the track's",
         {-3.0, {}, {}, {}},
         GainMode::Album,
         -3.0},
        {"track mode takes the track gain", {-3.0, {}, -6.0, {}}, GainMode::Track, -3.0},
        {"track mode without track gain takes the album's",
         {{}, {}, -6.0, {}},
         GainMode::Track,
         -6.0},
        {"no tags: unity", {}, GainMode::Album, 0.0},
        {"off: unity", {-3.0, {}, -6.0, {}}, GainMode::Off, 0.0},
        {"the album peak limits the album gain", {{}, {}, 10.0, 0.9}, GainMode::Album, dB(1 / 0.9)},
        {"a peak that leaves room does not limit", {{}, {}, 3.0, 0.5}, GainMode::Album, 3.0},
        {"the track peak goes with the track gain",
         {4.0, 0.8, 2.0, 0.99},
         GainMode::Track,
         dB(1 / 0.8)},
        {"a cut is never limited", {{}, {}, -6.0, 1.5}, GainMode::Album, -6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(dB(gainFactor(c.gain, c.mode)), c.expectedDb, 1e-9);
    }
}

TEST(ReplayGainTags, ReplayGainAndR128TextsAreReadAndNonsenseLeftOut)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> tags;
        ReplayGain expected;
    };
    // An R128 gain comes out as value/256 + 5 dB: 256 gives 6, +512 gives 7, and 0 gives 5, a real
    // gain that beats the -9 dB beside it. Bad values are dropped, not clamped: 900 dB is well
    // formed, yet left out.
    const Case cases[] = {
        {"ReplayGain 2",
         {{"REPLAYGAIN_TRACK_GAIN", "-7.03 dB"},
          {"REPLAYGAIN_TRACK_PEAK", "0.988553"},
          {"REPLAYGAIN_ALBUM_GAIN", "+1.50 dB"},
          {"REPLAYGAIN_ALBUM_PEAK", "1.000000"}},
         {-7.03, 0.988553, 1.5, 1.0}},
        // Q7.8 dB relative to -23 LUFS: -1536/256 = -6 dB there, -1 dB against -18 LUFS.
        {"Opus R128",
         {{"R128_TRACK_GAIN", "-1536"}, {"R128_ALBUM_GAIN", "256"}},
         {-1.0, {}, 6.0, {}}},
        {"R128 wins over ReplayGain",
         {{"R128_ALBUM_GAIN", "0"}, {"REPLAYGAIN_ALBUM_GAIN", "-9 dB"}},
         {{}, {}, 5.0, {}}},
        {"nonsense",
         {{"REPLAYGAIN_TRACK_GAIN", "loud"},
          {"REPLAYGAIN_ALBUM_GAIN", "900 dB"},
          {"REPLAYGAIN_TRACK_PEAK", "-1"},
          {"REPLAYGAIN_ALBUM_PEAK", "nan"},
          {"R128_TRACK_GAIN", "x"}},
         {}},
        {"none", {}, {}},
        {"spaces and signs",
         {{"REPLAYGAIN_TRACK_GAIN", "  +0.5dB"}, {"R128_ALBUM_GAIN", "+512"}},
         {0.5, {}, 7.0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplayGain read = readReplayGain([&](const char* key) -> std::optional<std::string> {
            const auto it = c.tags.find(key);
            return it == c.tags.end() ? std::nullopt : std::optional(it->second);
        });
        // Compared without tolerance, so "-7.03 dB" must parse to the same double as the literal.
        EXPECT_EQ(read, c.expected);
    }
}

TEST(ReplayGainMode, SettingTextsChooseTheModeAndAnythingElseIsAlbum)
{
    EXPECT_EQ(gainModeFromText("album"), GainMode::Album);
    EXPECT_EQ(gainModeFromText("Track"), GainMode::Track);
    EXPECT_EQ(gainModeFromText("OFF"), GainMode::Off);
    EXPECT_EQ(gainModeFromText(""), GainMode::Album);
    EXPECT_EQ(gainModeFromText("loud"), GainMode::Album);
}

TEST(ReplayGainApply, ScalesAndHoldsEveryRaisedSampleAtFullScale)
{
    // Halving these values is exact in binary, so plain equality holds.
    float cut[] = {0.5f, -1.0f, 0.25f};
    applyGain(cut, 3, 0.5f);
    EXPECT_EQ(cut[0], 0.25f);
    EXPECT_EQ(cut[1], -0.5f);
    EXPECT_EQ(cut[2], 0.125f);
    // 0.9 * 1.2 = 1.08 and -0.95 * 1.2 = -1.14 are held at full scale; 0.12 is subject to
    // rounding, hence the looser comparison.
    float raised[] = {0.9f, -0.95f, 0.1f};
    applyGain(raised, 3, 1.2f);
    EXPECT_EQ(raised[0], 1.0f);
    EXPECT_EQ(raised[1], -1.0f);
    EXPECT_FLOAT_EQ(raised[2], 0.12f);
}

} // namespace
