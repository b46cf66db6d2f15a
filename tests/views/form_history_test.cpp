// The History view in-process: a generated 24-hour recording shown, zoomed and panned with the
// mouse, wheel, scroll bar and keys; hovering; the shaded link drops; the live recording put
// together from what is stored, what is not committed yet and what the view polls; the export.
#include "views/form_history.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/gui_helpers.h"
#include "history/history_csv.h"
#include "history/line_recorder.h"
#include "link/link_events.h"
#include "link/link_threads.h"
#include "platform/window_registry.h"
#include "support/history_samples.h"
#include "support/link_state_seam.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "ui/active_profile.h"
#include "view_fixture.h"
#include "views/history_chart.h"
#include "views/series_loader.h"

namespace xdsl::test {
namespace {

using namespace std::chrono_literals;

// A line history on a database of the test's own, recording through a real writer.
class CTestHistory final : public ILineHistory {
  public:
    explicit CTestHistory(std::string path)
        : m_path(std::move(path)), m_writer({m_path, 20ms, {}}, nullptr), m_recorder(m_writer) {}
    void RecordStats(const LineValues& values, uint64_t refresh) override {
        m_recorder.RecordStats(values, refresh);
        ++m_stats;
    }
    void RecordBits(const std::vector<uint16_t>&) override {}
    bool IsRecording() const override { return m_writer.Working(); }
    std::string DatabasePath() const override { return m_path; }
    CHistoryWriter::Live LiveRecording() const override { return m_writer.LiveRecording(); }

    CLineRecorder& Recorder() { return m_recorder; }
    CHistoryWriter& Writer() { return m_writer; }
    int Stats() const { return m_stats; }

  private:
    std::string m_path;
    CHistoryWriter m_writer;
    CLineRecorder m_recorder;
    int m_stats = 0;
};

class FormHistoryTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        m_history = std::make_unique<CTestHistory>(m_folder.File("history.sqlite"));
        m_context.history = m_history.get();
    }
    void TearDown() override {
        m_view.reset();
        m_history.reset();
        ViewTest::TearDown();
    }
    // Stores `samples` as a past recording; its id.
    int64_t StorePast(const std::vector<LineSample>& samples) {
        std::string error;
        auto store = CHistoryStore::Open(m_history->DatabasePath(), true, error);
        EXPECT_NE(store, nullptr) << error;
        return store ? StoreRecording(*store, samples) : 0;
    }
    CFormHistory& Open() {
        m_view = std::make_unique<CFormHistory>(m_context);
        m_view->resize(1200, 800);
        m_view->show();
        EXPECT_TRUE(WaitUntil([&] { return !m_view->IsLoading(); }, 5s));
        return *m_view;
    }
    // Shows recording `id` once it has been read; false when it could not be.
    bool Show(int64_t id) {
        m_view->ShowRecording(id);
        return WaitUntil([&] { return !m_view->IsLoading(); }, 5s) && m_view->ReadError().isEmpty();
    }
    CHistoryChart& Chart() { return *m_view->Chart(); }
    QWidget* Canvas() { return Chart().Canvas()->viewport(); }
    // A canvas point at time `t`, in the middle of the first chart's height.
    QPoint At(double t) { return QPoint(static_cast<int>(Chart().XOf(t)), 60); }

    CTempFolder m_folder;
    std::unique_ptr<CTestHistory> m_history;
    std::unique_ptr<CFormHistory> m_view;
};

