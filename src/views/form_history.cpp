#include "views/form_history.h"

#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <thread>
#include <unistd.h>

#include "fileio/atomic_file.h"
#include "history/history_csv.h"
#include "history/history_store.h"
#include "history/line_recorder.h"
#include "link/link_manager.h"
#include "platform/program_title.h"
#include "views/history_chart.h"
#include "views/history_export.h"
#include "views/series_loader.h"

namespace xdsl {
namespace {

// The form's least size, in dialog units; it grows with the window.
constexpr int kMinWidth = 300;
constexpr int kMinHeight = 200;

constexpr const char* kCaption = kAppName;
// A port longer than this (a by-id path) is elided in the middle in the list, whole in the entry's
// tool tip, so that the entry keeps its sample count in sight.
constexpr qsizetype kListPortChars = 32;

QString LocalTime(int64_t utcMs, const QString& format = QStringLiteral("yyyy-MM-dd HH:mm:ss")) {
    return QDateTime::fromMSecsSinceEpoch(utcMs).toString(format);
}

QString PortText(const RecordingInfo& info) {
    return info.port.empty() ? QStringLiteral("(no port)") : QString::fromLatin1(info.port.c_str());
}

QString RecordingText(const RecordingInfo& info) {
    QString end = LocalTime(info.endMs, LocalTime(info.endMs, "yyyyMMdd") == LocalTime(info.startMs, "yyyyMMdd")
                                            ? QStringLiteral("HH:mm:ss")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString port = PortText(info);
    if (port.size() > kListPortChars) {
        const qsizetype kept = kListPortChars - 1;
        port = port.left(kept / 2) + QChar(0x2026) + port.right(kept - kept / 2);
    }
    return QStringLiteral("%1 - %2   %3   %4 samples").arg(LocalTime(info.startMs), end, port).arg(info.samples);
}

}  // namespace

CFormHistory::CFormHistory(const ViewContext& context, QWidget* parent)
    : CPollingForm(context, kMinWidth, kMinHeight, kCommand, parent) {
    // Unlike the fixed templates, the charts take the whole window and shrink with it.
    Form()->setMinimumSize(Units().Size(kMinWidth, kMinHeight));
    Form()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);

    auto* layout = new QVBoxLayout(Form());
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(Form());
    m_recordings = new QComboBox(Form());
    m_recordings->setObjectName(QStringLiteral("recordings"));
    // As wide as its longest entry, so that no entry is cut; the status line gives way.
    m_recordings->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_recordings->setMinimumContentsLength(48);
    m_showAll = new QPushButton(Form());
    m_status = new QLabel(Form());
    m_status->setObjectName(QStringLiteral("historyStatus"));
    // A long status or hint never makes the form wider than the window.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(label);
    top->addWidget(m_recordings);
    top->addWidget(m_showAll);
    top->addSpacing(Units().Size(8, 0).width());
    top->addWidget(m_status, 1);
    layout->addLayout(top);
    m_chart = new CHistoryChart(Form());
    layout->addWidget(m_chart, 1);
    m_hint = new QLabel(Form());
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_hint);
    label->setText(QStringLiteral("Recording"));
    label->setBuddy(m_recordings);
    m_showAll->setText(QStringLiteral("Show all"));
    m_hint->setText(
        QStringLiteral("Wheel: zoom   Left drag: zoom to a range   Right drag, scroll bar or arrow keys: pan   "
                       "Double click or Home: whole recording"));

    connect(m_showAll, &QPushButton::clicked, m_chart, &CHistoryChart::ShowAll);
    connect(m_recordings, &QComboBox::activated, this, [this](int index) {
        if (index == kLiveEntry) {
            ShowLive();
        } else {
            ShowRecording(m_recordings->itemData(index).toLongLong());
        }
    });
    connect(m_chart, &CHistoryChart::RangeChanged, this, &CFormHistory::UpdateStatus);

