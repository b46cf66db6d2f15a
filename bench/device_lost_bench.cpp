// From a device's hang-up to the idle link (not connected, no port), with the error box of the
// loss still waiting on the UI thread. Prints the median and the worst of the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "link/connect.h"
#include "link/link_manager.h"
#include "platform/message_box.h"
#include "platform/plain_ui_loop.h"
#include "support/pty_pair.h"

using namespace xdsl;
using namespace std::chrono;

int main() {
    constexpr int kRounds = 50;
    CPlainUiLoop ui;  // not run while a round waits: the box stays on screen
    int boxes = 0;
    SetErrorBoxHandler([&](const std::string&, const std::string&) { ++boxes; });
    CLinkManager& link = *CLinkManager::Instance();
    std::vector<double> micros;
    for (int round = 0; round < kRounds; ++round) {
        CPtyPair pty;
        if (!pty.Valid() || !StartLinkThreads() || !OpenLinkPort(pty.SlavePath())) {
            std::fprintf(stderr, "device_lost_bench: no pseudo-terminal link\n");
            return 1;
        }
        std::this_thread::sleep_for(milliseconds(5));  // the monitor is waiting on the device
        auto lost = steady_clock::now();
        pty.CloseMaster();
        while (link.IsConnected() != 0 || link.IsPortOpen()) {
            if (steady_clock::now() - lost > seconds(5)) {
                std::fprintf(stderr, "device_lost_bench: the link stayed connected\n");
                return 1;
            }
            std::this_thread::yield();
        }
        micros.push_back(duration<double, std::micro>(steady_clock::now() - lost).count());
        ui.RunFor(milliseconds(1));  // the user closes the box
    }
    std::sort(micros.begin(), micros.end());
    std::printf(
        "device lost to idle link over %d hang-ups, box still open: median %.0f us, worst %.0f us "
        "(target: under 100 ms); %d boxes shown\n",
        kRounds, micros[kRounds / 2], micros.back(), boxes);
    SetErrorBoxHandler(nullptr);
    link.StopAllThreads(seconds(2));
    return 0;
}