TEST_F(FormHistoryTest, ADayOpensWholeWithItsDropsShadedAndZoomsAndPans) {
    const std::vector<LineSample> day = DayOfSamples(28800);
    const int64_t id = StorePast(day);
    ASSERT_NE(id, 0);
    CFormHistory& view = Open();
    ASSERT_EQ(view.RecordingList()->count(), 2);
    EXPECT_TRUE(view.RecordingList()->itemText(1).contains("28800 samples"));
    ASSERT_TRUE(Show(id));
    EXPECT_FALSE(view.IsLive());
    EXPECT_EQ(view.RecordingList()->currentIndex(), 1);

    CHistoryChart& chart = Chart();
    const double first = static_cast<double>(day.front().timeMs);
    const double last = static_cast<double>(day.back().timeMs);
    EXPECT_EQ(chart.RangeStart(), first);
    EXPECT_EQ(chart.RangeEnd(), last);
    // 24 link drops (20 idle polls each) and 5 silences of a minute, all shaded.
    EXPECT_EQ(chart.ShownGaps().size(), 24u + 5u);
    const int columns = static_cast<int>(chart.XOf(last) - chart.XOf(first)) + 1;
    for (size_t k = 0; k < kTraceCount; ++k) {
        EXPECT_LE(chart.Drawn(static_cast<Trace>(k)).size(), static_cast<size_t>(columns) * 4 + 2 * 30) << k;
    }
    EXPECT_TRUE(view.StatusLine()->text().startsWith("28800 samples"));
    // The wheel zooms in at the pointer, which keeps its time.
    const double anchor = first + 6 * 3600 * 1000.0;
    QPoint at = At(anchor);
    QWheelEvent wheel(at, Chart().Canvas()->viewport()->mapToGlobal(at), {}, QPoint(0, 120 * 4), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Canvas(), &wheel);
    const double span = chart.RangeEnd() - chart.RangeStart();
    EXPECT_NEAR(span, (last - first) / std::pow(1.25, 4), 1);
    EXPECT_NEAR(chart.TimeAtX(at.x()), anchor, span / 500);

    // A left drag zooms to the range it covers.
    const double from = chart.TimeAtX(300);
    const double to = chart.TimeAtX(500);
    QTest::mousePress(Canvas(), Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseMove(Canvas(), QPoint(400, 100));
    QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, QPoint(500, 100));
    EXPECT_NEAR(chart.RangeStart(), from, 1);
    EXPECT_NEAR(chart.RangeEnd(), to, 1);

    // A right drag pans: the time under the pointer follows it.
    const double grabbed = chart.TimeAtX(600);
    QTest::mousePress(Canvas(), Qt::RightButton, {}, QPoint(600, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 100), Canvas()->mapToGlobal(QPointF(400, 100)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(Canvas(), &move);
    QTest::mouseRelease(Canvas(), Qt::RightButton, {}, QPoint(400, 100));
    EXPECT_NEAR(chart.TimeAtX(400), grabbed, 1);
    EXPECT_NEAR(chart.RangeEnd() - chart.RangeStart(), to - from, 1);

    // The scroll bar and the keys pan too, within the recording.
    QScrollBar* scroll = chart.ScrollBar();
    scroll->setValue(scroll->maximum());
    EXPECT_NEAR(chart.RangeEnd(), last, 100);
    QTest::keyClick(Chart().Canvas(), Qt::Key_Right);
    EXPECT_NEAR(chart.RangeEnd(), last, 100);
    QTest::keyClick(Chart().Canvas(), Qt::Key_Left);
    EXPECT_NEAR(chart.RangeEnd(), last - (to - from) / 8, 100);
    // The narrowest zoom is ten polls; a double click shows the whole recording again.
    chart.ZoomBy(1e-6, chart.RangeStart());
    EXPECT_EQ(chart.RangeEnd() - chart.RangeStart(), CHistoryChart::kMinSpanMs);
    QTest::mouseDClick(Canvas(), Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_EQ(chart.RangeStart(), first);
    EXPECT_EQ(chart.RangeEnd(), last);
}

TEST_F(FormHistoryTest, HoverShowsTheValuesOfTheNearestSample) {
    std::vector<LineSample> samples;
    for (int i = 0; i < 20; ++i) {
        samples.push_back(i == 12 ? IdleSample(kDayStartMs + i * kPollMs)
                                  : ShowtimeSample(kDayStartMs + i * kPollMs, i));
    }
    const int64_t id = StorePast(samples);
    Open();
    ASSERT_TRUE(Show(id));
    CHistoryChart& chart = Chart();
    QTest::mouseMove(Canvas(), At(static_cast<double>(samples[5].timeMs) + 900));
    QString text = chart.HoverText();
    EXPECT_TRUE(text.startsWith(QDateTime::fromMSecsSinceEpoch(samples[5].timeMs).toString("yyyy-MM-dd HH:mm:ss")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QRegularExpression(QString("Margin +%1 +%2 dB")
                                             .arg(QString::fromStdString(samples[5].values[KeyIndex("zaosheng_dn")]),
                                                  QString::fromStdString(samples[5].values[KeyIndex("zaosheng_up")])))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Power +12.1 +-1.5 dBm"))) << text.toStdString();
    QTest::mouseMove(Canvas(), At(static_cast<double>(samples[12].timeMs)));
    EXPECT_TRUE(chart.HoverText().endsWith("No showtime")) << chart.HoverText().toStdString();
    // Left of the plot area nothing is pointed at.
    QTest::mouseMove(Canvas(), QPoint(5, 60));
    EXPECT_TRUE(chart.HoverText().isEmpty());
}

TEST_F(FormHistoryTest, LiveRecordingJoinsWhatIsStoredNotYetCommittedAndPolled) {
    // Two samples stored, one still with the writer, then the view opens and polls one more.
    m_history->Recorder().BeginConnection("/dev/ttyUSB0");
    m_history->RecordStats(ShowtimeSample(0, 1).values, 1);
    m_history->RecordStats(ShowtimeSample(0, 2).values, 2);
    ASSERT_TRUE(WaitUntil([&] { return m_history->LiveRecording().recordingId != 0; }, 5s));
    ASSERT_TRUE(WaitUntil([&] { return m_history->LiveRecording().uncommitted.empty(); }, 5s));
    const int64_t pastId = StorePast({ShowtimeSample(kDayStartMs, 0)});
    m_history->RecordStats(IdleSample(0).values, 3);
    CFormHistory& view = Open();
    EXPECT_TRUE(view.IsLive());
    EXPECT_EQ(Chart().Traces().Size(), 3u);
    // The recording going on is the live entry, not one of the past ones.
    ASSERT_EQ(view.RecordingList()->count(), 2);
    EXPECT_EQ(view.RecordingList()->itemData(1).toLongLong(), pastId);

    LineValues polled = ShowtimeSample(0, 3).values;
    polled[KeyIndex("mode")] = "polled \xC4";
    Link().ReplaceValues([&] {
        std::map<std::string, std::string> map;
        for (size_t i = 0; i < kStatsKeys.size(); ++i) {
            map[std::string(kStatsKeys[i])] = polled[i];
        }
        return map;
    }());
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    // A routed frame is no refresh.
    const uint8_t frame[] = {0x7E, 0x10, 0x02};
    DeliverLinkFrame(view.Window(), std::span<const uint8_t>(frame, 3));
    EXPECT_EQ(Chart().Traces().Size(), 4u);
    EXPECT_EQ(m_history->Stats(), 4);
    EXPECT_TRUE(view.StatusLine()->text().contains("recorded"));

    // The export holds the four samples with their text, whether committed or not.
    std::string error;
    const std::string csv = m_folder.File("live.csv");
    ASSERT_TRUE(view.ExportCsv(csv, error)) << error;
    std::string text = CTempFolder::Read(csv);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_NE(text.find("polled \xC3\x84"), std::string::npos);
    // A past recording exports as it is stored; a file that cannot be written says why.
    ASSERT_TRUE(Show(pastId));
    ASSERT_TRUE(view.ExportCsv(csv, error)) << error;
    EXPECT_EQ(CTempFolder::Read(csv),
              SamplesCsv(std::vector<LineSample>{ShowtimeSample(kDayStartMs, 0)}, CsvHeader::Labels));
    EXPECT_FALSE(view.ExportCsv(m_folder.File("missing/folder/x.csv"), error));
    EXPECT_NE(error.find("missing/folder/x.csv"), std::string::npos) << error;
    EXPECT_TRUE(view.SuggestedExportName().startsWith("line-history-2024-05-01-"));
}

TEST_F(FormHistoryTest, WithoutRecordingTheLiveChartStillGrowsAndExportsWhatWasPolled) {
    m_context.history = nullptr;
    CFormHistory& view = Open();
    // What the map held before the view opened, re-posted by a reply that left it alone (a line
    // in training), is no sample; a new refill is.
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    EXPECT_EQ(Chart().Traces().Size(), 0u);
    Link().ReplaceValues({{"status", "Connected"}, {"zaosheng_dn", "7.5"}});
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    EXPECT_EQ(Chart().Traces().Size(), 1u);
    EXPECT_EQ(Chart().Traces().Values(Trace::MarginDn)[0], 7.5);
    EXPECT_TRUE(view.StatusLine()->text().contains("not recorded"));
    std::string error;
    ASSERT_TRUE(view.ExportCsv(m_folder.File("polled.csv"), error)) << error;
    EXPECT_NE(CTempFolder::Read(m_folder.File("polled.csv")).find(",Connected,,"), std::string::npos);
}

TEST_F(FormHistoryTest, ALongRecordingIsReadOffTheUiThreadWhichKeepsHandlingEvents) {
    const std::vector<LineSample> day = DayOfSamples(28800);
    const int64_t id = StorePast(day);
    CFormHistory& view = Open();
    // The read waits until the UI thread has handled a few timer ticks, so that a fast machine
    // cannot pass by reading before the first.
    std::mutex mutex;
    std::condition_variable ticked;
    int ticks = 0;
    std::optional<std::thread::id> readOn;
    CSeriesLoader::SetGateForTests([&] {
        std::unique_lock lock(mutex);
        readOn = std::this_thread::get_id();
        ticked.wait_for(lock, 10s, [&] { return ticks >= 3; });
    });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        std::lock_guard lock(mutex);
        ++ticks;
        ticked.notify_all();
    });
    ticker.start(5);
    view.ShowRecording(id);
    EXPECT_TRUE(view.IsLoading());
    EXPECT_TRUE(view.StatusLine()->text().startsWith("Reading the recording"));
    EXPECT_TRUE(WaitUntil([&] { return !view.IsLoading(); }, 10s));
    CSeriesLoader::SetGateForTests(nullptr);
    {
        std::lock_guard lock(mutex);
        EXPECT_GE(ticks, 3);
        ASSERT_TRUE(readOn);
        EXPECT_NE(*readOn, std::this_thread::get_id());
    }
    EXPECT_EQ(Chart().Traces().Size(), day.size());
    EXPECT_TRUE(view.StatusLine()->text().startsWith("28800 samples"));

    // A read replaced by another shows only the later one, also when the earlier ends last.
    const int64_t shortId = StorePast({ShowtimeSample(kDayStartMs, 0), ShowtimeSample(kDayStartMs + kPollMs, 1)});
    view.ShowRecording(id);
    view.ShowRecording(shortId);
    EXPECT_TRUE(WaitUntil([&] { return !view.IsLoading(); }, 10s));
    QTest::qWait(50);
    EXPECT_EQ(view.ShownRecording(), shortId);
    EXPECT_EQ(Chart().Traces().Size(), 2u);
}

TEST_F(FormHistoryTest, ALongRecordingOpensAtTheScreensResolutionAndTheRangeZoomedToIsReadFiner) {
    // Two and a half days: more samples than pixels by far, so the summary's buckets are drawn.
    const std::vector<LineSample> samples = DayOfSamples(72000);
    const int64_t id = StorePast(samples);
    CFormHistory& view = Open();
    ASSERT_TRUE(Show(id));
    CHistoryChart& chart = Chart();
    const double first = static_cast<double>(samples.front().timeMs);
    const double last = static_cast<double>(samples.back().timeMs);
    ASSERT_TRUE(chart.Traces().FromBuckets());
    EXPECT_EQ(chart.ShownWidth(), std::optional<size_t>(0));
    EXPECT_EQ(chart.Traces().Samples(), 72000);
    // At most three points a bucket, two minutes each.
    EXPECT_LE(chart.Traces().Size(), static_cast<size_t>(3 * ((last - first) / kSummaryWidthsMs[0] + 2)));
    EXPECT_EQ(chart.RangeStart(), first);
    EXPECT_EQ(chart.RangeEnd(), last);
    EXPECT_TRUE(view.StatusLine()->text().startsWith("72000 samples"));

    // Each drop and silence is shaded, within a bucket of where it is, and every trace reaches
    // the lowest and highest values of the samples.
    CHistoryTraces raw;
    SampleSeries series;
    for (const LineSample& sample : samples) {
        series.Append(sample);
    }
    raw.Assign(series);
    const std::vector<TimeSpan> rawGaps = raw.Gaps();
    const std::vector<TimeSpan>& gaps = chart.ShownGaps();
    ASSERT_EQ(gaps.size(), rawGaps.size());
    for (size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_LE(gaps[i].start, rawGaps[i].start) << i;
        EXPECT_GE(gaps[i].end, rawGaps[i].end) << i;
        EXPECT_LE(gaps[i].end - gaps[i].start, rawGaps[i].end - rawGaps[i].start + kSummaryWidthsMs[0]) << i;
    }
    std::map<Trace, std::vector<TracePoint>> withSummary;
    for (size_t k = 0; k < kTraceCount; ++k) {
        const auto trace = static_cast<Trace>(k);
        EXPECT_EQ(ValueRange(chart.Drawn(trace)), ValueRange(ReduceTrace(raw.Times(), raw.Values(trace), raw.Breaks(),
                                                                         first, last, chart.PlotColumns())))
            << k;
        withSummary[trace] = chart.Drawn(trace);
    }

    // Zoomed to six hours, the samples of the range and half of it on each side are read.
    const double t0 = first + 6 * 3600 * 1000.0;
    const double t1 = t0 + 6 * 3600 * 1000.0;
    chart.SetRange(t0, t1);
    EXPECT_TRUE(view.IsRefining());
    ASSERT_TRUE(WaitUntil([&] { return !view.IsRefining(); }, 5s));
    EXPECT_EQ(chart.ShownWidth(), std::nullopt);
    ASSERT_FALSE(chart.ShownTraces().FromBuckets());
    const auto inReach = std::count_if(samples.begin(), samples.end(), [&](const LineSample& s) {
        return s.timeMs >= t0 - 3 * 3600 * 1000.0 && s.timeMs <= t1 + 3 * 3600 * 1000.0;
    });
    EXPECT_EQ(static_cast<long>(chart.ShownTraces().Size()), inReach);
    // What is drawn is what the samples give.
    auto expectSame = [](const std::vector<TracePoint>& drawn, const std::vector<TracePoint>& expected, size_t k) {
        ASSERT_EQ(drawn.size(), expected.size()) << k;
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].t, expected[i].t) << k << " " << i;
            EXPECT_TRUE(drawn[i].v == expected[i].v || (std::isnan(drawn[i].v) && std::isnan(expected[i].v)))
                << k << " " << i;
        }
    };
    for (size_t k = 0; k < kTraceCount; ++k) {
        const auto trace = static_cast<Trace>(k);
        expectSame(chart.Drawn(trace),
                   ReduceTrace(raw.Times(), raw.Values(trace), raw.Breaks(), t0, t1, chart.PlotColumns()), k);
    }
    // A pan within what was read needs no read; the whole recording is the buckets again.
    chart.PanBy(3600 * 1000.0);
    EXPECT_FALSE(view.IsRefining());
    EXPECT_EQ(chart.ShownWidth(), std::nullopt);
    chart.ShowAll();
    EXPECT_FALSE(view.IsRefining());
    EXPECT_EQ(chart.ShownWidth(), std::optional<size_t>(0));

    // Without its summary (an older database) the recording is drawn the same from its samples.
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(m_history->DatabasePath(), false));
        ASSERT_TRUE(db.Exec("DELETE FROM summary; DELETE FROM summarized"));
    }
    ASSERT_TRUE(Show(id));
    for (size_t k = 0; k < kTraceCount; ++k) {
        expectSame(chart.Drawn(static_cast<Trace>(k)), withSummary[static_cast<Trace>(k)], k);
    }
}

