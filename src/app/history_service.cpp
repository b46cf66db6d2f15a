#include "app/history_service.h"

#include "link/link_manager.h"

namespace xdsl {
namespace {

// The value map's change number now: what it holds came before this moment.
std::optional<uint64_t> ValuesNow() {
    CLinkManager* link = CLinkManager::Instance();
    return link ? std::optional<uint64_t>(link->ValuesGeneration()) : std::nullopt;
}

}  // namespace

CHistoryService::CHistoryService(std::string path, QObject* parent) : QObject(parent), m_path(std::move(path)) {}

CHistoryService::~CHistoryService() {
    SetEnabled(false);
}

void CHistoryService::SetEnabled(bool enabled) {
    if (enabled == IsEnabled()) {
        return;
    }
    if (!enabled) {
        m_recorder.reset();  // ends the recording going on
        m_writer.reset();    // commits and joins
        return;
    }
    CHistoryWriter::Options options;
    options.path = m_path;
    options.retentionDays = m_retentionDays;
    // Runs on the writer thread: the message goes to the UI thread, and is dropped if this
    // object has gone by then. The writer never calls it after its Stop.
    m_writer = std::make_unique<CHistoryWriter>(options, [this](const std::string& reason) {
        QString text = QString::fromLocal8Bit(reason);
        QMetaObject::invokeMethod(
            this, [this, text] { OnWriterFailed(text); }, Qt::QueuedConnection);
    });
    m_recorder = std::make_unique<CLineRecorder>(*m_writer);
    if (m_connected) {
        m_recorder->BeginConnection(m_port, ValuesNow());
        m_writer->Prepare();
    }
}

void CHistoryService::SetRetentionDays(int days) {
    m_retentionDays = days;
    if (m_writer) {
        m_writer->SetRetentionDays(days);
    }
}

void CHistoryService::OnWriterFailed(const QString& reason) {
    if (m_writer && !m_writer->Working()) {
        SetEnabled(false);
        emit RecordingFailed(reason);
    }
}

void CHistoryService::BeginConnection(const std::string& port) {
    m_port = port;
    m_connected = true;
    if (m_recorder) {
        m_recorder->BeginConnection(port, ValuesNow());
        m_writer->Prepare();
    }
}

void CHistoryService::EndConnection() {
    if (!m_connected) {
        return;
    }
    m_connected = false;
    if (m_recorder) {
        m_recorder->EndConnection();
    }
}

void CHistoryService::RecordStats(const LineValues& values, uint64_t refresh) {
    if (m_recorder) {
        m_recorder->RecordStats(values, refresh);
    }
}

void CHistoryService::RecordBits(const std::vector<uint16_t>& bits) {
    if (m_recorder) {
        m_recorder->RecordBits(bits);
    }
}

bool CHistoryService::IsRecording() const {
    return m_writer && m_writer->Working();
}

CHistoryWriter::Live CHistoryService::LiveRecording() const {
    return m_writer ? m_writer->LiveRecording() : CHistoryWriter::Live{};
}

}  // namespace xdsl
