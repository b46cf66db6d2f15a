/*
 * Checks the send queue alone, then the process-wide CLinkManager: its value map and bit table,
 * its send queue, and the opening and closing of its port. Tests that need a device open the slave
 * side of a pseudo-terminal, call MarkConnected() and read at the master side what SendNext()
 * wrote. Change numbers are compared with one read in the same test, since the manager is shared
 * and its count does not start afresh for each test.
 */
#include "link/link_manager.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>

#include "link/connect.h"
#include "link/stats_keys.h"
#include "support/pty_pair.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

// Every byte of the block carries the same mark, so front() is enough to tell which block it is.
std::vector<uint8_t> Block(uint8_t first, size_t length = 3) {
    std::vector<uint8_t> block(length, first);
    return block;
}

// The manager is process-wide: every test leaves it idle and empty.
class LinkManagerTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        auto* link = CLinkManager::Instance();
        link->Disconnect();
        // The threads are stopped before anything is cleared, because one still running could fill
        // the queue or the values again.
        link->StopAllThreads(5s);
        link->ClearSendQueue();
        link->ClearValues();
        link->ClearBits();
    }
    CLinkManager& link = *CLinkManager::Instance();
};

TEST(SendQueue, The102ndBlockDropsTheOldest) {
    CSendQueue queue;
    // Blocks 0 to 101 go in and the queue keeps 101 of them. Push() still returns true when full,
    // since it makes room by dropping the head.
    for (int i = 0; i < 102; ++i) {
        auto block = Block(static_cast<uint8_t>(i));
        ASSERT_TRUE(queue.Push(block.data(), static_cast<int>(block.size())));
    }
    EXPECT_EQ(queue.Count(), 101u);
    ASSERT_NE(queue.Head(), nullptr);
    EXPECT_EQ(queue.Head()->front(), 1);  // block 0 is gone, block 1 is at the head
}

TEST(SendQueue, RefusesMissingDataAndEmptyBlocks) {
    CSendQueue queue;
    uint8_t byte = 7;
    // The pointer is valid in the first two calls, so the length alone causes the refusal; the
    // third has a valid length and no data.
    EXPECT_FALSE(queue.Push(&byte, 0));
    EXPECT_FALSE(queue.Push(&byte, -1));
    EXPECT_FALSE(queue.Push(nullptr, 1));
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_FALSE(queue.Pop());
    EXPECT_EQ(queue.Head(), nullptr);
}

TEST_F(LinkManagerTest, ValueMapIsExactAndCaseSensitive) {
    link.SetValue("status", "linking");
    link.SetValue("status", "Connected");
    EXPECT_EQ(link.GetValues().Get("status"), "Connected");
    // A key that is not in the map reads as an empty string, so a caller cannot tell it from a key
    // set to one.
    EXPECT_EQ(link.GetValues().Get("Status"), "");
    link.ClearValues();
    EXPECT_EQ(link.GetValues().Get("status"), "");
}

TEST_F(LinkManagerTest, StatisticsValuesComeInKeyOrderWithTheirChangeNumber) {
    const uint64_t generation = link.ReplaceValues({{"mode", "ADSL2+"}, {"delay_dn", "8"}, {"other", "kept"}});
    StatsValues stats = link.GetStatsValues();
    EXPECT_EQ(stats.generation, generation);
    // Slot i belongs to kStatsKeys[i]. The loop would still pass if the keys were reordered; the
    // fixed slots checked after it, 1 for mode and 23 for delay_dn, would not.
    for (size_t i = 0; i < kStatsKeys.size(); ++i) {
        const std::string expected = link.GetValues().Get(std::string(kStatsKeys[i]));
        EXPECT_EQ(stats.values[i], expected) << kStatsKeys[i];
    }
    EXPECT_EQ(stats.values[1], "ADSL2+");
    EXPECT_EQ(stats.values[23], "8");
    EXPECT_EQ(stats.values[0], "");
}

