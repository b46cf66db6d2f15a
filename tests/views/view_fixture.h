// What every view test starts from: an idle link with empty values and bits and nothing queued,
// a fake main frame and manual timers for the view's context.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "link/link_manager.h"
#include "support/fake_frame_services.h"
#include "support/manual_timers.h"
#include "ui/frame_services.h"

namespace xdsl::test {

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetLink(); }
    void TearDown() override { ResetLink(); }

    static void ResetLink() {
        CLinkManager& link = Link();
        link.Disconnect();
        link.SetConnected(0);
        link.SetReady(0);
        link.ClearSendQueue();
        link.ClearValues();
        link.ClearBits();
        link.SetDataWindow(0);
    }
    static CLinkManager& Link() { return *CLinkManager::Instance(); }
    static void Queue(const std::string& text) {
        ASSERT_TRUE(Link().QueueSend(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size())));
    }

    CFakeFrameServices m_frame;
    CManualTimers m_timers;
    ViewContext m_context{m_frame, m_timers};
};

}  // namespace xdsl::test
