// The sound server sink's bookkeeping without a server: what is kept for a stream that replaces
// a failed one, which ends have been played, and what a drop rewrites.
#include "audio/pulse/SinkLedger.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

// Bytes 0, 1, 2, … so that a copy shows where it came from.
void write(SinkLedger& ledger, std::size_t bytes)
{
    std::vector<std::uint8_t> pcm(bytes);
    std::iota(pcm.begin(), pcm.end(), static_cast<std::uint8_t>(ledger.written()));
    ledger.wrote(pcm.data(), pcm.size());
}

// Two segments written and sent: 1 ends at 40, 2 at 80, then 20 bytes of segment 3.
SinkLedger twoSegments()
{
    SinkLedger ledger;
    write(ledger, 40);
    ledger.segmentEnded(1);
    write(ledger, 40);
    ledger.segmentEnded(2);
    write(ledger, 20);
    ledger.sentBytes(100);
    return ledger;
}

} // namespace

TEST(SinkLedger, ANewStreamStartsWithWhatTheFailedOneDidNotPlay)
{
    SinkLedger ledger = twoSegments();
    ledger.keepFrom(30); // played up to 30 while the stream lived
    EXPECT_EQ(ledger.keptFrom(), 30);
    ledger.restartAt(60); // it failed with 60 played
    EXPECT_EQ(ledger.base(), 60);
    EXPECT_EQ(ledger.sent(), 60);
    std::vector<std::uint8_t> replay(100);
    ASSERT_EQ(ledger.copyUnsent(replay.data(), 25), 25u);
    EXPECT_EQ(replay[0], 60);
    EXPECT_EQ(replay[24], 84);
    ledger.sentBytes(25);
    ASSERT_EQ(ledger.copyUnsent(replay.data(), replay.size()), 15u);
    EXPECT_EQ(replay[0], 85);
    EXPECT_FALSE(ledger.nextPlace().absolute);
    // A position from the new stream's timing stays within what it can have played.
    EXPECT_EQ(ledger.bound(10), 60);
    EXPECT_EQ(ledger.bound(95), 85);
}

TEST(SinkLedger, EndsAreReportedInOrderOnceEach)
{
    SinkLedger ledger = twoSegments();
    ASSERT_TRUE(ledger.nextEnd());
    EXPECT_EQ(ledger.nextEnd()->index, 40);
    EXPECT_EQ(ledger.passEnd(), 1u);
    EXPECT_EQ(ledger.nextEnd()->index, 80);
    EXPECT_EQ(ledger.passEnd(), 2u);
    EXPECT_EQ(ledger.nextEnd(), nullptr);
}

TEST(SinkLedger, PlayedFramesCountFromTheEndBeforeAndStopAtTheirOwn)
{
    SinkLedger ledger = twoSegments();
    ledger.passEnd(); // a reported end still bounds its neighbours
    struct Case {
        unsigned segment;
        std::int64_t played;
        std::int64_t frames; // of 4 bytes
    } cases[] = {
        {1, 20, 5}, {1, 60, 10},                            // its end reached
        {2, 30, 0}, {2, 60, 5},  {2, 100, 10}, {3, 100, 5}, // no end yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "segment " << c.segment << " at " << c.played);
        EXPECT_EQ(ledger.playedFrames(c.segment, c.played, 4), c.frames);
    }
}

TEST(SinkLedger, ADropRewritesOnlyWhatTheStreamHoldsBeyondTheEnd)
{
    // clang-format off
    struct Case {
        const char* name;
        unsigned after;       // the last segment kept
        std::int64_t sent;    // of the 100 written
        std::int64_t played;  // let go of before the drop
        std::int64_t restart; // a stream that started there, or -1
        std::int64_t written; // after the drop
        std::optional<SinkLedger::Rewrite> rewrite;
    } cases[] = {
        {.name = "nothing after the end written yet", .after = 3, .sent = 100, .played = 0,
         .restart = -1, .written = 100, .rewrite = std::nullopt},
        {.name = "written, not yet sent", .after = 1, .sent = 30, .played = 0, .restart = -1,
         .written = 40, .rewrite = std::nullopt},
        {.name = "sent beyond the end: silenced from it", .after = 1, .sent = 100, .played = 0,
         .restart = -1, .written = 40, .rewrite = {{40, 60}}},
        {.name = "played beyond the end: silenced from there", .after = 1, .sent = 100,
         .played = 55, .restart = -1, .written = 55, .rewrite = {{55, 45}}},
        {.name = "a later stream: its own offsets", .after = 1, .sent = 100, .played = 0,
         .restart = 20, .written = 40, .rewrite = {{20, 60}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SinkLedger ledger;
        write(ledger, 40);
        ledger.segmentEnded(1);
        write(ledger, 40);
        ledger.segmentEnded(2);
        write(ledger, 20);
        ledger.sentBytes(static_cast<std::size_t>(c.sent));
        ledger.keepFrom(c.played);
        if (c.restart >= 0) {
            ledger.restartAt(c.restart);
            ledger.sentBytes(static_cast<std::size_t>(c.sent - c.restart));
        }
        const std::optional<SinkLedger::Rewrite> rewrite = ledger.dropAfter(c.after);
        EXPECT_EQ(ledger.written(), c.written);
        ASSERT_EQ(rewrite.has_value(), c.rewrite.has_value());
        if (!rewrite)
            continue;
        EXPECT_EQ(rewrite->offset, c.rewrite->offset);
        EXPECT_EQ(rewrite->silence, c.rewrite->silence);
        // The next bytes go where the silence began, and the dropped ends are gone.
        ledger.rewound();
        EXPECT_EQ(ledger.sent(), c.written);
        EXPECT_TRUE(ledger.nextPlace().absolute);
        EXPECT_EQ(ledger.nextPlace().offset, rewrite->offset);
        EXPECT_EQ(ledger.passEnd(), 1u);
        EXPECT_EQ(ledger.nextEnd(), nullptr);
    }
}