// The rows of the canvas, within chart `index`, that hold ink in the strip where its value axis's
// rotated title is drawn (the left edge of the ink left of the plot area): an elided title or an
// axis squeezed into a small box leaves only a few.
int TitleInkRows(const QImage& canvas, const QChart& chart) {
    const QRectF area = chart.geometry();
    const int top = static_cast<int>(area.top());
    const int bottom = static_cast<int>(area.bottom());
    const int plotLeft = static_cast<int>(area.left() + chart.plotArea().left());
    auto ink = [&](int x, int y) { return qGray(canvas.pixel(x, y)) < 160; };
    int leftmost = plotLeft;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < leftmost; ++x) {
            if (ink(x, y)) {
                leftmost = x;
                break;
            }
        }
    }
    int rows = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = leftmost; x < std::min(leftmost + 8, plotLeft); ++x) {
            if (ink(x, y)) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

TEST_F(FormHistoryTest, LiveWithoutSamplesAndWithOneDrawsWholeChartsAndTheSample) {
    m_context.history = nullptr;
    CFormHistory& view = Open();
    CHistoryChart& chart = Chart();
    QTest::qWait(20);
    auto expectWholeAxes = [&](const char* when) {
        SCOPED_TRACE(when);
        const QImage canvas = chart.Canvas()->viewport()->grab().toImage();
        for (int i = 0; i < CHistoryChart::kChartCount; ++i) {
            EXPECT_TRUE(chart.ChartAt(i)->isVisible()) << i;
            EXPECT_GE(TitleInkRows(canvas, *chart.ChartAt(i)), 25) << "chart " << i;
        }
        // The time axis tells the time of the range shown.
        auto* time =
            qobject_cast<QDateTimeAxis*>(chart.ChartAt(CHistoryChart::kChartCount - 1)->axes(Qt::Horizontal).value(0));
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->max().toMSecsSinceEpoch(), static_cast<qint64>(chart.RangeEnd()));
    };
    // No samples yet: the last moments up to the present, under the message.
    const double now = static_cast<double>(SystemUtcMs());
    EXPECT_NEAR(chart.RangeEnd(), now, 5000);
    EXPECT_EQ(chart.RangeEnd() - chart.RangeStart(), CHistoryChart::kMinSpanMs);
    expectWholeAxes("no samples");

    Link().ReplaceValues({{"status", "Connected"}, {"zaosheng_dn", "7.5"}, {"jiaozhi_dn", "6000"}});
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    ASSERT_EQ(chart.Traces().Size(), 1u);
    QTest::qWait(20);
    expectWholeAxes("one sample");
    // The sample is drawn inside the plot area, away from its frame, as a dot that shows.
    const double t = static_cast<double>(chart.Traces().Times()[0]);
    ASSERT_EQ(chart.Drawn(Trace::MarginDn).size(), 1u);
    const QChart& margin = *chart.ChartAt(0);
    const double plotLeft = margin.geometry().left() + margin.plotArea().left();
    EXPECT_GT(chart.XOf(t), plotLeft + margin.plotArea().width() / 4);
    EXPECT_LT(chart.XOf(t), plotLeft + margin.plotArea().width() * 3 / 4);
    const QImage canvas = chart.Canvas()->viewport()->grab().toImage();
    int coloured = 0;
    const int x = static_cast<int>(chart.XOf(t));
    for (int y = static_cast<int>(margin.geometry().top()); y < static_cast<int>(margin.geometry().bottom()); ++y) {
        for (int dx = -2; dx <= 2; ++dx) {
            QColor c = canvas.pixelColor(x + dx, y);
            coloured += c.blue() > c.red() + 60 ? 1 : 0;
        }
    }
    EXPECT_GE(coloured, 9);
}