    // The loader's thread hands each result to the UI thread. The loader goes first when the view
    // does, so that nothing is handed on to a view that has gone.
    m_loader = std::make_unique<CSeriesLoader>([this](CSeriesLoader::Result result) {
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { Loaded(result); }, Qt::QueuedConnection);
    });
    // Each zoom or pan asks for what the range shown needs, once the whole recording is drawn.
    connect(m_chart, &CHistoryChart::RangeChanged, this, &CFormHistory::Refine);
    // What the value map holds now came before this view: not a sample of its own.
    if (CLinkManager* link = CLinkManager::Instance()) {
        m_lastRefresh = link->ValuesGeneration();
    }
    m_presentTimer = context.timers.CreateTimer([this] { OnPresentTick(); });
    m_presentTimer->Start(kPollPeriod);
    ReloadRecordings();
    ShowLive();
}

CFormHistory::~CFormHistory() {
    m_loader.reset();
}

void CFormHistory::OnInitialUpdate() {
    UpdateStatus();
}

std::unique_ptr<CHistoryStore> CFormHistory::OpenForReading(std::string& error) const {
    error.clear();
    ILineHistory* history = Context().history;
    std::string path = history ? history->DatabasePath() : std::string();
    if (path.empty() || access(path.c_str(), F_OK) != 0) {
        return nullptr;
    }
    return CHistoryStore::Open(path, false, error);
}

void CFormHistory::ReloadRecordings() {
    ILineHistory* history = Context().history;
    CHistoryWriter::Live live = history ? history->LiveRecording() : CHistoryWriter::Live{};
    m_recordings->clear();
    m_recordings->addItem(QStringLiteral("Live"), QVariant::fromValue<qlonglong>(0));
    std::string error;
    std::optional<std::vector<RecordingInfo>> recordings;
    if (auto store = OpenForReading(error)) {
        recordings = store->ListRecordings();
        if (!recordings) {
            error = store->Error();
        }
    }
    m_readError = QString::fromLocal8Bit(error);
    if (recordings) {
        // Newest first; the one going on is the live entry.
        for (auto it = recordings->rbegin(); it != recordings->rend(); ++it) {
            if (live.active && it->id == live.recordingId) {
                continue;
            }
            m_recordings->addItem(RecordingText(*it), QVariant::fromValue<qlonglong>(it->id));
            m_recordings->setItemData(m_recordings->count() - 1, PortText(*it), Qt::ToolTipRole);
        }
    }
    int shown = m_live ? kLiveEntry : m_recordings->findData(QVariant::fromValue<qlonglong>(m_shownId));
    m_recordings->setCurrentIndex(std::max(shown, 0));
}

void CFormHistory::ShowLive() {
    m_live = true;
    m_shownId = 0;
    m_loadId = 0;
    m_detailTicket = 0;
    m_polled.clear();
    m_recordings->setCurrentIndex(kLiveEntry);
    m_chart->Clear();
    m_chart->SetPresent(SystemUtcMs());
    m_readError.clear();
    ILineHistory* history = Context().history;
    CHistoryWriter::Live live = history ? history->LiveRecording() : CHistoryWriter::Live{};
    if (live.active && live.recordingId != 0) {
        StartLoad(live.recordingId, std::move(live.uncommitted));
        return;
    }
    // Nothing stored yet: what the writer holds is all there is.
    m_loadTicket = 0;
    for (const LineSample& sample : live.uncommitted) {
        m_chart->AppendSample(sample);
    }
    UpdateStatus();
}

void CFormHistory::ShowRecording(int64_t recordingId) {
    m_live = false;
    m_shownId = recordingId;
    m_loadId = 0;
    int index = m_recordings->findData(QVariant::fromValue<qlonglong>(recordingId));
    if (index < 0) {
        ReloadRecordings();
        index = m_recordings->findData(QVariant::fromValue<qlonglong>(recordingId));
    }
    m_recordings->setCurrentIndex(std::max(index, 0));
    m_chart->SetPresent(std::nullopt);
    m_chart->Clear();
    m_readError.clear();
    StartLoad(recordingId, {});
}

