// The creation routine and the poll shared by the physical-layer and the channel-bit view: the
// view is the data window from its creation on (ui/data_window.h), and timer 1 ticks every
// 3000 ms for as long as the view exists, queuing the view's console command whenever the tester
// is ready. A tick while it is not ready queues nothing, so the view keeps what it shows, but
// a view with an old-values line marks it old: the values dimmed and, above them, "Not
// connected: values from HH:MM:SS" (the time of the last refresh). The main frame's state
// updates mark them old at once; the next refresh makes them fresh again. Created by the view factory; UI thread only.
#pragma once

#include <QTime>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "history/line_sample.h"
#include "ui/data_window.h"

class QLabel;

namespace xdsl {

class CPollingForm : public CDataWindowForm {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kPollPeriod{3000};

    static constexpr const char* kOldValuesText = "Not connected: values from ";
    static constexpr const char* kNoValuesText = "Not connected";

    // `command` is queued as it stands (its "\r\n" included, no terminating zero).
    CPollingForm(const ViewContext& context, int templateWidth, int templateHeight, std::string_view command,
                 QWidget* parent = nullptr);

    // The 24 line values and their change number, from one snapshot of the value map (an absent
    // key gives an empty text).
    struct StatsSnapshot {
        LineValues values;
        uint64_t generation = 0;
    };
    static StatsSnapshot ReadStatsValues();

    void LinkStateChanged() override;
    bool ShowsOldValues() const { return m_old; }
    // The line above the values; hidden while they are fresh (nullptr in a view without one).
    QLabel* OldValuesLine() const { return m_oldLine; }

  protected:
    // A view that shows the tester's latest values marks them when they are old: the line goes
    // at (`x`, `y`) of the template, `width` wide, and DimValues dims them.
    void AddOldValuesLine(int x, int y, int width);
    // A refresh has been shown: its time is kept and the values are fresh again.
    void ValuesRefreshed();
    // Shows the view's values dimmed, or as usual again; the default does nothing.
    virtual void DimValues(bool /*dimmed*/) {}
    // The text colours of `widget` dimmed, or given back; its input stays as it was.
    static void DimTextOf(QWidget* widget, bool dimmed);

  private:
    void OnTimer();
    void MarkOldIfNotReady();

    std::string m_command;
    std::unique_ptr<IWindowTimer> m_timer;
    QLabel* m_oldLine = nullptr;
    QTime m_refreshTime;  // of the values shown; null before the first refresh
    bool m_old = false;
};

}  // namespace xdsl
