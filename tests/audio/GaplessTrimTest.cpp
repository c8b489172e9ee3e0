// What the FFmpeg decoder trims beyond FFmpeg's own trimming, from what the container declares.
#include "audio/ffmpeg/GaplessTrim.h"

#include <gtest/gtest.h>

using gapless::Container;
using gapless::Facts;
using gapless::Itunes;
using gapless::Trim;

// Table test for parseItunes: the second hexadecimal field must come back as the priming and the
// fourth as the sample count, so 840 reads as 0x840 = 2112.
TEST(GaplessTrim, ReadsTheItunesTagsHexadecimalFields)
{
    struct Case {
        const char* value;
        // No value here means the parse itself must fail; `samples` is then not compared.
        std::optional<std::int64_t> priming;
        std::int64_t samples;
    } cases[] = {
        {" 00000000 00000840 000001C0 0000000000046E00", 0x840, 0x46e00},
        {"00000000 00000840 000001c0 46e00 00000000", 0x840, 0x46e00}, // lowercase, more fields
        {" 00000000 00000840 000001C0", std::nullopt, 0},              // no sample count
        {"gapless", std::nullopt, 0},
        {"", std::nullopt, 0},
        {nullptr, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(null)");
        const std::optional<Itunes> parsed = gapless::parseItunes(c.value);
        // Stops the test on a mismatch, because the lines below dereference `c.priming`, which
        // holds nothing in the cases that must fail.
        ASSERT_EQ(parsed.has_value(), c.priming.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->priming, *c.priming);
            EXPECT_EQ(parsed->samples, c.samples);
        }
    }
}

TEST(GaplessTrim, TrimsWhatEachContainerDeclaresAndFfmpegLeaves)
{
    // The tag's count (44100) differs from the duration in the facts (46000), so the expected
    // `samples` shows which of the two was chosen.
    const Itunes itunes{2112, 44100};
    // A count of 0 stands for a tag without one: the expected end falls back to the duration,
    // 46000, while the priming of 2112 still applies.
    const Itunes primingOnly{2112, 0};
    struct Case {
        const char* name;
        // In order: container, sample rate, iTunes tag if there is one, and duration, where -1
        // means that none is known.
        Facts facts;
        // Fields a case leaves out keep Trim's defaults, so `{}` expects a decision that adds
        // nothing.
        Trim trim;
    } cases[] = {
        {"MP4 with iTunSMPB: its priming and its count, over the edit list's",
         {Container::Mp4, 44100, itunes, 46000},
         {.priming = 2112, .samples = 44100}},
        {"MP4 with iTunSMPB's priming alone: the duration ends it",
         {Container::Mp4, 44100, primingOnly, 46000},
         {.priming = 2112, .samples = 46000}},
        {"MP4 without iTunSMPB: the edit list's or sample table's duration",
         {Container::Mp4, 44100, std::nullopt, 46000},
         {.samples = 46000}},
        {"MP4 that declares nothing: to the stream's end",
         {Container::Mp4, 44100, std::nullopt, -1},
         {}},
        {"MP4 with no known rate: nothing to count in", {Container::Mp4, 0, itunes, 46000}, {}},
        {"Ogg Vorbis: the last granule, with the packets' own end trimming off",
         {Container::OggVorbis, 48000, std::nullopt, 48000},
         {.samples = 48000, .keepPacketEnds = true}},
        {"Ogg Vorbis without a duration: FFmpeg's own trimming",
         {Container::OggVorbis, 48000, std::nullopt, -1},
         {}},
        {"another container, even with the tag: FFmpeg's own trimming",
         {Container::Other, 44100, itunes, 46000},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Trim trim = gapless::decide(c.facts);
        // Compared field by field, so a failure names the field that is wrong and the others are
        // still checked.
        EXPECT_EQ(trim.priming, c.trim.priming);
        EXPECT_EQ(trim.samples, c.trim.samples);
        EXPECT_EQ(trim.keepPacketEnds, c.trim.keepPacketEnds);
    }
}
