/*
 * Draws recorded line samples as a stack of charts over one time range, with gaps, profile bounds,
 * a hover box and a scroll bar. Data enters through SetSeries, SetTraces, SetDetail, AppendSample
 * and SetPresent; zooming, panning and scrolling go through SetRange, which clamps to Bounds.
 * These paths end in Refresh, which reduces the traces to the plot's pixel columns, picks the
 * value scales and hands each panel a picture to paint. The shared state is m_t0 and m_t1, the
 * visible range in milliseconds. Layout has to set the plot areas before a Refresh can be of use,
 * so the constructor ends with it.
 */
#include "views/history_chart.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsView>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <cmath>

#include "charts/history_trace_painter.h"
#include "ui/active_profile.h"
#include "views/history_chart_canvas.h"

namespace xdsl {
namespace {

struct TraceStyle {
    Trace trace;
    const char* name;
    QColor color;
};

const QColor kDown(0x1f, 0x6f, 0xb4);
const QColor kUp(0xe0, 0x6a, 0x10);

struct PanelDesign {
    const char* title;
    const char* labelFormat;
    bool fromZero;  // rates and counts are never below 0 and whole: the scale starts there
    std::vector<TraceStyle> traces;
};

// The qualification key whose bounds a trace's chart shows: the margin, attenuation and rate
// traces; nothing for the others.
std::string_view BoundKey(Trace trace) {
    switch (trace) {
        case Trace::MarginDn:
            return "zaosheng_dn";
        case Trace::MarginUp:
            return "zaosheng_up";
        case Trace::AttenDn:
            return "shuaijian_dn";
        case Trace::AttenUp:
            return "shuaijian_up";
        case Trace::RateDn:
            return kRateDnKey;
        case Trace::RateUp:
            return kRateUpKey;
        default:
            // The empty key makes ProfileBounds pass over the trace, so maximum rates, power and
            // error counts get no bound lines.
            return {};
    }
}

// The active profile's min and max for the traces of a chart, each with its trace's colour.
std::vector<std::pair<double, QColor>> ProfileBounds(const std::vector<TraceStyle>& traces) {
    std::vector<std::pair<double, QColor>> bounds;
    const QualifyProfile* profile = CActiveProfile::Instance().Profile();
    if (profile == nullptr) {
        return bounds;
    }
    for (const TraceStyle& style : traces) {
        const std::string_view key = BoundKey(style.trace);
        for (const QualifyCheck& check : profile->checks) {
            if (key.empty() || check.key != key) {
                continue;
            }
            // A check with only a min gives one line and one with both gives two; several checks
            // of the same key each add theirs.
            for (const std::optional<double>& bound : {check.min, check.max}) {
                if (bound) {
                    bounds.emplace_back(*bound, style.color);
                }
            }
        }
    }
    return bounds;
}

const std::array<PanelDesign, CHistoryChart::kChartCount>& PanelDesigns() {
    // Static because every Panel keeps a pointer to its design, and the constructor finds the last
    // chart by comparing addresses with back(). The order here is the order on screen, top to
    // bottom.
    static const std::array<PanelDesign, CHistoryChart::kChartCount> designs = {{
        {"Margin (dB)", "%.1f", false, {{Trace::MarginDn, "Down", kDown}, {Trace::MarginUp, "Up", kUp}}},
        {"Atten (dB)", "%.1f", false, {{Trace::AttenDn, "Down", kDown}, {Trace::AttenUp, "Up", kUp}}},
        {"Rate (kbps)",
         "%.0f",
         true,
         {{Trace::RateDn, "Down", kDown},
          {Trace::RateUp, "Up", kUp},
          {Trace::MaxRateDn, "MaxRate down", kDown.lighter(150)},
          {Trace::MaxRateUp, "MaxRate up", kUp.lighter(140)}}},
        {"Power (dBm)", "%.1f", false, {{Trace::PowerDn, "Down", kDown}, {Trace::PowerUp, "Up", kUp}}},
        {"Errors per poll",
         "%.0f",
         true,
         {{Trace::HecDn, "HEC down", QColor(0x1f, 0x6f, 0xb4)},
          {Trace::HecUp, "HEC up", QColor(0x1f, 0x6f, 0xb4).lighter(160)},
          {Trace::OcdDn, "OCD down", QColor(0x2c, 0x9a, 0x3c)},
          {Trace::OcdUp, "OCD up", QColor(0x2c, 0x9a, 0x3c).lighter(160)},
          {Trace::LcdDn, "LCD down", QColor(0xc8, 0x2a, 0x2a)},
          {Trace::LcdUp, "LCD up", QColor(0xc8, 0x2a, 0x2a).lighter(160)}}},
    }};
    return designs;
}

// Pixels around each plot area: room for the value labels and scale title on the left, the legend
// above, the time labels under the last chart.
constexpr int kPlotLeft = 76;
constexpr int kPlotRight = 30;  // half the last time label
// Plot height per step of the value scale: a plot 104 pixels high asks for 104 / 26 = 4 steps,
// which Refresh keeps between 2 and 5.
constexpr double kPixelsPerStep = 26;
constexpr int kPlotTop = 24;
constexpr int kPlotBottom = 6;
constexpr int kTimeLabels = 26;
// Scroll bar steps: tenths of a second.
constexpr double kScrollUnitMs = 100;

constexpr double kMinGapPixels = 2;

// Both limits are inclusive: exactly 10 minutes still shows seconds, and exactly two days still
// does without the date.
QString TimeFormat(double spanMs) {
    if (spanMs <= 10 * 60 * 1000.0) {
        return QStringLiteral("HH:mm:ss");
    }
    if (spanMs <= 2 * 24 * 3600 * 1000.0) {
        return QStringLiteral("HH:mm");
    }
    return QStringLiteral("dd.MM. HH:mm");
}

// dB figures in tenths, as the tester prints them; rates and counts whole.
QString Value(double value, int decimals) {
    // NaN marks a value the sample does not have; it shows as a dash, so that it cannot be taken
    // for a 0.
    return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', decimals);
}

}  // namespace

// Paints one chart's picture (charts/history_trace_painter.h) inside its plot area.
class CHistoryChart::CTraceItem final : public QGraphicsItem {
  public:
    // As a child of the chart the item paints in chart coordinates, like Panel::plot. Its z value
    // puts it over the chart's grid and under the cursor line, which has 11.
    explicit CTraceItem(QGraphicsItem* parent) : QGraphicsItem(parent) { setZValue(10); }