TEST_F(LinkManagerTest, EveryChangeOfTheValueMapHasANewNumberAndReadsChangeNothing) {
    const uint64_t before = link.ValuesGeneration();
    link.ReplaceValues({{"status", "Connected"}});
    // Only inequality is checked here; the snapshot test below is the one that relies on each
    // ReplaceValues() adding exactly one.
    const uint64_t replaced = link.ValuesGeneration();
    EXPECT_NE(replaced, before);
    link.GetValues().Get("status");
    EXPECT_EQ(link.ValuesGeneration(), replaced);
    link.SetValue("mode", "ADSL2+");
    EXPECT_NE(link.ValuesGeneration(), replaced);
    const uint64_t set = link.ValuesGeneration();
    link.ClearValues();
    EXPECT_NE(link.ValuesGeneration(), set);
}

TEST_F(LinkManagerTest, BitTableCopyHoldsWhatWasAppended) {
    EXPECT_TRUE(link.GetBits().empty());
    // The two ends of the uint16_t range, expected back in the order they were appended.
    link.AppendBit(65535);
    link.AppendBit(0);
    EXPECT_EQ(link.GetBits(), (std::vector<uint16_t>{65535, 0}));
}

// A thread refills the value map and the bit table as the statistics and bit parsers do, each set
// written whole with one mark (the refill's number in every value, the table's every entry);
// a reader taking snapshots meanwhile never sees two marks in one set, nor a change number that
// belongs to another set. Reading key by key, each under its own lock, shows mixed sets at once.
TEST_F(LinkManagerTest, SnapshotsNeverMixTwoRefills) {
    constexpr int kRefills = 4000;
    // The writer is the only one changing the map, so refill i gets change number base + i. After
    // refill 7 every value reads "7" and the number is base + 7.
    const uint64_t base = link.ValuesGeneration();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= kRefills; ++i) {
            std::map<std::string, std::string> values;
            for (std::string_view key : kStatsKeys) {
                values.emplace(std::string(key), std::to_string(i));
            }
            link.ReplaceValues(std::move(values));
            // The table's size runs from 256 to 511 entries and changes with each refill, so the
            // reader meets tables of changing length as well as changing content.
            link.ReplaceBits(std::vector<uint16_t>(static_cast<size_t>(256 + i % 256), static_cast<uint16_t>(i)));
        }
        done = true;
    });
    int mixedValues = 0;
    int wrongNumber = 0;
    int mixedBits = 0;
    int snapshots = 0;
    // The second condition makes sure of one snapshot even if the writer has finished before the
    // loop starts.
    while (!done || snapshots == 0) {
        const LinkValues values = link.GetValues();
        const std::string first = values.Get(std::string(kStatsKeys[0]));
        for (std::string_view key : kStatsKeys) {
            mixedValues += values.Get(std::string(key)) != first;
        }
        // Until the first refill the map is empty, and std::stoul would throw on the empty string.
        if (!first.empty() && values.generation - base != std::stoul(first)) {
            ++wrongNumber;
        }
        const std::vector<uint16_t> bits = link.GetBits();
        // Counts the entries equal to the first one; a total short of the size means two marks in
        // one table. The 0 stands in for front(), which must not be called on an empty vector, and
        // 0 matches of 0 entries is no mismatch.
        mixedBits += std::count(bits.begin(), bits.end(), bits.empty() ? 0 : bits.front()) !=
                     static_cast<std::ptrdiff_t>(bits.size());
        ++snapshots;
    }
    writer.join();
    EXPECT_EQ(mixedValues, 0);
    EXPECT_EQ(wrongNumber, 0);
    EXPECT_EQ(mixedBits, 0);
    EXPECT_EQ(link.GetValues().Get("status"), std::to_string(kRefills));
    EXPECT_GT(snapshots, 1);
}

TEST_F(LinkManagerTest, BlocksWaitWhileIdleAndSendNextKeepsThem) {
    auto block = Block(1);
    ASSERT_TRUE(link.QueueSend(block.data(), 3));
    // With no connection SendNext() must leave the block at the head rather than take it and lose
    // it.
    link.SendNext();
    EXPECT_EQ(link.SendQueueCount(), 1u);
    // Disconnect while idle changes nothing.
    link.Disconnect();
    EXPECT_EQ(link.SendQueueCount(), 1u);
    EXPECT_EQ(link.IsConnected(), 0);
}

