// CFormHistory: the History view. It polls the line statistics every 3 seconds as the
// physical-layer view does, hands each refresh to the line history, and charts the recording over
// time (CHistoryChart): live, the recording of the connection going on (what is stored so far and
// what this view polls), or any past recording picked from the list. File > Export writes the
// recording shown as CSV. Created by the view factory inside a child frame; UI thread only.
// A recording picked is read on the loader's thread (CSeriesLoader), so that the window stays
// responsive however long it is; the status line says so meanwhile. A database that cannot be
// read is named in the status line and the live chart goes on.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/line_sample.h"
#include "views/history_export.h"
#include "views/polling_form.h"
#include "views/series_loader.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace xdsl {

class CHistoryChart;
class CHistoryStore;
class CHistoryTraces;

class CFormHistory : public CPollingForm {
    Q_OBJECT
  public:
    static constexpr std::string_view kCommand = "adsl info --stats\r\n";
    // The list's first entry, the recording going on.
    static constexpr int kLiveEntry = 0;

    explicit CFormHistory(const ViewContext& context, QWidget* parent = nullptr);
    ~CFormHistory() override;

    CHistoryChart* Chart() const { return m_chart; }
    QComboBox* RecordingList() const { return m_recordings; }
    QLabel* StatusLine() const { return m_status; }

    // Fills the list again from the database; the entry shown stays selected where it can.
    void ReloadRecordings();
    // Shows the live recording, or a past one, once it has been read; a recording that cannot be
    // read leaves the chart empty with the reason in the status line.
    void ShowLive();
    void ShowRecording(int64_t recordingId);
    bool IsLive() const { return m_live; }
    int64_t ShownRecording() const { return m_shownId; }
    // A read asked for has not ended yet; a finer read of the range shown has not.
    bool IsLoading() const { return m_loadTicket != 0; }
    bool IsRefining() const { return m_detailTicket != 0; }
    // Why the last read failed; empty when it did not.
    const QString& ReadError() const { return m_readError; }

    // The recording shown as CSV (history_csv.h), written all or nothing to `path`; false with
    // `error` saying why.
    bool ExportCsv(const std::string& path, std::string& error);
    // File > Export: asks for the file and writes it, reporting a failure in a message box.
    void Export();
    QString SuggestedExportName() const;

  protected:
    void OnInitialUpdate() override;
    void OnStatisticsRefresh(uint64_t generation) override;

  private:
    // A store on the database for reading, or nullptr (then `error` is empty when there is no
    // database yet).
    std::unique_ptr<CHistoryStore> OpenForReading(std::string& error) const;
    // Reads recording `id` on the loader's thread; Loaded shows it. `uncommitted` (the live
    // recording's samples still with the writer) go after it.
    void StartLoad(int64_t id, std::vector<LineSample> uncommitted);
    void Loaded(const CSeriesLoader::Result& result);
    // Asks for a finer picture of the range shown when what is drawn is coarser than its pixels.
    void Refine();
    // The samples of the recording shown, with their text.
    // What File > Export writes for the recording shown: its stored samples, then those not
    // stored yet (or, with nothing recorded, what this view polled).
    SamplesExport ShownExport(const std::string& path) const;
    void UpdateStatus();
    void OnPresentTick();

    CHistoryChart* m_chart = nullptr;
    QComboBox* m_recordings = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_showAll = nullptr;
    std::unique_ptr<IWindowTimer> m_presentTimer;
    bool m_live = true;
    int64_t m_shownId = 0;
    QString m_readError;
    std::unique_ptr<CSeriesLoader> m_loader;
    uint64_t m_loadTicket = 0;    // of the read going on, 0 when none
    uint64_t m_detailTicket = 0;  // of the finer read going on, 0 when none
    int64_t m_loadId = 0;         // the recording read
    struct Asked {
        double fromMs = 0;
        double toMs = 0;
        std::optional<size_t> width;
    };
    Asked m_detailAsked;  // what the finer read going on reads
    std::vector<LineSample> m_loadUncommitted;
    // What this view polled while live, for an export when nothing is recorded.
    std::vector<LineSample> m_polled;
    uint64_t m_lastRefresh = 0;  // the value map's change number at the last sample taken
};

}  // namespace xdsl