    void Set(TracePicture picture) {
        if (picture.plot != m_picture.plot) {
            // boundingRect returns the picture's plot, and the scene must be told before that
            // rectangle changes, so this comes ahead of the assignment. Without it the scene would
            // go on using the old rectangle.
            prepareGeometryChange();
        }
        m_picture = std::move(picture);
        update();
    }
    QRectF boundingRect() const override { return m_picture.plot; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        PaintTraces(*painter, m_picture);
    }

  private:
    TracePicture m_picture;
};

// One chart with its parts. The pointers own nothing: the scene owns the chart, and the chart owns
// its axes and child items. `time` is null in every panel but the last.
struct CHistoryChart::Panel {
    const PanelDesign* design = nullptr;
    QChart* chart = nullptr;
    QDateTimeAxis* time = nullptr;
    QValueAxis* value = nullptr;
    CTraceItem* item = nullptr;
    QGraphicsLineItem* cursor = nullptr;
    QRectF plot;  // in chart coordinates
};

CHistoryChart::CHistoryChart(QWidget* parent)
    : QWidget(parent), m_scene(new QGraphicsScene(this)), m_scroll(new QScrollBar(Qt::Horizontal, this)) {
    m_canvas = new CHistoryChartCanvas(*this, m_scene);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_canvas, 1);
    layout->addWidget(m_scroll);
    m_scene->setBackgroundBrush(Qt::white);
    // A new profile changes the bound lines and perhaps the value scales, but not the time range,
    // so a Refresh is enough.
    connect(&CActiveProfile::Instance(), &CActiveProfile::Changed, this, &CHistoryChart::Refresh);

