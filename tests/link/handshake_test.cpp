/*
 * Drives CHandshake with a manual clock against a link opened on a pseudo-terminal, checking when
 * it queues requests, which replies end it and when it gives up. Tests move the clock and then
 * call Poll(), or hand a reply straight to OnFrame(). What the handshake sends lands in the shared
 * manager's send queue, where a test counts it or writes it out with SendNext() and reads it at
 * the master side.
 */
#include "link/handshake.h"

#include <gtest/gtest.h>

#include "link/keep_alive_thread.h"
#include "link/link_manager.h"
#include "support/manual_clock.h"
#include "support/pty_pair.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The status goes in at index 6. A length of 10 cuts off the closing 0x3E, and a length above 11
// pads with more 0x3E.
Bytes Reply(uint8_t status, uint8_t byte1 = 0x10, size_t length = 11) {
    Bytes reply{0x7E, byte1, 0x01, 0x01, 0x00, 0x01, status, 0xFF, 0xED, 0x0D, 0x3E};
    reply.resize(length, 0x3E);
    return reply;
}

// A connected link over a pseudo-terminal with no send thread: the test reads the queue itself.
class HandshakeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_pty.Valid());
        ASSERT_TRUE(m_link.OpenPort(0, m_pty.SlavePath()));
        EXPECT_TRUE(m_link.MarkConnected());
        // The manager outlives each test, so blocks left in its queue would spoil the counts.
        m_link.ClearSendQueue();
        m_handshake.Start();
    }
    void TearDown() override {
        m_link.Disconnect();
        m_link.ClearSendQueue();
    }
    test::CManualClock m_clock;
    CPtyPair m_pty;
    CLinkManager& m_link = *CLinkManager::Instance();
    // Declared after m_clock because members are initialised in declaration order and this one is
    // built from the clock.
    CHandshake m_handshake{m_clock};
};

// The first request goes out at the first poll, so that no connect waits a period for nothing;
// the next ones every two seconds.
TEST_F(HandshakeTest, RequestLeavesAtOnceThenEveryTwoSeconds) {
    EXPECT_EQ(m_handshake.Text(), "Initializing Modem!");
    EXPECT_EQ(m_handshake.NextDue(), m_clock.Now());
    m_handshake.Poll();
    EXPECT_EQ(m_link.SendQueueCount(), 1u);
    EXPECT_EQ(m_handshake.NextDue(), m_clock.Now() + 2000ms);
    m_clock.Advance(1999ms);
    m_handshake.Poll();
    EXPECT_EQ(m_handshake.RequestsQueued(), 1);
    m_clock.Advance(1ms);
    m_handshake.Poll();
    EXPECT_EQ(m_handshake.RequestsQueued(), 2);
    m_link.SendNext();
    EXPECT_EQ(m_pty.ReadMaster(11, 2s), (Bytes{0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEC, 0x0D, 0x3E}));
}

TEST_F(HandshakeTest, RepliesThatFailTheTestsAreIgnored) {
    // Each reply is wrong in one respect: status 1 instead of 0, second byte 0x11 instead of 0x10,
    // 10 bytes instead of 11.
    const Bytes ignored[] = {Reply(1), Reply(0, 0x11), Reply(0, 0x10, 10)};
    for (const auto& reply : ignored) {
        EXPECT_FALSE(m_handshake.OnFrame(reply.data(), reply.size()));
        EXPECT_EQ(m_handshake.GetState(), CHandshake::Waiting);
    }
    EXPECT_FALSE(m_handshake.OnFrame(nullptr, 0));
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
}

TEST_F(HandshakeTest, StatusZeroEndsItAndQueuesFiveKeepAliveLines) {
    auto reply = Reply(0);
    EXPECT_TRUE(m_handshake.OnFrame(reply.data(), reply.size()));
    EXPECT_EQ(m_handshake.GetState(), CHandshake::Done);
    // No Poll() ran, so no request is in the queue and the count is the keep-alive lines alone.
    ASSERT_EQ(m_link.SendQueueCount(), 5u);
    for (int i = 0; i < 5; ++i) {
        m_link.SendNext();
        auto line = m_pty.ReadMaster(6, 2s);
        EXPECT_EQ(std::string(line.begin(), line.end()), "tulep\n");
    }
}

TEST_F(HandshakeTest, SixtySecondsWithoutAnswerDropTheLink) {
    // 29 steps of 2 s reach 58 s, still waiting; the thirtieth reaches exactly 60 s, which already
    // counts as timed out.
    for (int i = 0; i < 29; ++i) {
        m_clock.Advance(2000ms);
        EXPECT_EQ(m_handshake.Poll(), CHandshake::Waiting);
    }
    m_clock.Advance(2000ms);
    EXPECT_EQ(m_handshake.Poll(), CHandshake::TimedOut);
    EXPECT_EQ(m_handshake.Text(), "Failed, try again!");
    EXPECT_EQ(m_link.IsConnected(), 0);
}

TEST_F(HandshakeTest, WithTheLinkDownNothingIsSentAndItStillTimesOut) {
    m_link.Disconnect();
    m_clock.Advance(60000ms);
    EXPECT_EQ(m_handshake.Poll(), CHandshake::TimedOut);
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
    EXPECT_EQ(m_handshake.RequestsQueued(), 0);
}

}  // namespace
}  // namespace xdsl
