// The link end to end against the simulated tester on a pseudo-terminal: connect in the order of
// the Connect command, handshake, ready, one statistics refresh and one bit-table refresh.
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "link/connect.h"
#include "link/handshake.h"
#include "link/link_clock.h"
#include "link/link_manager.h"
#include "link/stats_keys.h"
#include "platform/plain_ui_loop.h"
#include "platform/window_registry.h"
#include "support/manual_clock.h"
#include "support/sim_process.h"
#include "support/window_probe.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

class EndToEndTest : public ::testing::Test {
  protected:
    void TearDown() override {
        m_link.Disconnect();
        m_link.SetDataWindow(0);
        m_link.SetHandshakeWindow(0);
        m_windows.clear();
        m_link.StopAllThreads(5s);
        m_link.ClearSendQueue();
        SetLinkClock(nullptr);
    }

    using Event = test::CWindowProbe::Received;
    using Kind = test::CWindowProbe::Kind;
    WindowHandle Window(std::function<void(const Event&)> onEvent) {
        m_windows.push_back(std::make_unique<test::CWindowProbe>());
        m_windows.back()->SetOnEvent(std::move(onEvent));
        return m_windows.back()->Handle();
    }

    // Receive and send threads, 1000 ms, then the port.
    bool Connect(const std::string& device) {
        if (!StartLinkThreads()) {
            return false;
        }
        m_ui.RunFor(1000ms);
        return OpenLinkPort(device);
    }

    CHandshake::State Handshake(IClock& clock) {
        CHandshake handshake(clock);
        handshake.Start();
        m_link.SetHandshakeWindow(Window([&](const Event& event) {
            if (event.kind == Kind::Frame) {
                handshake.OnFrame(event.frame.data(), event.frame.size());
            }
        }));
        m_ui.RunUntil([&] { return handshake.Poll() != CHandshake::Waiting; }, 20s, 100ms);
        if (handshake.GetState() == CHandshake::Done) {
            m_link.SetHandshakeWindow(0);
        }
        return handshake.GetState();
    }

    // Queues the command and waits for the parser's notification.
    bool Refresh(const std::string& command) {
        int notified = 0;
        m_link.ClearSendQueue();
        m_link.SetDataWindow(Window(
            [&](const Event& event) { notified += event.kind == Kind::Statistics || event.kind == Kind::Bits; }));
        m_link.QueueSend(reinterpret_cast<const uint8_t*>(command.data()), static_cast<int>(command.size()));
        return m_ui.RunUntil([&] { return notified > 0; }, 10s);
    }

    test::CManualClock m_manualClock;  // outlives TearDown, where the threads sleeping on it end
    CPlainUiLoop m_ui;
    CLinkManager& m_link = *CLinkManager::Instance();
    std::vector<std::unique_ptr<test::CWindowProbe>> m_windows;
};

TEST_F(EndToEndTest, ConnectHandshakeReadyAndBothRefreshes) {
    test::CSimProcess sim({"--seed", "7", "--line", "showtime-fast", "--not-ready", "1"});
    ASSERT_TRUE(sim.Ok());
    ASSERT_TRUE(StartKeepAliveThread());
    ASSERT_TRUE(Connect(sim.Device()));
    EXPECT_EQ(m_link.IsConnected(), 1);
    EXPECT_EQ(m_link.IsReady(), 0);

    ASSERT_EQ(Handshake(SystemClock()), CHandshake::Done);
    ASSERT_TRUE(m_ui.RunUntil([&] { return m_link.IsReady() != 0; }, 10s, 5ms));

    ASSERT_TRUE(Refresh("adsl info --stats\r\n"));
    EXPECT_EQ(m_link.GetValues().Get("status"), "Connected");
    EXPECT_FALSE(m_link.GetValues().Get("mode").empty());
    // On the fast path the interleaved pair is "0" and every other value is a number.
    EXPECT_EQ(m_link.GetValues().Get("jiaozhi_dn"), "0");
    EXPECT_EQ(m_link.GetValues().Get("jiaozhi_up"), "0");
    for (auto key : kNumericKeys) {
        std::string value = m_link.GetValues().Get(std::string(key));
        EXPECT_FALSE(value.empty()) << key;
        EXPECT_NE(value.find_first_of("0123456789"), std::string::npos) << key << "=" << value;
    }
    EXPECT_NE(m_link.GetValues().Get("kuaisu_dn"), "0");

    ASSERT_TRUE(Refresh("adsl info --Bits\r\n"));
    const std::vector<uint16_t> table = m_link.GetBits();
    ASSERT_EQ(table.size(), 512u);
    int loaded = 0;
    for (uint16_t bits : table) {
        ASSERT_LE(bits, 15);
        loaded += bits > 0;
    }
    EXPECT_GT(loaded, 100);
}

