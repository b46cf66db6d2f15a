// From the last byte of a statistics reply written into the pseudo-terminal to the statistics refresh
// reaching the data window: the whole receive road (monitor thread, receive thread, dispatch,
// parser, post to the UI loop). Prints the median and the 90th and 99th percentiles.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "link/connect.h"
#include "link/link_events.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "platform/plain_ui_loop.h"
#include "support/pty_pair.h"
#include "support/sample_replies.h"

using namespace xdsl;
using namespace std::chrono;

namespace {

const std::string kReply = test::ShowtimeReply("Showtime", "Interleave");

}  // namespace

int main() {
    constexpr int kRuns = 300;
    CPlainUiLoop ui;
    CPtyPair pty;
    CLinkManager& link = *CLinkManager::Instance();
    if (!pty.Valid() || !StartLinkThreads() || !link.OpenPort(link.GetReceiveThread(), pty.SlavePath()) ||
        !link.MarkConnected()) {
        std::fprintf(stderr, "reply_latency_bench: no pseudo-terminal link\n");
        return 1;
    }
    ui.RunFor(milliseconds(100));  // the monitor thread purges the device when it starts

    // Takes the time as the statistics refresh reaches the data window.
    struct RefreshClock final : ILinkEvents {
        steady_clock::time_point arrived;
        bool got = false;
        void OnStatisticsRefresh(uint64_t) override {
            arrived = steady_clock::now();
            got = true;
        }
    } refresh;
    CLinkWindow window(refresh);
    link.SetDataWindow(window.Handle());

    std::vector<uint8_t> head(kReply.begin(), kReply.end() - 1);
    const std::vector<uint8_t> last{'>'};
    std::vector<double> micros;
    for (int i = 0; i < kRuns; ++i) {
        refresh.got = false;
        pty.WriteMaster(head);
        ui.RunFor(milliseconds(2));  // the body is in the receive thread's assembly by now
        auto sent = steady_clock::now();
        pty.WriteMaster(last);
        if (!ui.RunUntil([&] { return refresh.got; }, seconds(2))) {
            std::fprintf(stderr, "reply_latency_bench: reply %d lost\n", i);
            return 1;
        }
        micros.push_back(duration<double, std::micro>(refresh.arrived - sent).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf(
        "reply to data window over %d replies: median %.1f us, p90 %.1f us, p99 %.1f us (target: median < 200 us)\n",
        kRuns, micros[kRuns / 2], micros[kRuns * 9 / 10], micros[kRuns * 99 / 100]);

    link.SetDataWindow(0);
    link.Disconnect();
    link.StopAllThreads(seconds(2));
    return 0;
}