    QFont small = font();
    // A font sized in pixels reports -1 points; the lower limit of 7 covers that case as well as
    // very small fonts.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.85));
    for (const PanelDesign& design : PanelDesigns()) {
        auto panel = std::make_unique<Panel>();
        panel->design = &design;
        auto* chart = new QChart;
        panel->chart = chart;
        chart->setBackgroundRoundness(0);
        // The scene's white shows through: one fill less per chart and paint.
        chart->setBackgroundVisible(false);
        chart->setMargins(QMargins(0, 0, 0, 0));
        chart->layout()->setContentsMargins(0, 0, 0, 0);
        // The legend sits in the strip above the plot area, laid out by hand like the plot area,
        // so that every chart's time axis lines up with the others.
        chart->legend()->detachFromChart();
        chart->legend()->setAlignment(Qt::AlignTop);
        chart->legend()->setBackgroundVisible(false);
        chart->legend()->setFont(small);
        chart->setAnimationOptions(QChart::NoAnimation);
        panel->value = new QValueAxis;
        panel->value->setLabelsFont(small);
        panel->value->setTitleFont(small);
        panel->value->setTitleText(QString::fromLatin1(design.title));
        panel->value->setLabelFormat(QString::fromLatin1(design.labelFormat));
        chart->addAxis(panel->value, Qt::AlignLeft);
        // Only the last chart has a time axis (its labels serve all five); the others draw the
        // same vertical grid themselves, which saves four axis layouts on every pan and zoom.
        if (&design == &PanelDesigns().back()) {
            panel->time = new QDateTimeAxis;
            panel->time->setLabelsFont(small);
            chart->addAxis(panel->time, Qt::AlignBottom);
        }
        // Empty series that give the legend its entries; the traces are painted by the item.
        for (const TraceStyle& style : design.traces) {
            auto* series = new QLineSeries;
            series->setName(QString::fromLatin1(style.name));
            series->setPen(QPen(style.color, 2));
            // The series and the axes must both belong to the chart before attachAxis can join
            // them.
            chart->addSeries(series);
            if (panel->time) {
                series->attachAxis(panel->time);
            }
            series->attachAxis(panel->value);
        }
        panel->item = new CTraceItem(chart);
        panel->cursor = new QGraphicsLineItem(chart);
        panel->cursor->setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DotLine));
        panel->cursor->setZValue(11);
        panel->cursor->hide();
        m_scene->addItem(chart);
        m_panels.push_back(std::move(panel));
    }

    m_hover = new QLabel(m_canvas->viewport());
    m_hover->setObjectName(QStringLiteral("historyHover"));
    m_hover->setTextFormat(Qt::PlainText);
    m_hover->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_hover->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(255, 255, 240, 235); border: 1px solid #888; padding: 4px; color: black; }"));
    // The box lies over the canvas near the pointer; without this it would take the mouse moves
    // that the canvas needs.
    m_hover->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hover->hide();
    m_empty = new QLabel(QStringLiteral("No samples to show"), m_canvas->viewport());
    m_empty->setAlignment(Qt::AlignCenter);

    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        // UpdateScrollBar sets range and value itself, which fires this signal. Without the guard
        // the rounded position would come back as a new range: an offset of 1234 ms becomes step
        // 12 and would return as 1200 ms.
        if (m_updatingScroll) {
            return;
        }
        double span = m_t1 - m_t0;
        // Scrolling moves the start and keeps the span: step 50 starts the range 5000 ms after the
        // lower bound.
        double start = Bounds().first + value * kScrollUnitMs;
        SetRange(start, start + span);
    });
    // Comes last because it places the panels and m_empty, and then refreshes them.
    Layout();
}

CHistoryChart::~CHistoryChart() = default;

QChart* CHistoryChart::ChartAt(int index) const {
    // A negative index turns into a huge size_t, so at() throws for it as for one past the end.
    return m_panels.at(static_cast<size_t>(index))->chart;
}

QGraphicsView* CHistoryChart::Canvas() const {
    return m_canvas;
}

void CHistoryChart::SetSeries(const SampleSeries& series) {
    m_traces.Assign(series);
    m_width.reset();
    m_detail.reset();
    // The hovered sample is an index into the old traces. It is dropped before ShowAll, whose
    // Refresh would otherwise draw the cursor at an unrelated sample.
    HideHover();
    ShowAll();
}

