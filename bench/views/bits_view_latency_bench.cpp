// From the last byte of a bits reply written into the pseudo-terminal to the channel-bit view's
// list and chart updated on screen: monitor thread, receive thread, bit parser, the post to the Qt
// event loop, the view's refresh and the window's repaint (target: median under 2 ms). Prints the
// median and the 90th and 99th percentiles.
#include <QApplication>
#include <QEvent>
#include <QTableWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ui_bridge.h"
#include "link/link_manager.h"
#include "link/link_threads.h"
#include "support/fake_frame_services.h"
#include "support/manual_timers.h"
#include "support/pty_pair.h"
#include "support/sample_replies.h"
#include "ui/bit_chart.h"
#include "views/form_channel_bit.h"

using namespace xdsl;
using Clock = std::chrono::steady_clock;

namespace {

// Notes when the window has finished a repaint in which the chart was painted.
class CRepaintProbe : public QObject {
  public:
    CRepaintProbe(QWidget* window, QWidget* chart) : m_window(window), m_chart(chart) {
        window->installEventFilter(this);
        chart->installEventFilter(this);
    }
    void Reset() {
        m_chartPainted = false;
        m_done = false;
    }
    bool Done() const { return m_done; }
    Clock::time_point DoneAt() const { return m_doneAt; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_chart && event->type() == QEvent::Paint) {
            m_chartPainted = true;
        } else if (watched == m_window && event->type() == QEvent::UpdateRequest) {
            // Let the window paint and flush everything that is dirty, then take the time.
            static_cast<QObject*>(m_window)->event(event);
            if (m_chartPainted && !m_done) {
                m_done = true;
                m_doneAt = Clock::now();
            }
            return true;
        }
        return false;
    }

  private:
    QWidget* m_window;
    QWidget* m_chart;
    bool m_chartPainted = false;
    bool m_done = false;
    Clock::time_point m_doneAt;
};

void RunEventsFor(std::chrono::milliseconds duration) {
    auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kRuns = 200;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    AttachUiToQt();
    CPtyPair pty;
    CLinkManager& link = *CLinkManager::Instance();
    if (!pty.Valid() || !StartLinkThreads() || !link.OpenPort(link.GetReceiveThread(), pty.SlavePath()) ||
        !link.MarkConnected()) {
        std::fprintf(stderr, "bits_view_latency_bench: no pseudo-terminal link\n");
        return 1;
    }
    RunEventsFor(std::chrono::milliseconds(100));  // the monitor thread purges the device when it starts

    test::CFakeFrameServices frame;
    test::CManualTimers timers;
    CFormChannelBit view(ViewContext{frame, timers});
    view.resize(1280, 800);
    view.show();
    RunEventsFor(std::chrono::milliseconds(100));
    CRepaintProbe probe(&view, view.Chart());

    const std::string reply = test::BitsReply();
    const std::vector<uint8_t> head(reply.begin(), reply.end() - 1);
    const std::vector<uint8_t> last{'>'};
    std::vector<double> micros;
    for (int i = 0; i < kRuns; ++i) {
        link.ClearBits();
        view.List()->item(511, 1)->setText(QStringLiteral("-"));
        pty.WriteMaster(head);
        RunEventsFor(std::chrono::milliseconds(5));  // the body is in the receive thread's assembly by now
        probe.Reset();
        auto sent = Clock::now();
        pty.WriteMaster(last);
        while (!probe.Done() && Clock::now() - sent < std::chrono::seconds(2)) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        }
        if (!probe.Done() || view.List()->item(511, 1)->text() == QStringLiteral("-")) {
            std::fprintf(stderr, "bits_view_latency_bench: reply %d did not reach the view\n", i);
            return 1;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(probe.DoneAt() - sent).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf(
        "bits reply to list and chart repainted over %d replies: median %.0f us, p90 %.0f us, p99 %.0f us "
        "(target: median < 2000 us)\n",
        kRuns, micros[kRuns / 2], micros[kRuns * 9 / 10], micros[kRuns * 99 / 100]);

    DetachUiFromQt();
    link.Disconnect();
    link.StopAllThreads(std::chrono::seconds(2));
    return 0;
}
