// The chain of track queues an output plays: each track's end is marked where it falls, the
// output holds at the last end while another track is expected, and dropped tracks are gone.
#include "audio/pcm/PcmChain.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::shared_ptr<PcmQueue> queueOf(std::vector<std::uint8_t> bytes, bool finished = true)
{
    // The capacity is far above the few bytes these tests push, so a push needs no reader to make
    // room for it.
    auto queue = std::make_shared<PcmQueue>(1024);
    queue->push(std::move(bytes));
    if (finished)
        queue->finish();
    return queue;
}

// Stands in for the output: it reads the chain block by block and keeps the bytes, the place of
// each track's end and whether the chain is over. Its record carries on from one drain() to the
// next.
struct Reader {
    explicit Reader(PcmChain& c) : chain(c) {}

    PcmChain& chain;
    std::vector<std::uint8_t> got;
    std::vector<std::pair<unsigned, std::size_t>> ends; // segment, bytes read when it ended
    bool end = false;

    // Reads until a read comes back empty-handed.
    void drain(std::size_t block = 4)
    {
        for (;;) {
            std::vector<std::uint8_t> buffer(block);
            const PcmChain::Read read = chain.read(buffer.data(), block);
            got.insert(got.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(read.bytes));
            // The bytes of this read are already added, so the position recorded is the one just
            // after the track's last byte.
            if (read.segmentEnded)
                ends.emplace_back(*read.segmentEnded, got.size());
            end = read.end;
            // A read may bring no bytes and still mark a track's end. That is not running dry, so
            // the loop goes on.
            if (read.end || (read.bytes == 0 && !read.segmentEnded))
                return;
        }
    }
};

TEST(PcmChain, MarksEachEndAndNeverReadsAcrossIt)
{
    PcmChain chain(queueOf({1, 2, 3, 4, 5, 6}));
    chain.expectNext(true);
    // Tracks are numbered from 0, so the first one appended is 1.
    ASSERT_EQ(chain.append(queueOf({7, 8, 9, 10, 11, 12})), 1u);
    chain.expectNext(false);
    Reader reader(chain);
    reader.drain(4);
    EXPECT_EQ(reader.got, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Six bytes do not divide into blocks of four, so the first track's last read must come back
    // short, with two bytes. A read that ran on into the next track would put the first end at 8.
    EXPECT_EQ(reader.ends, (std::vector<std::pair<unsigned, std::size_t>>{{0, 6}, {1, 12}}));
    EXPECT_TRUE(reader.end);
    EXPECT_FALSE(chain.append(queueOf({13}))) << "nothing joins a chain that has ended";
}

TEST(PcmChain, HoldsAtTheLastEndWhileAnotherTrackIsExpected)
{
    int wakes = 0;
    PcmChain chain(queueOf({1, 2}));
    chain.setWake([&] { ++wakes; });
    chain.expectNext(true);
    Reader reader(chain);
    reader.drain();
    EXPECT_EQ(reader.ends.size(), 1u) << "the first track's end is marked at once";
    EXPECT_FALSE(reader.end) << "but the output holds for the next";

    chain.append(queueOf({3, 4}));
    // An output holding at the end has to be told that there is more to read. At least one wake is
    // asked for, as other calls may wake it too.
    EXPECT_GE(wakes, 1);
    reader.drain();
    EXPECT_EQ(reader.got, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(reader.end) << "still expecting: nobody said otherwise";
    chain.expectNext(false);
    reader.drain();
    EXPECT_TRUE(reader.end);
}

TEST(PcmChain, DroppedTracksAreNeverReadAndTheChainEndsAtTheKeptOne)
{
    PcmChain chain(queueOf({1, 2}));
    chain.expectNext(true);
    chain.append(queueOf({3, 4}));
    Reader reader(chain);
    std::vector<std::uint8_t> buffer(2);
    chain.read(buffer.data(), 2); // the first track, to its end
    chain.dropAfter(0);
    chain.expectNext(false);
    reader.drain();
    // The first track's bytes went into the separate buffer, so anything here would come from the
    // dropped track.
    EXPECT_TRUE(reader.got.empty());
    EXPECT_TRUE(reader.end);
}

TEST(PcmChain, AnotherTrackCanFollowADroppedOne)
{
    PcmChain chain(queueOf({1, 2}));
    chain.expectNext(true);
    chain.append(queueOf({3, 4}));
    chain.dropAfter(0);
    // The dropped track's number, 1, is not used again, so an end marked 2 can only mean the new
    // track.
    EXPECT_EQ(chain.append(queueOf({5, 6})), 2u);
    chain.expectNext(false);
    Reader reader(chain);
    reader.drain();
    EXPECT_EQ(reader.got, (std::vector<std::uint8_t>{1, 2, 5, 6}));
    EXPECT_EQ(reader.ends, (std::vector<std::pair<unsigned, std::size_t>>{{0, 2}, {2, 4}}));
}

} // namespace

// A track queued behind the playing one holds only its waiting size until the output reaches
// it, then fills to its whole capacity; nothing is lost or reordered on the way.
TEST(PcmQueue, AWaitingTrackFillsToItsWaitingSizeUntilItIsFirstRead)
{
    PcmQueue queue(1024, 256);
    std::atomic<int> pushed{0};
    std::thread producer([&] {
        for (int i = 0; i < 64; ++i) {
            // A push that is refused ends the producer, without finishing the queue.
            if (!queue.push(std::vector<std::uint8_t>(64, std::uint8_t(i))))
                return;
            ++pushed;
        }
        queue.finish();
    });
    // Waits up to about a second for the count, then 20 ms more, so that a push beyond the limit
    // would be seen. It returns the count reached, not the one asked for.
    const auto waitFor = [&](int count) {
        for (int i = 0; i < 500 && pushed < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // and no further
        return pushed.load();
    };
    EXPECT_EQ(waitFor(4), 4) << "256 bytes while waiting";
    std::vector<std::uint8_t> got(64);
    ASSERT_EQ(queue.read(got.data(), 64).bytes, 64u);
    // The 1024 bytes hold 16 blocks of 64, and the one already read makes 17.
    EXPECT_EQ(waitFor(17), 17) << "1024 bytes once read";
    std::vector<std::uint8_t> all = got;
    for (PcmQueue::Read read; !read.end;) {
        read = queue.read(got.data(), 64);
        all.insert(all.end(), got.begin(), got.begin() + std::ptrdiff_t(read.bytes));
        // No bytes and no end means that the producer has not caught up yet, so it gets a moment
        // to push more.
        if (read.bytes == 0 && !read.end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Joined only after everything is read: the producer pushes 4096 bytes in all, four times the
    // capacity, and could not finish without a reader.
    producer.join();
    ASSERT_EQ(all.size(), 64u * 64u);
    // Each block is filled with its own number, so byte 130 must be 130 / 64 = 2. A lost, repeated
    // or misplaced block shows at its first byte.
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], std::uint8_t(i / 64)) << i;
}