TEST_F(FormHistoryTest, TheActiveProfilesBoundsAreDashedLinesOnTheMatchingCharts) {
    m_context.history = nullptr;
    CFormHistory& view = Open();
    CHistoryChart& chart = Chart();
    Link().ReplaceValues({{"status", "Connected"}, {"zaosheng_dn", "7.5"}, {"jiaozhi_dn", "6000"}});
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    ASSERT_EQ(chart.Traces().Size(), 1u);
    auto axis = [&](int index) { return qobject_cast<QValueAxis*>(chart.ChartAt(index)->axes(Qt::Vertical).value(0)); };
    ASSERT_NE(axis(0), nullptr);
    EXPECT_LT(axis(0)->max(), 30);
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.File("p.json");
    CTempFolder::Write(path, R"({"name": "B", "checks": [{"key": "zaosheng_dn", "min": 6, "max": 30},
        {"key": "rate_dn", "min": 8000}, {"key": "hec_dn", "max": 5}]})");
    ASSERT_EQ(CActiveProfile::Instance().Choose(QString::fromStdString(path)), "");
    QTest::qWait(20);
    // The scales reach the bounds: margin and rate; attenuation has none.
    EXPECT_GE(axis(0)->max(), 30);
    EXPECT_LE(axis(0)->min(), 6);
    EXPECT_GE(axis(2)->max(), 8000);
    EXPECT_LT(axis(1)->max(), 30);
    // The line at 30 dB: the down trace's blue, dashed across the plot.
    const QChart& margin = *chart.ChartAt(0);
    const QRectF plot = margin.plotArea().translated(margin.geometry().topLeft());
    const int y = static_cast<int>(
        std::lround(plot.top() + (axis(0)->max() - 30) / (axis(0)->max() - axis(0)->min()) * plot.height()));
    const QImage canvas = chart.Canvas()->viewport()->grab().toImage();
    int blue = 0;
    for (int x = static_cast<int>(plot.left()) + 2; x < static_cast<int>(plot.right()) - 2; ++x) {
        bool inked = false;
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = canvas.pixelColor(x, y + dy);
            inked = inked || c.blue() > c.red() + 60;
        }
        blue += inked ? 1 : 0;
    }
    EXPECT_GT(blue, plot.width() / 3);
    EXPECT_LT(blue, plot.width() - 10);  // dashed, not solid

    CActiveProfile::Instance().Choose(QString());
    QTest::qWait(20);
    EXPECT_LT(axis(0)->max(), 30);
}