TEST_F(EndToEndTest, SilentTesterIsDroppedAfterMoreThanSixtySeconds) {
    test::CSimProcess sim({"--silent"});
    ASSERT_TRUE(sim.Ok());
    test::CManualClock& clock = m_manualClock;
    SetLinkClock(&clock);
    ASSERT_TRUE(StartKeepAliveThread());
    ASSERT_TRUE(clock.WaitForSleepers(1));
    ASSERT_TRUE(StartLinkThreads());
    ASSERT_TRUE(OpenLinkPort(sim.Device()));
    // 15 cycles of 4 s: 60 s of silence is not yet more than 60 s.
    for (int i = 0; i < 15; ++i) {
        clock.Advance(4000ms);
        m_ui.RunFor(5ms);
        ASSERT_EQ(m_link.IsConnected(), 1) << "cycle " << i;
    }
    clock.Advance(4000ms);
    EXPECT_TRUE(m_ui.RunUntil([&] { return m_link.IsConnected() == 0; }, 5s, 5ms));
}

TEST_F(EndToEndTest, ConnectWhenTheKeepAliveClockIsOld_KeepsTheLinkAndCompletesTheHandshake) {
    test::CSimProcess sim({"--seed", "5"});
    ASSERT_TRUE(sim.Ok());
    test::CManualClock& clock = m_manualClock;
    SetLinkClock(&clock);
    ASSERT_TRUE(StartKeepAliveThread());
    ASSERT_TRUE(clock.WaitForSleepCalls(1));
    // Idle cycles up to 60 s after start: the clock is old but has not expired yet.
    for (uint64_t cycle = 1; cycle <= 15; ++cycle) {
        clock.Advance(4000ms);
        ASSERT_TRUE(clock.WaitForSleepCalls(cycle + 1));
    }
    clock.Advance(2000ms);  // Connect at 62 s; the next cycle comes at 64 s
    ASSERT_TRUE(Connect(sim.Device()));

    CHandshake handshake(clock);
    handshake.Start();
    m_link.SetHandshakeWindow(Window([&](const Event& event) {
        if (event.kind == Kind::Frame) {
            handshake.OnFrame(event.frame.data(), event.frame.size());
        }
    }));
    // The clock moves on in small steps while the threads, the tester and the UI loop work.
    auto advanceUntil = [&](const std::function<bool()>& done) {
        for (int step = 0; step < 600 && !done(); ++step) {
            clock.Advance(100ms);
            m_ui.RunFor(5ms);
        }
        return done();
    };
    ASSERT_TRUE(advanceUntil([&] { return handshake.Poll() != CHandshake::Waiting; }));
    EXPECT_EQ(handshake.GetState(), CHandshake::Done);
    m_link.SetHandshakeWindow(0);
    EXPECT_TRUE(advanceUntil([&] { return m_link.IsReady() != 0; }));
    EXPECT_EQ(m_link.IsConnected(), 1);
}

}  // namespace
}  // namespace xdsl
