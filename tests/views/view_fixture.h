// What every view test starts from: an idle link with empty values and bits and nothing queued,
// a fake main frame and manual timers for the view's context, and a pseudo-terminal to open.
#pragma once

#include <gtest/gtest.h>

#include "link/link_manager.h"
#include "support/fake_frame_services.h"
#include "support/link_state_seam.h"
#include "support/manual_timers.h"
#include "support/pty_pair.h"
#include "ui/frame_services.h"

namespace xdsl::test {

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetLink(); }
    void TearDown() override { ResetLink(); }

    static void ResetLink() {
        CLinkManager& link = Link();
        link.Disconnect();
        test::SetLinkConnected(0);
        test::SetLinkReady(0);
        link.ClearSendQueue();
        link.ClearValues();
        link.ClearBits();
        link.SetDataWindow(0);
    }
    static CLinkManager& Link() { return *CLinkManager::Instance(); }
    // Opens the link's port on a pseudo-terminal of the fixture, which outlives the test's
    // disconnect (a tester that vanished under an open port would raise an error box).
    CPtyPair& OpenTesterPort() {
        EXPECT_TRUE(m_tester.Valid());
        EXPECT_TRUE(Link().OpenPort(0, m_tester.SlavePath()));
        EXPECT_TRUE(Link().MarkConnected());
        return m_tester;
    }

    CPtyPair m_tester;
    CFakeFrameServices m_frame;
    CManualTimers m_timers;
    ViewContext m_context{m_frame, m_timers};
};

}  // namespace xdsl::test