TEST_F(FormHistoryTest, RecordingListShowsEachEntryWithItsWholeSampleCount) {
    const std::string byId = "/dev/serial/by-id/usb-Example_Serial_Converter_A12345-if00-port0";
    std::string error;
    auto store = CHistoryStore::Open(m_history->DatabasePath(), true, error);
    ASSERT_NE(store, nullptr) << error;
    ASSERT_TRUE(store->BeginWrite());
    std::optional<int64_t> month = store->AddRecording(byId, kDayStartMs);
    std::optional<int64_t> day = store->AddRecording("/dev/ttyUSB0", kDayStartMs);
    ASSERT_TRUE(month && day);
    ASSERT_TRUE(store->UpdateRecording(*month, kDayStartMs + 30 * 86400000LL, 864000));
    ASSERT_TRUE(store->UpdateRecording(*day, kDayStartMs + 86400000LL, 28800));
    ASSERT_TRUE(store->CommitWrite());
    store.reset();

    CFormHistory& view = Open();
    QComboBox* list = view.RecordingList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->itemText(2).endsWith("   864000 samples")) << list->itemText(2).toStdString();
    EXPECT_EQ(list->itemData(2, Qt::ToolTipRole).toString().toStdString(), byId);
    for (int i = 0; i < list->count(); ++i) {
        list->setCurrentIndex(i);
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.currentText = list->currentText();
        const QRect field =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        EXPECT_GE(field.width(), list->fontMetrics().horizontalAdvance(list->itemText(i)))
            << list->itemText(i).toStdString();
    }
}

