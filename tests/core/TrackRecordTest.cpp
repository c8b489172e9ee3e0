/*
 * Checks how a record's start and end strings become a numeric range, and how CD frame numbers
 * become sample positions at several rates. Unusable strings are expected to give the default
 * range, the whole file, and not an error.
 */
#include "core/TrackRecord.h"

#include <gtest/gtest.h>
#include <optional>

namespace {
struct RangeCase {
    const char* name;
    std::optional<QString> start;
    std::optional<QString> end;
    // Empty braces are the default range, and -1 is an open end. One bad value voids both: 100
    // with x does not become {100, -1}.
    TrackRange expected;
};

TEST(TrackRange, ReadFromRecordOrWholeFile)
{
    const RangeCase cases[] = {
        {"no keys", {}, {}, {}},
        {"start only", QStringLiteral("750"), {}, {750, -1}},
        {"start and end", QStringLiteral("0"), QStringLiteral("13500"), {0, 13500}},
        {"end without start", {}, QStringLiteral("75"), {}},
        {"not a number", QStringLiteral("1:00:00"), {}, {}},
        {"negative start", QStringLiteral("-1"), {}, {}},
        {"end before start", QStringLiteral("100"), QStringLiteral("99"), {}},
        {"empty range", QStringLiteral("100"), QStringLiteral("100"), {}},
        {"bad end", QStringLiteral("100"), QStringLiteral("x"), {}},
    };
    for (const RangeCase& c : cases) {
        TrackRecord record = makeTrackRecord(QStringLiteral("/m/a.flac"), {}, {}, {});
        if (c.start)
            record.insert(TrackKey::Start, *c.start);
        if (c.end)
            record.insert(TrackKey::End, *c.end);
        EXPECT_EQ(trackRange(record), c.expected) << c.name;
    }
}

TEST(TrackRange, CdFramesBecomeSamplesExactlyOrRoundedOneWay)
{
    // A second has 75 frames, so the sample is frame * rate / 75: 8000 / 75 = 106.67 gives 107.
    // For 45 minutes the product 202500 * 44100 exceeds 32 bits, though the result fits.
    struct {
        qint64 frame;
        int rate;
        qint64 sample;
    } const cases[] = {
        {1, 44100, 588},
        {75, 44100, 44100},
        {1, 48000, 640},
        {1, 96000, 1280},
        {1, 22050, 294},
        {1, 11025, 147},
        {1, 8000, 107}, // 106.67 rounds up
        {3, 8000, 320}, // exact
        {2, 1000, 27},  // 26.67
        {1, 1000, 13},  // 13.33 rounds down
        {3, 1000, 40},  // exact
        {45 * 60 * 75, 44100, 45LL * 60 * 44100},
        {0, 44100, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cdFrameToSample(c.frame, c.rate), c.sample) << c.frame << " @ " << c.rate;
}
} // namespace