void CHistoryChart::SetTraces(CHistoryTraces traces, std::optional<size_t> width) {
    m_traces = std::move(traces);
    m_width = width;
    m_detail.reset();
    HideHover();
    ShowAll();
}

// Adds traces for part of the recording without changing the visible range. m_traces stays as the
// fallback, and the Shown methods pick the detail only while DetailCovers holds.
void CHistoryChart::SetDetail(CHistoryTraces traces, double fromMs, double toMs, std::optional<size_t> width) {
    m_detail = Detail{std::move(traces), fromMs, toMs, width};
    HideHover();
    Refresh();
}

bool CHistoryChart::DetailCovers() const {
    if (!m_detail) {
        return false;
    }
    auto [first, last] = Extent();
    // The visible range is first cut to the extent, because Bounds may pad a short recording on
    // both sides. With an extent of 10000 to 12000 and a visible range of 0 to 20000, a detail
    // from 10000 to 12000 still covers it.
    return m_detail->fromMs <= std::max(m_t0, first) && m_detail->toMs >= std::min(m_t1, last);
}

const CHistoryTraces& CHistoryChart::ShownTraces() const {
    return DetailCovers() ? m_detail->traces : m_traces;
}

std::optional<size_t> CHistoryChart::ShownWidth() const {
    return DetailCovers() ? m_detail->width : m_width;
}

int CHistoryChart::PlotColumns() const {
    // Layout gives every panel the same plot width, so the first one speaks for all. The result is
    // never below 1.
    return std::max(1, static_cast<int>(m_panels.front()->plot.width()));
}

void CHistoryChart::Clear() {
    m_traces.Clear();
    m_width.reset();
    m_detail.reset();
    // With no samples and no present the bounds collapse to 0 and 0, and Refresh hides the charts.
    m_present.reset();
    HideHover();
    ShowAll();
}

void CHistoryChart::AppendSample(const LineSample& sample) {
    // Has to be worked out before the sample is added, since the sample moves the end. The 1 ms of
    // slack absorbs rounding in a range that was meant to touch the end.
    bool followEnd = !m_showAll && m_t1 >= Bounds().second - 1;
    const double lastBefore = m_traces.Empty() ? 0 : static_cast<double>(m_traces.Times().back());
    m_traces.Append(sample);
    // A detail that reaches the end of the recording grows with it.
    if (m_detail && m_detail->toMs >= lastBefore && m_detail->traces.Append(sample)) {
        m_detail->toMs = std::max(m_detail->toMs, static_cast<double>(sample.timeMs));
    }
    // A view of everything grows, a range at the end slides along with its span unchanged, and a
    // range further back stays where it is.
    if (m_showAll) {
        ShowAll();
    } else if (followEnd) {
        double span = m_t1 - m_t0;
        double end = Bounds().second;
        SetRange(end - span, end);
    } else {
        Refresh();
    }
}

// Treats the range as AppendSample does, but here the end can move without a new sample. As there,
// followEnd is taken before the end changes.
void CHistoryChart::SetPresent(std::optional<int64_t> nowMs) {
    bool followEnd = !m_showAll && m_t1 >= Bounds().second - 1;
    m_present = nowMs;
    if (m_showAll) {
        ShowAll();
    } else if (followEnd) {
        double span = m_t1 - m_t0;
        SetRange(Bounds().second - span, Bounds().second);
    } else {
        Refresh();
    }
}

std::pair<double, double> CHistoryChart::Extent() const {
    if (m_traces.Empty()) {
        // A live view without samples yet shows the last moments up to the present.
        return m_present ? std::pair{static_cast<double>(*m_present) - kMinSpanMs, static_cast<double>(*m_present)}
                         : std::pair{0.0, 0.0};
    }
    auto first = static_cast<double>(m_traces.Times().front());
    auto last = static_cast<double>(m_traces.Times().back());
    if (m_present) {
        // A present earlier than the last sample does not cut the recording short.
        last = std::max(last, static_cast<double>(*m_present));
    }
    return {first, last};
}