TEST_F(LinkManagerTest, FailedOpenLeavesNoThreadBehind) {
    ASSERT_TRUE(StartLinkThreads());
    // The ids are taken while the threads run, since they are needed after the failed open to see
    // whether the threads have ended.
    ThreadId receive = link.GetReceiveThread();
    ThreadId send = link.GetSendThread();
    EXPECT_FALSE(OpenLinkPort("/nonexistent/ttyUSB9"));
    EXPECT_EQ(link.IsConnected(), 0);
    EXPECT_NE(link.LastOpenError(), 0);
    // Both threads end on the stop they were sent: a post to them then fails.
    auto ended = [&] { return !PostThreadMessage(receive, WM_USER, 0, 0) && !PostThreadMessage(send, WM_USER, 0, 0); };
    // The threads end in their own time after the stop, so this polls for up to 5 s and leaves as
    // soon as both posts fail.
    for (int i = 0; i < 500 && !ended(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(ended());
}

TEST_F(LinkManagerTest, SecondOpenFailsWhileAPortIsOpen) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    ASSERT_TRUE(link.OpenPort(0, pty.SlavePath()));
    EXPECT_TRUE(link.MarkConnected());
    CPtyPair other;
    EXPECT_FALSE(link.OpenPort(0, other.SlavePath()));
    link.Disconnect();
    EXPECT_TRUE(link.OpenPort(0, other.SlavePath()));  // the first port was closed
    EXPECT_TRUE(link.MarkConnected());
}

TEST_F(LinkManagerTest, ConnectedQueueSendsOldestFirstOneBlockPerStep) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    ASSERT_TRUE(link.OpenPort(0, pty.SlavePath()));
    EXPECT_TRUE(link.MarkConnected());
    for (uint8_t b : {'a', 'b'}) {
        // b lives for one pass of the loop only, so the queue has to hold its own copy of the byte
        // for the reads below to match.
        ASSERT_TRUE(link.QueueSend(&b, 1));
    }
    link.SendNext();
    EXPECT_EQ(pty.ReadMaster(1, 2s), std::vector<uint8_t>{'a'});
    EXPECT_EQ(link.SendQueueCount(), 1u);
    link.SendNext();
    EXPECT_EQ(pty.ReadMaster(1, 2s), std::vector<uint8_t>{'b'});
    EXPECT_EQ(link.SendQueueCount(), 0u);
}

TEST_F(LinkManagerTest, BlockLongerThanTheWriteBufferIsRefused_TheLongestOneGoesOutWhole) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    ASSERT_TRUE(link.OpenPort(0, pty.SlavePath()));
    EXPECT_TRUE(link.MarkConnected());
    std::vector<uint8_t> tooLong(CLinkManager::kWriteBufferSize + 1, 'x');
    // The refusal comes when the block is queued, so an oversized block never reaches the head,
    // where it would hold up those behind it.
    EXPECT_FALSE(link.QueueSend(tooLong.data(), static_cast<int>(tooLong.size())));
    EXPECT_EQ(link.SendQueueCount(), 0u);

    std::vector<uint8_t> longest(CLinkManager::kWriteBufferSize, 'y');
    ASSERT_TRUE(link.QueueSend(longest.data(), static_cast<int>(longest.size())));
    link.SendNext();
    EXPECT_EQ(pty.ReadMaster(longest.size(), 2s), longest);
    EXPECT_EQ(link.SendQueueCount(), 0u);
}

TEST_F(LinkManagerTest, ConcurrentDisconnectsEndIdleWithoutDeadlock) {
    for (int round = 0; round < 20; ++round) {
        CPtyPair pty;
        ASSERT_TRUE(pty.Valid());
        // OpenPort() fails while a port is open, so from the second round on this also proves that
        // the round before closed its port.
        ASSERT_TRUE(link.OpenPort(0, pty.SlavePath()));
        EXPECT_TRUE(link.MarkConnected());
        link.MarkReady();
        std::thread a([&] { link.Disconnect(); });
        std::thread b([&] { link.Disconnect(); });
        // A deadlock between the two calls would show here as a join() that does not return.
        a.join();
        b.join();
        EXPECT_EQ(link.IsConnected(), 0);
        EXPECT_EQ(link.IsReady(), 0);
    }
}

}  // namespace
}  // namespace xdsl