#ifdef XDSLTM_SIM_PATH

// The view polling the simulated tester whose line cycles: samples arrive with changing values,
// and the drop to an idle line shows as a shaded gap.
TEST_F(FormHistoryTest, LiveChartOfTheSimulatedLineShowsADropAsAGap) {
    CSimProcess sim({"--line", "cycle", "--seed", "5"});
    ASSERT_TRUE(sim.Ok());
    ASSERT_TRUE(StartLinkThreads());
    ASSERT_TRUE(OpenLinkPort(sim.Device()));
    test::SetLinkReady(1);
    m_history->Recorder().BeginConnection(sim.Device(), Link().ValuesGeneration());
    EXPECT_TRUE(Open().IsLive());
    // The cycle: handshake, training, eight polls in showtime, then idle. The first two replies
    // leave the values alone: they are no samples.
    constexpr int kPolls = 11;
    for (int poll = 1; poll <= kPolls; ++poll) {
        m_timers.Advance(3s);
        ASSERT_TRUE(WaitUntil([&] { return m_history->Stats() >= poll; }, 10s)) << poll;
    }
    const CHistoryTraces& traces = Chart().Traces();
    ASSERT_EQ(traces.Size(), 9u);
    std::set<double> margins;
    for (size_t i = 0; i < 8; ++i) {
        ASSERT_FALSE(std::isnan(traces.Values(Trace::MarginDn)[i])) << i;
        margins.insert(traces.Values(Trace::MarginDn)[i]);
        EXPECT_GT(traces.Values(Trace::RateDn)[i], 0) << i;
    }
    EXPECT_GT(margins.size(), 1u);
    EXPECT_TRUE(std::isnan(traces.Values(Trace::MarginDn)[8]));
    // From the last showtime sample on: shaded, not bridged.
    const std::vector<TimeSpan>& gaps = Chart().ShownGaps();
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].start, traces.Times()[7]);
    EXPECT_GE(gaps[0].end, traces.Times()[8]);
    // Nothing is drawn into the gap: only the sample before it, where the line ends.
    std::vector<TracePoint> inGap = ReduceTrace(traces.Times(), traces.Values(Trace::MarginDn), traces.Breaks(),
                                                gaps[0].start + 1, gaps[0].end, 100);
    EXPECT_EQ(std::count_if(inGap.begin(), inGap.end(), [](const TracePoint& p) { return !std::isnan(p.v); }), 1);

    // Every refresh went to the history, which kept the same samples.
    EXPECT_EQ(m_history->Stats(), kPolls);
    m_history->Recorder().EndConnection();
    m_history->Writer().Stop();
    std::string error;
    auto store = CHistoryStore::Open(m_history->DatabasePath(), false, error);
    ASSERT_NE(store, nullptr) << error;
    auto recordings = store->ListRecordings();
    ASSERT_TRUE(recordings && recordings->size() == 1u);
    EXPECT_EQ(recordings->front().port, sim.Device());
    EXPECT_EQ(recordings->front().samples, static_cast<int64_t>(traces.Size()));
    Link().Disconnect();
}

#endif

}  // namespace
}  // namespace xdsl::test