std::pair<double, double> CHistoryChart::Bounds() const {
    auto [first, last] = Extent();
    // Without samples or a present the range stays 0 to 0, which SetRange and Refresh take as
    // nothing to show. Otherwise a single sample at time T ends up in the middle of T - kMinSpanMs
    // / 2 to T + kMinSpanMs / 2, so there is a span to divide by.
    if ((m_traces.Empty() && !m_present) || last - first >= kMinSpanMs) {
        return {first, last};
    }
    // A recording shorter than the narrowest range sits in its middle, so that its first
    // sample is not drawn on the frame.
    double middle = (first + last) / 2;
    return {middle - kMinSpanMs / 2, middle + kMinSpanMs / 2};
}

void CHistoryChart::ShowAll() {
    std::tie(m_t0, m_t1) = Bounds();
    // Remembered so that later samples widen the view instead of leaving it at today's bounds.
    m_showAll = true;
    Refresh();
    emit RangeChanged();
}

void CHistoryChart::SetRange(double t0, double t1) {
    auto [first, last] = Bounds();
    if (last <= first) {
        return;
    }
    double full = last - first;
    // Bounds is at least kMinSpanMs wide once there is something to show, which keeps the limits
    // of this clamp in order.
    double span = std::clamp(t1 - t0, kMinSpanMs, full);
    // The span is settled before the start, so a range pushed past an end moves back instead of
    // shrinking. With bounds of 0 to 10 h and a smaller kMinSpanMs, asking for 8 to 12 h gives a
    // span of 4 h and shows 6 to 10 h.
    double start = std::clamp(t0, first, last - span);
    m_t0 = start;
    m_t1 = start + span;
    // Zooming out to both ends counts as showing everything, so the view grows with new samples
    // again.
    m_showAll = m_t0 <= first && m_t1 >= last;
    Refresh();
    emit RangeChanged();
}

void CHistoryChart::ZoomBy(double factor, double anchor) {
    // Scales the distances on both sides of the anchor, which keeps its place on screen unless
    // SetRange clamps. Factor 0.5 at anchor 20 turns 0 to 100 into 10 to 60, with 20 still a fifth
    // of the way along.
    SetRange(anchor - (anchor - m_t0) * factor, anchor + (m_t1 - anchor) * factor);
}

void CHistoryChart::PanBy(double deltaMs) {
    SetRange(m_t0 + deltaMs, m_t1 + deltaMs);
}

void CHistoryChart::Layout() {
    QSize size = m_canvas->viewport()->size();
    m_scene->setSceneRect(0, 0, size.width(), size.height());
    // The time labels' strip is set aside first and then given to the last chart, so all plots get
    // the same height. With five charts, 626 pixels give 600 / 5 = 120 per chart and 146 for the
    // last; both leave a plot of 90.
    int chartHeight = std::max(40, (size.height() - kTimeLabels) / kChartCount);
    for (size_t i = 0; i < m_panels.size(); ++i) {
        Panel& panel = *m_panels[i];
        bool last = i + 1 == m_panels.size();
        int height = chartHeight + (last ? kTimeLabels : 0);
        panel.chart->setGeometry(0, static_cast<double>(i) * chartHeight, size.width(), height);
        panel.plot = QRectF(kPlotLeft, kPlotTop, std::max(10, size.width() - kPlotLeft - kPlotRight),
                            std::max(10, height - kPlotTop - kPlotBottom - (last ? kTimeLabels : 0)));
        panel.chart->setPlotArea(panel.plot);
        // The value axis elides its title and labels to the room it had at its last change; a
        // chart whose range stays as it was (an empty one's) would keep those of a tiny first
        // layout. Setting the title again makes it lay them out for the new size.
        panel.value->setTitleText(QString());
        panel.value->setTitleText(QString::fromLatin1(panel.design->title));
        panel.chart->legend()->setGeometry(QRectF(kPlotLeft, 0, panel.plot.width(), kPlotTop));
    }
    m_empty->setGeometry(QRect(QPoint(0, 0), size));
    // The traces are reduced to pixel columns, so a new width needs new points.
    Refresh();
}

