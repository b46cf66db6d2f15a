// CHistoryChart: the History view's charts of one recording over a shared time axis: noise
// margin, attenuation, rates (actual and maximum), output power and errors per poll, each down
// and up. Qt Charts lays out each chart (axes, grid, legend); the traces and the shaded periods
// without samples are painted by an item of our own in each chart, from the few points per pixel
// column that ReduceTrace leaves (history_traces.h), because a line series cannot break at a gap
// and a flaky line has thousands of gaps a day.
//
// The canvas (CHistoryChartCanvas) turns the mouse and the keys into zooms and pans, so does the
// scroll bar; hovering shows the values of the nearest sample. Owned by the History view; UI
// thread only.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "views/history_traces.h"

class QChart;
class QDateTimeAxis;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QScrollBar;
class QValueAxis;
class QLineSeries;
class QGraphicsLineItem;

namespace xdsl {

class CHistoryChartCanvas;

class CHistoryChart : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kChartCount = 5;
    // The narrowest range a zoom reaches: ten polls.
    static constexpr double kMinSpanMs = 30000;

    explicit CHistoryChart(QWidget* parent = nullptr);
    ~CHistoryChart() override;

    // Replaces the recording shown and shows all of it; `width` is the summary's width the traces
    // come from (none: the samples).
    void SetSeries(const SampleSeries& series);
    void SetTraces(CHistoryTraces traces, std::optional<size_t> width = std::nullopt);
    // A finer picture of the stretch [fromMs, toMs] of the recording shown, drawn instead of the
    // whole one's while the range shown lies within it.
    void SetDetail(CHistoryTraces traces, double fromMs, double toMs, std::optional<size_t> width);
    void Clear();
    // Adds a sample after the last; a range that showed all of the recording or reached its end
    // follows it.
    void AppendSample(const LineSample& sample);
    // The present for a recording that goes on (the time axis reaches it, and a silence since the
    // last sample is shaded once long enough), or none for a past one.
    void SetPresent(std::optional<int64_t> nowMs);

    // The whole recording's traces, and those drawn for the range shown (the detail's where it
    // covers the range) with the summary's width they come from (none: the samples).
    const CHistoryTraces& Traces() const { return m_traces; }
    const CHistoryTraces& ShownTraces() const;
    std::optional<size_t> ShownWidth() const;
    bool HasDetail() const { return m_detail.has_value(); }
    // The width of the plot areas, in pixels.
    int PlotColumns() const;
    // The range shown, in UTC milliseconds; both 0 while there is nothing to show (no samples and
    // no present).
    double RangeStart() const { return m_t0; }
    double RangeEnd() const { return m_t1; }
    // Where the recording (and the present) begins and ends; without samples, the narrowest
    // range up to the present, or both 0.
    std::pair<double, double> Extent() const;
    // The widest range that can be shown: the extent, widened about its middle to kMinSpanMs.
    std::pair<double, double> Bounds() const;
    void ShowAll();
    // Shows [t0, t1], held within the extent and to at least kMinSpanMs.
    void SetRange(double t0, double t1);
    // Narrows (factor < 1) or widens the range, keeping `anchor` where it is on screen.
    void ZoomBy(double factor, double anchor);
    void PanBy(double deltaMs);

    // What is on screen, for tests and benchmarks: the reduced points of a trace, the shaded
    // periods, and the hover text (empty while no sample is pointed at).
    const std::vector<TracePoint>& Drawn(Trace trace) const { return m_drawn[static_cast<size_t>(trace)]; }
    const std::vector<TimeSpan>& ShownGaps() const { return m_gaps; }
    QString HoverText() const;
    QChart* ChartAt(int index) const;
    QGraphicsView* Canvas() const;
    QScrollBar* ScrollBar() const { return m_scroll; }
    // The canvas position of time `t` and the time at a canvas x (the plot areas share their x).
    double XOf(double t) const;
    double TimeAtX(double x) const;
    // Shows the values of the sample nearest to the canvas position, as the pointer does.
    void HoverAt(QPointF canvasPosition);
    void HideHover();

  signals:
    void RangeChanged();

  private:
    friend class CHistoryChartCanvas;
    class CTraceItem;
    struct Panel;

    void Layout();
    // Reduces the traces for the range and size and updates the axes and items.
    void Refresh();
    void UpdateScrollBar();
    // Puts the hover's line on the sample pointed at, in every chart.
    void UpdateCursor();

    // Whether the detail's stretch holds the range shown.
    bool DetailCovers() const;

    struct Detail {
        CHistoryTraces traces;
        double fromMs = 0;
        double toMs = 0;
        std::optional<size_t> width;
    };
    CHistoryTraces m_traces;
    std::optional<size_t> m_width;
    std::optional<Detail> m_detail;
    std::optional<int64_t> m_present;
    double m_t0 = 0;
    double m_t1 = 0;
    bool m_showAll = true;

    CHistoryChartCanvas* m_canvas;
    QGraphicsScene* m_scene;
    QScrollBar* m_scroll;
    QLabel* m_hover;
    QLabel* m_empty;
    std::vector<std::unique_ptr<Panel>> m_panels;
    std::array<std::vector<TracePoint>, kTraceCount> m_drawn;
    std::vector<TimeSpan> m_gaps;
    std::optional<size_t> m_hoverSample;
    bool m_updatingScroll = false;
};

}  // namespace xdsl
