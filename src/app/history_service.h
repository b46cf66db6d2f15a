// The GUI's line history: the writer and recorder behind the statistics views (ILineHistory),
// switched by View > "Record line history". The main frame owns it, tells it when a connection
// is made and ends, and shows what RecordingFailed says in the status bar. A database that cannot
// be written turns recording off until the user switches it on again; the live views go on as
// before. UI thread only (the writer's failure reaches it as a queued call).
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "history/line_recorder.h"

namespace xdsl {

class CHistoryService final : public QObject, public ILineHistory {
    Q_OBJECT
  public:
    // The setting under the program's profile key; on at first start.
    static constexpr const char* kRecordSetting = "History/RecordLineHistory";

    // Records into the database at `path` (DefaultHistoryPath in the program) while enabled.
    explicit CHistoryService(std::string path, QObject* parent = nullptr);
    ~CHistoryService() override;

    // Starts or stops recording; stopping ends the recording going on and commits what is queued.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_writer != nullptr; }

    // Days of history to keep (0: everything); while recording the writer prunes at its start
    // and once a day, and a database another program holds locked later.
    void SetRetentionDays(int days);
    int RetentionDays() const { return m_retentionDays; }

    void BeginConnection(const std::string& port);
    void EndConnection();

    void RecordStats(const LineValues& values, uint64_t refresh) override;
    void RecordBits(const std::vector<uint16_t>& bits) override;
    bool IsRecording() const override;
    std::string DatabasePath() const override { return m_path; }
    CHistoryWriter::Live LiveRecording() const override;

  signals:
    // Recording has turned itself off: `reason` names the database and what is wrong with it.
    void RecordingFailed(const QString& reason);

  private:
    void OnWriterFailed(const QString& reason);

    std::string m_path;
    std::unique_ptr<CHistoryWriter> m_writer;
    std::unique_ptr<CLineRecorder> m_recorder;
    std::string m_port;
    bool m_connected = false;
    int m_retentionDays = 0;
};

}  // namespace xdsl