double CHistoryChart::XOf(double t) const {
    const Panel& panel = *m_panels.front();
    double span = m_t1 - m_t0;
    double x0 = panel.chart->pos().x() + panel.plot.left();
    // Result in scene coordinates, hence the chart's position. A zero span gives the left edge
    // instead of a division by zero.
    return span > 0 ? x0 + (t - m_t0) / span * panel.plot.width() : x0;
}

double CHistoryChart::TimeAtX(double x) const {
    const Panel& panel = *m_panels.front();
    double x0 = panel.chart->pos().x() + panel.plot.left();
    // The inverse of XOf. Layout keeps the plot at least 10 wide, so the division holds; an x
    // outside the plot gives a time outside the range, which HoverAt rules out beforehand.
    return m_t0 + (x - x0) / panel.plot.width() * (m_t1 - m_t0);
}

void CHistoryChart::Refresh() {
    const CHistoryTraces& traces = ShownTraces();
    bool empty = traces.Empty();
    m_empty->setVisible(empty);
    const double span = m_t1 - m_t0;
    // Without a time to show (no samples, no present) the charts would have no time axis.
    for (const auto& panel : m_panels) {
        panel->chart->setVisible(span > 0);
    }
    m_gaps.clear();
    if (!empty) {
        for (const TimeSpan& gap : traces.Gaps(m_present)) {
            // Keeps each gap that overlaps the visible range, even where it begins before or ends
            // after it.
            if (gap.end >= m_t0 && gap.start <= m_t1) {
                m_gaps.push_back(gap);
            }
        }
    }
    Panel& timePanel = *m_panels.back();
    // About one label per 110 pixels: a plot 800 wide gets 7.
    const int timeTicks = std::clamp(static_cast<int>(timePanel.plot.width() / 110), 2, 10);
    if (span > 0) {
        // The format goes first: the axis makes its labels when the range changes.
        QString format = TimeFormat(span);
        if (timePanel.time->format() != format) {
            timePanel.time->setFormat(format);
        }
        if (timePanel.time->tickCount() != timeTicks) {
            timePanel.time->setTickCount(timeTicks);
        }
        timePanel.time->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_t0)),
                                 QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_t1)));
    }
    const QPen gridPen = timePanel.time->gridLinePen();
    for (const auto& panelPtr : m_panels) {
        Panel& panel = *panelPtr;
        const QRectF& plot = panel.plot;
        const int columns = std::max(1, static_cast<int>(plot.width()));
        std::optional<std::pair<double, double>> range;
        for (const TraceStyle& style : panel.design->traces) {
            // Stored by trace, so that the second loop below draws the very points the scale was
            // chosen from.
            std::vector<TracePoint>& drawn = m_drawn[static_cast<size_t>(style.trace)];
            drawn = empty
                        ? std::vector<TracePoint>{}
                        : ReduceTrace(traces.Times(), traces.Values(style.trace), traces.Breaks(), m_t0, m_t1, columns);
            // The traces of a panel share one scale: 6 to 12 and 9 to 20 join to 6 to 20. A trace
            // without values adds nothing.
            if (auto r = ValueRange(drawn)) {
                range = range ? std::pair{std::min(range->first, r->first), std::max(range->second, r->second)} : *r;
            }
        }
        // The profile's bounds as dashed lines, inside the scale.
        const std::vector<std::pair<double, QColor>> bounds = ProfileBounds(panel.design->traces);
        // A bound widens the scale, so its line is in sight even far from the trace: values of 20
        // to 25 with a bound of 6 give 6 to 25. Without values the bounds alone set the range.
        for (const auto& [bound, color] : bounds) {
            range = range ? std::pair{std::min(range->first, bound), std::max(range->second, bound)}
                          : std::pair{bound, bound};
        }
        // A label needs some room: fewer steps on a low chart.
        ValueScale scale = NiceScale(range, panel.design->fromZero,
                                     std::clamp(static_cast<int>(plot.height() / kPixelsPerStep), 2, 5));
        // Setting an axis lays it out again: only when the scale changes.
        if (panel.value->min() != scale.min || panel.value->max() != scale.max ||
            panel.value->tickCount() != scale.ticks) {
            panel.value->setTickCount(scale.ticks);
            panel.value->setRange(scale.min, scale.max);
        }
        const double low = scale.min;
        const double high = scale.max;

        auto x = [&](double t) { return plot.left() + (t - m_t0) / span * plot.width(); };
        // Screen y grows downwards, so the offset is taken from the bottom: on a scale of 0 to 20
        // and a plot 80 high, the value 5 lies 20 above the bottom.
        auto y = [&](double v) { return plot.bottom() - (v - low) / (high - low) * plot.height(); };
        std::vector<double> gridX;
        if (!panel.time) {
            // Matches the ticks of the last chart's time axis, leaving out the two at the plot's
            // edges: 7 ticks give lines at 1/6 to 5/6 of the width.
            for (int k = 1; k + 1 < timeTicks; ++k) {
                gridX.push_back(plot.left() + plot.width() * k / (timeTicks - 1));
            }
        }
        TracePicture picture;
        picture.plot = plot;
        picture.gridX = std::move(gridX);
        picture.gridPen = gridPen;
        std::vector<QRectF>& gaps = picture.gaps;
        for (const TimeSpan& gap : m_gaps) {
            double left = x(static_cast<double>(gap.start));
            // Even a gap of a few seconds in a day stays in sight.
            double right = std::max(x(static_cast<double>(gap.end)), left + kMinGapPixels);
            // Gaps that meet on screen are one fill: a month of drops is not thousands of them.
            if (!gaps.empty() && left <= gaps.back().right()) {
                // Only the last rectangle is compared, so the merging counts on gaps that come in
                // order of their start. Spans of 100 to 102 and 101.5 to 103.5 become 100 to
                // 103.5.
                gaps.back().setRight(std::max(gaps.back().right(), right));
            } else {
                gaps.emplace_back(QPointF(left, plot.top()), QPointF(right, plot.bottom()));
            }
        }
        for (const TraceStyle& style : panel.design->traces) {
            TracePicture::Line& line = picture.lines.emplace_back();
            line.color = style.color;
            line.polylines.emplace_back();
            for (const TracePoint& point : m_drawn[static_cast<size_t>(style.trace)]) {
                if (std::isnan(point.v)) {
                    // A NaN breaks the line instead of being bridged. The points 1, 2, NaN, NaN, 3
                    // make the pieces {1, 2}, {} and {3}; the empty one is erased below and
                    // `points` counts 3.
                    line.polylines.emplace_back();
                } else {
                    line.polylines.back().append(QPointF(x(point.t), y(point.v)));
                    ++line.points;
                }
            }
            std::erase_if(line.polylines, [](const QPolygonF& polyline) { return polyline.isEmpty(); });
        }
        for (const auto& [bound, color] : bounds) {
            picture.levels.push_back({y(bound), QPen(color, 1.5, Qt::DashLine)});
        }
        panel.item->Set(std::move(picture));
        panel.item->setVisible(!empty && span > 0);
    }
    UpdateCursor();
    UpdateScrollBar();
}

