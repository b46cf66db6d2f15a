/*
 * Checks the binary frames in both directions: the bytes of outgoing requests and settings writes,
 * the checksum they carry, and the window to which an incoming frame is delivered. The building
 * and checksum tests are pure comparisons of bytes. The routing tests register two probe windows
 * with the shared link manager and call RouteFrame, mostly from a worker thread while the test
 * thread runs the UI loop. That loop has to keep running, because the worker's send waits until
 * the window has handled the frame.
 */
#include "link/frame.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "link/link_manager.h"
#include "link/link_messages.h"
#include "platform/plain_ui_loop.h"
#include "platform/window_registry.h"
#include "support/window_probe.h"

namespace xdsl {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::span<const uint8_t> data) {
    return Bytes(data.begin(), data.end());
}

struct RequestCase {
    const char* name;
    // Filled in by the parameter list, so the test body only compares two byte vectors.
    Bytes built;
    Bytes expected;
};

// Test listings show the case's name instead of its bytes.
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestFrameTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestFrameTest, BuildsExactBytes) {
    EXPECT_EQ(GetParam().built, GetParam().expected);
}

// The two bytes before 0x0D hold the checksum, high byte first. For record 50 the number goes into
// byte 3 as 0x32, the sum is 10 + 02 + 32 + 00 + 01 + 01 = 0x46, and 0x10000 - 0x46 gives 0xFFBA.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestFrameTest,
    ::testing::Values(RequestCase{"Handshake",
                                  ToBytes(BuildHandshakeRequest()),
                                  {0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEC, 0x0D, 0x3E}},
                      RequestCase{"SettingsRead",
                                  ToBytes(BuildSettingsReadRequest()),
                                  {0x7E, 0x10, 0x03, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEA, 0x0D, 0x3E}},
                      RequestCase{"Record1",
                                  ToBytes(BuildRecordRequest(1)),
                                  {0x7E, 0x10, 0x02, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEB, 0x0D, 0x3E}},
                      RequestCase{"Record2",
                                  ToBytes(BuildRecordRequest(2)),
                                  {0x7E, 0x10, 0x02, 0x02, 0x00, 0x01, 0x01, 0xFF, 0xEA, 0x0D, 0x3E}},
                      RequestCase{"Record50",
                                  ToBytes(BuildRecordRequest(50)),
                                  {0x7E, 0x10, 0x02, 0x32, 0x00, 0x01, 0x01, 0xFF, 0xBA, 0x0D, 0x3E}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChecksumCase {
    const char* name;
    Bytes data;
    size_t start;
    // May reach past the end of the data; the sum then stops at the last byte.
    size_t count;
    uint16_t expected;
};

void PrintTo(const ChecksumCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameChecksumTest : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(FrameChecksumTest, ReturnsTwosComplementOfSignedSum) {
    const ChecksumCase& c = GetParam();
    EXPECT_EQ(FrameChecksum(c.data, c.start, c.count), c.expected);
}

// Bytes are added as signed values. 0x90 counts as -112, so the negated sum is 112, or 0x0070, and
// 0x01 with 0xFF is 1 - 1 = 0. In the handshake header the leading 0x7E is left out by starting at
// 1, and the seventh byte summed is the still empty high checksum byte, so the sum is 0x14 and the
// result 0xFFEC.
INSTANTIATE_TEST_SUITE_P(
    Sums, FrameChecksumTest,
    ::testing::Values(ChecksumCase{"HandshakeHeader", {0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00}, 1, 7, 0xFFEC},
                      ChecksumCase{"HighByteCountsNegative", {0x90}, 0, 1, 0x0070},
                      ChecksumCase{"ZeroSumStaysZero", {0x01, 0xFF}, 0, 2, 0x0000},
                      ChecksumCase{"NoBytes", {}, 0, 7, 0x0000},
                      // 600 * 127 = 76200, which is 10664 modulo 65536.
                      ChecksumCase{"SumWrapsModulo65536", Bytes(600, 0x7F), 0, 600, 0x10000 - 10664},
                      ChecksumCase{"CountPastEndStopsAtEnd", {0x7E, 0x10, 0x05}, 1, 100, 0x10000 - 0x15},
                      ChecksumCase{"StartPastEndSumsNothing", {0x7E, 0x10}, 5, 3, 0x0000}),
    [](const auto& info) { return std::string(info.param.name); });

std::array<uint8_t, kSettingsRecordLength> SampleRecord() {
    std::array<uint8_t, kSettingsRecordLength> record{};
    for (size_t i = 0; i < record.size(); ++i) {
        // The step of 7 is odd, so values repeat only after 256 bytes. No two bytes of the record
        // are equal, and a shifted or swapped byte shows up.
        record[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return record;
}

// The checksum follows the 6 header bytes and the 94 record bytes, high byte first.
uint16_t StoredChecksum(std::span<const uint8_t> frame) {
    return static_cast<uint16_t>(frame[100] << 8 | frame[101]);
}

TEST(SettingsWriteTest, WrapsRecordInEnvelope) {
    auto record = SampleRecord();
    auto frame = BuildSettingsWrite(record);
    // 6 header bytes, 94 of record, 2 of checksum and 2 closing bytes. The test stops on another
    // size because the fixed offsets below depend on it.
    ASSERT_EQ(frame.size(), 104u);
    // The last header byte, 0x5E, is the record length, 94.
    EXPECT_EQ(ToBytes(std::span(frame).first(6)), (Bytes{0x7E, 0x10, 0x03, 0x02, 0x00, 0x5E}));
    EXPECT_EQ(ToBytes(std::span(frame).subspan(6, 94)), ToBytes(record));
    EXPECT_EQ(frame[102], 0x0D);
    EXPECT_EQ(frame[103], 0x3E);
}

TEST(SettingsWriteTest, ChecksumOfZeroRecordCoversHeaderOnly) {
    // 10 + 03 + 02 + 00 + 5E = 0x73.
    EXPECT_EQ(StoredChecksum(BuildSettingsWrite(std::array<uint8_t, kSettingsRecordLength>{})), 0x10000 - 0x73);
}

struct PayloadChange {
    const char* name;
    // Position in the record; in the frame it is 6 higher, so indexes 0 and 1 land on bytes 6 and
    // 7, the last two that the checksum covers.
    size_t index;
    uint8_t value;
    int sumChange;  // how the sum over bytes 1 to 7 moves; 0 when the byte is not covered
};

void PrintTo(const PayloadChange& c, std::ostream* os) {
    *os << c.name;
}

class SettingsWriteCoverageTest : public ::testing::TestWithParam<PayloadChange> {};

// Starts from an all-zero record, so changing one byte moves the sum by that byte's signed value
// alone. The difference is compared in 16 bits because it can wrap: for 0x80 the checksum goes
// from 0xFF8D to 0x000D, and the difference 0xFF80 equals -128 in 16 bits.
TEST_P(SettingsWriteCoverageTest, ChecksumFollowsOnlyTheFirstTwoPayloadBytes) {
    const PayloadChange& c = GetParam();
    std::array<uint8_t, kSettingsRecordLength> record{};
    const uint16_t before = StoredChecksum(BuildSettingsWrite(record));
    record[c.index] = c.value;
    const uint16_t after = StoredChecksum(BuildSettingsWrite(record));
    // A higher sum gives a lower checksum.
    EXPECT_EQ(static_cast<uint16_t>(before - after), static_cast<uint16_t>(c.sumChange));
}

INSTANTIATE_TEST_SUITE_P(Payload, SettingsWriteCoverageTest,
                         ::testing::Values(PayloadChange{"FirstByteRaisesSum", 0, 0x05, 5},
                                           PayloadChange{"SecondByteRaisesSum", 1, 0x7F, 127},
                                           PayloadChange{"FirstByte0x80LowersSum", 0, 0x80, -128},
                                           PayloadChange{"SecondByte0xFFLowersSum", 1, 0xFF, -1},
                                           PayloadChange{"ThirdByteNotCovered", 2, 0x42, 0},
                                           PayloadChange{"LastByteNotCovered", 93, 0xFF, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Target { None, Handshake, Data };

// Both windows are registered in each test, so a frame sent to the wrong one is caught as well as
// a missing one.
class FrameRoutingTest : public ::testing::Test {
  protected:
    FrameRoutingTest() {
        CLinkManager::Instance()->SetHandshakeWindow(m_handshake.Handle());
        CLinkManager::Instance()->SetDataWindow(m_data.Handle());
    }
    // The link manager outlives the fixture, so the handles are cleared before the probes are
    // destroyed.
    ~FrameRoutingTest() override {
        CLinkManager::Instance()->SetHandshakeWindow(0);
        CLinkManager::Instance()->SetDataWindow(0);
    }

    // Routes from a worker thread, as the receive thread does, while this (UI) thread runs the
    // loop. The send is synchronous, so once RouteFrame has returned every delivery is recorded.
    void RouteFromWorker(const Bytes& frame, size_t length) {
        std::atomic<bool> routed = false;
        std::thread worker([&] {
            RouteFrame(frame.data(), length);
            routed = true;
        });
        // Joining straight away would deadlock: the worker waits for this thread to handle the
        // message, and this thread would be waiting for the worker.
        bool finished =
            m_loop.RunUntil([&] { return routed.load(); }, std::chrono::seconds(10), std::chrono::milliseconds(5));
        // Comes before the assertion, which returns from the function on failure; destroying a
        // thread that was not joined ends the program.
        worker.join();
        ASSERT_TRUE(finished);
    }

    CPlainUiLoop m_loop;
    test::CWindowProbe m_handshake;
    test::CWindowProbe m_data;
};

struct RouteCase {
    const char* name;
    Bytes frame;
    size_t length;  // what the receive thread passes; may be less than the buffer
    Target target;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the case parameter to the routing fixture, which the plain tests below use without one.
class FrameRoutingTableTest : public FrameRoutingTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(FrameRoutingTableTest, DeliversToTheWindowOfItsType) {
    const RouteCase& c = GetParam();
    RouteFromWorker(c.frame, c.length);
    // For Target::None this picks the data window as expected and the handshake window as other,
    // so the two emptiness checks together cover both.
    const test::CWindowProbe& expected = c.target == Target::Handshake ? m_handshake : m_data;
    const test::CWindowProbe& other = c.target == Target::Handshake ? m_data : m_handshake;
    EXPECT_TRUE(other.ReceivedMessages().empty());
    if (c.target == Target::None) {
        EXPECT_TRUE(expected.ReceivedMessages().empty());
        return;
    }
    ASSERT_EQ(expected.ReceivedMessages().size(), 1u);
    const auto& received = expected.ReceivedMessages()[0];
    EXPECT_EQ(received.kind, test::CWindowProbe::Kind::Frame);
    EXPECT_EQ(received.frame, Bytes(c.frame.begin(), c.frame.begin() + static_cast<ptrdiff_t>(c.length)));
    EXPECT_EQ(received.type, c.frame[2]);
    // A frame that ends before byte 3 is reported with operation 0, as in the three-byte case.
    EXPECT_EQ(received.operation, c.length > 3 ? c.frame[3] : 0);
    // The window sees a private copy, not the receive thread's buffer.
    EXPECT_NE(received.address, c.frame.data());
}

const Bytes kHandshakeReply = {0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xED, 0x0D, 0x3E};

// Byte 2 selects the window. Type 1 is delivered even with a wrong checksum, type 2 whatever byte
// 3 holds, and type 3 only when byte 3 is present and equals 1. In the last case a router that
// ignored the length would read the 0x01 and deliver to the handshake window.
INSTANTIATE_TEST_SUITE_P(
    Types, FrameRoutingTableTest,
    ::testing::Values(
        RouteCase{"Type1ToHandshake", kHandshakeReply, kHandshakeReply.size(), Target::Handshake},
        RouteCase{"Type1BadChecksumStillToHandshake",
                  {0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x00, 0x12, 0x34, 0x0D, 0x3E},
                  11,
                  Target::Handshake},
        RouteCase{"Type2AnyIndexToData", {0x7E, 0x10, 0x02, 0x07, 0x00, 0x02, 0x3E}, 7, Target::Data},
        RouteCase{"Type3Op1ToData", {0x7E, 0x10, 0x03, 0x01, 0x00, 0x00, 0xFF, 0xEC, 0x0D, 0x3E}, 10, Target::Data},
        RouteCase{"Type3Op2Dropped", {0x7E, 0x10, 0x03, 0x02, 0x00, 0x00, 0xFF, 0xEB, 0x0D, 0x3E}, 10, Target::None},
        RouteCase{"Type3WithoutByte3Dropped", {0x7E, 0x10, 0x03}, 3, Target::None},
        RouteCase{"Type0Dropped", {0x7E, 0x10, 0x00, 0x01, 0x3E}, 5, Target::None},
        RouteCase{"Type4Dropped", {0x7E, 0x10, 0x04, 0x01, 0x3E}, 5, Target::None},
        RouteCase{"ThreeBytesHaveAType", {0x7E, 0x10, 0x01}, 3, Target::Handshake},
        // The buffer holds a type byte, but the assembly ended before it.
        RouteCase{"TwoBytesDropped", {0x7E, 0x3E, 0x01}, 2, Target::None}),
    [](const auto& info) { return std::string(info.param.name); });

// The loop is not run here, so the message can only have arrived through a direct call during
// RouteFrame.
TEST_F(FrameRoutingTest, RouteOnUiThread_CallsHandlerDirectly) {
    RouteFrame(kHandshakeReply.data(), kHandshakeReply.size());
    ASSERT_EQ(m_handshake.ReceivedMessages().size(), 1u);
    EXPECT_EQ(m_handshake.ReceivedMessages()[0].frame, kHandshakeReply);
}

TEST_F(FrameRoutingTest, NoOrDeadWindow_FrameLostWithoutBlocking) {
    CLinkManager::Instance()->SetHandshakeWindow(0);
    RouteFromWorker(kHandshakeReply, kHandshakeReply.size());
    // Registering and then unregistering gives a handle that was once valid but no longer has a
    // window behind it.
    WindowHandle dead = CWindowRegistry::Instance().Register([](const Message&) -> intptr_t { return 0; });
    CWindowRegistry::Instance().Unregister(dead);
    CLinkManager::Instance()->SetDataWindow(dead);
    // Type 2 goes to the data window, so this frame meets the dead handle, while the frame before
    // it met handle 0.
    RouteFromWorker({0x7E, 0x10, 0x02, 0x01, 0x3E}, 5);
    EXPECT_TRUE(m_handshake.ReceivedMessages().empty());
    EXPECT_TRUE(m_data.ReceivedMessages().empty());
}

}  // namespace
}  // namespace xdsl
