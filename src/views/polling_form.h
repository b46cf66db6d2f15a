// The creation routine and the poll shared by the physical-layer and the channel-bit view: the
// view is the data window from its creation on (ui/data_window.h), and timer 1 ticks every
// 3000 ms for as long as the view exists, queuing the view's console command whenever the tester
// is ready. A tick while it is not ready queues nothing, so the view keeps what it shows. Created
// by the view factory; UI thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "history/line_sample.h"
#include "ui/data_window.h"

namespace xdsl {

class CPollingForm : public CDataWindowForm {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kPollPeriod{3000};

    // `command` is queued as it stands (its "\r\n" included, no terminating zero).
    CPollingForm(const ViewContext& context, int templateWidth, int templateHeight, std::string_view command,
                 QWidget* parent = nullptr);

    // The 24 line values as the value map holds them now (an absent key gives an empty text).
    static LineValues ReadStatsValues();

  private:
    void OnTimer();

    std::string m_command;
    std::unique_ptr<IWindowTimer> m_timer;
};

}  // namespace xdsl