void CHistoryChart::UpdateCursor() {
    const CHistoryTraces& traces = ShownTraces();
    // The index may come from the other set of traces, since a change of range can switch between
    // the detail and the whole recording; it is checked against the set shown now.
    if (!m_hoverSample || *m_hoverSample >= traces.Size()) {
        return;
    }
    double cx = XOf(static_cast<double>(traces.Times()[*m_hoverSample]));
    for (const auto& panel : m_panels) {
        // The cursor is a child of its chart, so the scene position is turned back into chart
        // coordinates.
        double local = cx - panel->chart->pos().x();
        panel->cursor->setLine(local, panel->plot.top(), local, panel->plot.bottom());
        panel->cursor->show();
    }
}

void CHistoryChart::UpdateScrollBar() {
    m_updatingScroll = true;
    auto [first, last] = Bounds();
    double span = m_t1 - m_t0;
    // The time outside the visible range is what can be scrolled: one hidden hour gives 36000
    // steps. Rounding could make it slightly negative, hence the lower limit of 0.
    double rest = std::max(0.0, last - first - span);
    m_scroll->setRange(0, static_cast<int>(rest / kScrollUnitMs));
    m_scroll->setPageStep(std::max(1, static_cast<int>(span / kScrollUnitMs)));
    m_scroll->setSingleStep(std::max(1, static_cast<int>(span / kScrollUnitMs / 10)));
    m_scroll->setValue(static_cast<int>((m_t0 - first) / kScrollUnitMs));
    m_scroll->setEnabled(rest > 0);
    m_updatingScroll = false;
}