void CFormHistory::StartLoad(int64_t id, std::vector<LineSample> uncommitted) {
    ILineHistory* history = Context().history;
    m_loadUncommitted = std::move(uncommitted);
    m_loadId = id;
    m_detailTicket = 0;
    m_loadTicket = m_loader->Load(history ? history->DatabasePath() : std::string(), id, m_chart->PlotColumns());
    UpdateStatus();
}

void CFormHistory::Refine() {
    if (m_loadTicket != 0 || m_loadId == 0) {
        return;
    }
    const double t0 = m_chart->RangeStart();
    const double t1 = m_chart->RangeEnd();
    const std::optional<size_t> wanted = SummaryWidthFor(t1 - t0, m_chart->PlotColumns());
    const std::optional<size_t> shown = m_chart->ShownWidth();
    // The samples are as fine as it gets; a width no wider than the one wanted is fine enough.
    if (!shown || (wanted && *wanted >= *shown)) {
        return;
    }
    // A read going on that will hold the range at that width is left to end.
    if (m_detailTicket != 0 && m_detailAsked.width == wanted && m_detailAsked.fromMs <= t0 &&
        m_detailAsked.toMs >= t1) {
        return;
    }
    ILineHistory* history = Context().history;
    CSeriesLoader::Request request{m_loadId, false, t0, t1, m_chart->PlotColumns()};
    const double margin = (t1 - t0) / 2;
    m_detailAsked = {t0 - margin, t1 + margin, wanted};
    m_detailTicket = m_loader->Load(history ? history->DatabasePath() : std::string(), request);
}

void CFormHistory::Loaded(const CSeriesLoader::Result& result) {
    if (result.ticket != 0 && result.ticket == m_detailTicket) {
        m_detailTicket = 0;
        // A finer read that failed leaves the coarser picture; the next zoom asks again.
        if (result.traces) {
            m_chart->SetDetail(std::move(*result.traces), result.fromMs, result.toMs, result.width);
            Refine();
        }
        return;
    }
    if (result.ticket != m_loadTicket) {
        return;  // a read asked for before the one going on
    }
    m_loadTicket = 0;
    const std::shared_ptr<CHistoryTraces>& traces = result.traces;
    m_readError = traces ? QString() : QString::fromLocal8Bit(result.error);
    CHistoryTraces shown = traces ? std::move(*traces) : CHistoryTraces{};
    if (m_live) {
        // What the writer had not committed when the read began, then what this view polled
        // meanwhile; a sample committed meanwhile comes once (the traces keep the first).
        for (const std::vector<LineSample>* samples : {&m_loadUncommitted, &m_polled}) {
            for (const LineSample& sample : *samples) {
                shown.Append(sample);
            }
        }
    }
    m_loadUncommitted.clear();
    m_chart->SetTraces(std::move(shown), traces ? result.width : std::nullopt);
    UpdateStatus();
}

void CFormHistory::OnStatisticsRefresh(uint64_t /*generation*/) {
    // The values and their change number from one snapshot, which may be newer than the event.
    auto [values, refresh] = ReadStatsValues();
    if (ILineHistory* history = Context().history) {
        history->RecordStats(values, refresh);
    }
    // A reply that left the values as they were (a line in training) is no new sample.
    if (refresh == m_lastRefresh) {
        return;
    }
    m_lastRefresh = refresh;
    if (m_live) {
        LineSample sample{SystemUtcMs(), std::move(values)};
        m_chart->AppendSample(sample);
        m_polled.push_back(std::move(sample));
        UpdateStatus();
    }
}

void CFormHistory::OnPresentTick() {
    if (m_live) {
        m_chart->SetPresent(SystemUtcMs());
    }
}

