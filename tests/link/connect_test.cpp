/*
 * Forces the device to vanish after the port is opened but before the link is marked connected,
 * and checks that the open fails with EIO, the link is idle and the receive thread ends.
 */
#include "link/connect.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

#include "link/link_manager.h"
#include "support/pty_pair.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

TEST(Connect, DeviceLostBetweenTheOpenAndTheConnectedMark_LeavesTheLinkIdle) {
    CLinkManager& link = *CLinkManager::Instance();
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    // The hang-up comes, and the receive thread handles it, before the link is marked connected.
    SetConnectWindowHook([&] {
        pty.CloseMaster();
        for (int i = 0; i < 500 && link.IsPortOpen(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
    });
    ASSERT_TRUE(StartLinkThreads());
    // Kept from before the open, so the thread can still be probed after the failure.
    ThreadId receive = link.GetReceiveThread();
    EXPECT_FALSE(OpenLinkPort(pty.SlavePath()));
    // The hook captures locals by reference and must not outlive them.
    SetConnectWindowHook(nullptr);

    EXPECT_EQ(link.IsConnected(), 0);
    EXPECT_FALSE(link.IsPortOpen());
    EXPECT_EQ(link.LastOpenError(), EIO);
    // A refused post shows that the thread has ended; the loop allows about 5 s.
    for (int i = 0; i < 500 && PostThreadMessage(receive, WM_USER, 0, 0); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(PostThreadMessage(receive, WM_USER, 0, 0)) << "the receive thread was left running";
    link.StopAllThreads(5s);
}

}  // namespace
}  // namespace xdsl