void CHistoryChart::HoverAt(QPointF canvasPosition) {
    const Panel& first = *m_panels.front();
    double left = first.chart->pos().x() + first.plot.left();
    const CHistoryTraces& traces = ShownTraces();
    // Only the horizontal position counts, so the hover also works between the charts and over
    // their legends.
    if (traces.Empty() || canvasPosition.x() < left || canvasPosition.x() > left + first.plot.width()) {
        HideHover();
        return;
    }
    m_hoverSample = traces.Nearest(TimeAtX(canvasPosition.x()));
    size_t i = *m_hoverSample;
    auto value = [&](Trace trace) { return traces.Values(trace)[i]; };
    QString text = QDateTime::fromMSecsSinceEpoch(traces.Times()[i]).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A sample without downstream margin, rate and attenuation is shown as a line that is down, in
    // place of a table of dashes.
    if (std::isnan(value(Trace::MarginDn)) && std::isnan(value(Trace::RateDn)) && std::isnan(value(Trace::AttenDn))) {
        text += QStringLiteral("\nNo showtime");
    } else {
        auto pair = [&](const char* label, Trace down, Trace up, const char* unit) {
            // The unit's first letter chooses the format: dB and dBm get one decimal, kbps and the
            // counters' empty unit none.
            int decimals = unit[0] == 'd' ? 1 : 0;
            return QStringLiteral("\n%1%2 %3 %4")
                .arg(QString::fromLatin1(label), -8)
                .arg(Value(value(down), decimals), 8)
                .arg(Value(value(up), decimals), 8)
                .arg(QString::fromLatin1(unit));
        };
        text +=
            QStringLiteral("\n%1%2 %3").arg(QString(), 8).arg(QStringLiteral("Down"), 8).arg(QStringLiteral("Up"), 8);
        text += pair("Margin", Trace::MarginDn, Trace::MarginUp, "dB");
        text += pair("Atten", Trace::AttenDn, Trace::AttenUp, "dB");
        text += pair("Rate", Trace::RateDn, Trace::RateUp, "kbps");
        text += pair("MaxRate", Trace::MaxRateDn, Trace::MaxRateUp, "kbps");
        text += pair("Power", Trace::PowerDn, Trace::PowerUp, "dBm");
        text += pair("HEC", Trace::HecDn, Trace::HecUp, "");
        text += pair("OCD", Trace::OcdDn, Trace::OcdUp, "");
        text += pair("LCD", Trace::LcdDn, Trace::LcdUp, "");
    }
    m_hover->setText(text);
    // The size must follow the new text before the placing below uses the width and height.
    m_hover->adjustSize();
    QSize area = m_canvas->viewport()->size();
    QPoint at = canvasPosition.toPoint() + QPoint(16, 16);
    // Without room on the right the box flips to the left of the pointer, with the same 16 pixels
    // between.
    if (at.x() + m_hover->width() > area.width()) {
        at.setX(canvasPosition.toPoint().x() - 16 - m_hover->width());
    }
    // The inner max keeps the clamp's limits in order when the box is taller than the canvas; it
    // then sits at the top.
    at.setY(std::clamp(at.y(), 0, std::max(0, area.height() - m_hover->height())));
    m_hover->move(at);
    m_hover->show();
    m_hover->raise();
    UpdateCursor();
}

void CHistoryChart::HideHover() {
    m_hoverSample.reset();
    m_hover->hide();
    for (const auto& panel : m_panels) {
        panel->cursor->hide();
    }
}

QString CHistoryChart::HoverText() const {
    // isVisible is false while the chart's own window is hidden, so a hovered sample counts as
    // well.
    return m_hover->isVisible() || m_hoverSample ? m_hover->text() : QString();
}

}  // namespace xdsl