void CFormHistory::UpdateStatus() {
    QString text;
    const CHistoryTraces& traces = m_chart->Traces();
    if (IsLoading()) {
        text = QStringLiteral("Reading the recording...");
    } else if (traces.Empty()) {
        text = m_live ? QStringLiteral("Live: no samples yet") : QStringLiteral("No samples in this recording");
    } else {
        int64_t first = traces.Times().front();
        int64_t last = traces.Times().back();
        bool sameDay = LocalTime(first, QStringLiteral("yyyyMMdd")) == LocalTime(last, QStringLiteral("yyyyMMdd"));
        text = QStringLiteral("%1 samples, %2 to %3")
                   .arg(traces.Samples())
                   .arg(LocalTime(first), sameDay ? LocalTime(last, QStringLiteral("HH:mm:ss")) : LocalTime(last));
    }
    if (m_live) {
        ILineHistory* history = Context().history;
        text += history && history->IsRecording() ? QStringLiteral("; recorded")
                                                  : QStringLiteral("; not recorded (View > Record line history)");
    }
    if (!m_readError.isEmpty()) {
        text += QStringLiteral("\nCannot read the line history: ") + m_readError;
    }
    m_status->setText(text);
}

SamplesExport CFormHistory::ShownExport(const std::string& path) const {
    SamplesExport request;
    request.target = path;
    request.header = CsvHeader::Labels;
    request.text.guardFormulas = true;
    ILineHistory* history = Context().history;
    request.recordingId = m_shownId;
    if (m_live) {
        CHistoryWriter::Live live = history ? history->LiveRecording() : CHistoryWriter::Live{};
        if (!live.active) {
            // Nothing is recorded: what this view polled.
            request.recordingId = 0;
            request.extra = m_polled;
            return request;
        }
        request.recordingId = live.recordingId;
        request.extra = std::move(live.uncommitted);
    }
    if (request.recordingId != 0) {
        request.database = history ? history->DatabasePath() : std::string();
        std::string error;
        if (auto store = OpenForReading(error)) {
            if (std::optional<RecordingInfo> info = store->FindRecording(request.recordingId)) {
                request.storedSamples = info->samples;
            }
        }
    }
    return request;
}

bool CFormHistory::ExportCsv(const std::string& path, std::string& error) {
    return ExportSamplesCsv(ShownExport(path), nullptr, error) == ExportOutcome::Written;
}

QString CFormHistory::SuggestedExportName() const {
    const CHistoryTraces& traces = m_chart->Traces();
    int64_t start = traces.Empty() ? SystemUtcMs() : traces.Times().front();
    return QStringLiteral("line-history-%1.csv").arg(LocalTime(start, QStringLiteral("yyyy-MM-dd-HHmm")));
}

void CFormHistory::Export() {
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export"), SuggestedExportName(),
                                                QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty()) {
        return;
    }
    // The rows are read and written on a worker thread; the window goes on meanwhile, with the
    // progress and Cancel in front of it. A cancelled or failed export leaves no file behind.
    SamplesExport request = ShownExport(path.toLocal8Bit().toStdString());
    QProgressDialog progress(QStringLiteral("Exporting the line history..."), QStringLiteral("Cancel"), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    std::atomic<bool> cancel{false};
    std::atomic<int> permille{0};
    QEventLoop loop;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &progress, [&] { progress.setValue(permille.load()); });
    connect(&progress, &QProgressDialog::canceled, &progress, [&] { cancel = true; });
    tick.start(100);
    std::string error;
    ExportOutcome outcome = ExportOutcome::Failed;
    std::thread worker([&] {
        outcome = ExportSamplesCsv(
            request,
            [&](int64_t done, int64_t total) {
                permille = total > 0 ? static_cast<int>(std::min<int64_t>(999, done * 1000 / total)) : 0;
                return !cancel.load();
            },
            error);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    tick.stop();
    progress.reset();
    if (outcome == ExportOutcome::Failed) {
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kCaption),
                        QStringLiteral("The line history could not be exported.\n") + QString::fromLocal8Bit(error),
                        QMessageBox::Ok, this);
        box.exec();
    }
}

}  // namespace xdsl
