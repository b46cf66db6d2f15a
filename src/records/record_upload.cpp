/*
 * Runs the upload of a series of records from the tester into one record file, a request and an
 * answer at a time. Read arms a retry timer and a deadline, Poll fires whichever is due, and
 * OnFrame files each frame under the running counter and asks for the next. The phase decides
 * which calls take effect, and the counter and the prepared request must change together.
 * Time-outs, lost links and file errors share one ending, which keeps the path and counts so that
 * the message texts can still use them.
 */
#include "records/record_upload.h"

#include <algorithm>

#include "link/frame.h"
#include "link/link_manager.h"
#include "records/record_format.h"

namespace xdsl {

CRecordUpload::CRecordUpload(IClock& clock) : m_clock(clock) {}

void CRecordUpload::Open(WindowHandle window) {
    StopTimers();
    m_phase = Phase::Idle;
    m_path.clear();
    m_file.reset();
    m_readEnabled = false;
    m_pathEnabled = true;
    m_closeEnabled = true;
    m_statusText.clear();
    m_progress = 0;
    m_requests = 0;
    m_writeError = FileResult{};
    // Without a link the state is reset all the same; QueueRequest checks for the link again at
    // each request.
    if (CLinkManager* link = CLinkManager::Instance()) {
        link->ClearSendQueue();
        link->SetDataWindow(window);
    }
    ExpectFirstRecord();
}

// With the path gone, Read refuses to start until SetFile names a file again.
void CRecordUpload::ClearFile() {
    m_path.clear();
    m_file.reset();
}

void CRecordUpload::SetFile(const std::string& path) {
    ExpectFirstRecord();
    m_path = path;
    // Dropping the loaded file makes OnFrame load the new path at the next frame it accepts.
    m_file.reset();
    m_writeError = FileResult{};
    // A waiting upload goes on into the new file; a finished one gives way to a new one. Records
    // already arriving cannot be filed from record 1 again, so that upload ends here.
    if (m_phase == Phase::Receiving) {
        StopTimers();
        m_closeEnabled = true;
    }
    // A message too short to be a record stops the retries but leaves the phase at Waiting. They
    // start again here, while the deadline set by Read stays as it was.
    if (m_phase == Phase::Waiting && !m_path.empty() && !m_retryRunning) {
        m_retryRunning = true;
        m_nextRetry = m_clock.Now() + kRetryPeriod;
    }
    if (m_phase != Phase::Waiting) {
        m_phase = Phase::Idle;
    }
    if (!m_path.empty()) {
        m_readEnabled = true;
    }
}

// Starts an upload, or restarts both timers of one still waiting. Nothing is sent here: the first
// request leaves from Poll, one retry period later. A finished or failed upload needs SetFile
// first, which brings the phase back to Idle.
bool CRecordUpload::Read() {
    if (m_path.empty() || (m_phase != Phase::Idle && m_phase != Phase::Waiting)) {
        return false;
    }
    const auto now = m_clock.Now();
    m_retryRunning = true;
    m_nextRetry = now + kRetryPeriod;
    m_timeoutRunning = true;
    // One deadline spans the whole upload: arriving records do not move it.
    m_deadline = now + kUploadTimeout;
    m_closeEnabled = false;
    m_phase = Phase::Waiting;
    return true;
}

CRecordUpload::State CRecordUpload::Poll() {
    const auto now = m_clock.Now();
    // Tested first and left at once, so that no request is queued for an upload that has just
    // ended.
    if (m_timeoutRunning && now >= m_deadline) {
        OnTimeoutTimer();
        return GetState();
    }
    // Timer 1 fires once per elapsed period, as a window timer would, but never catches up with
    // a burst: a late poll sends one request.
    if (m_retryRunning && now >= m_nextRetry) {
        // With a period of 2, a due time of 10 and a poll at 15, the loop steps to 16 and a single
        // request goes out. Stepping by whole periods keeps the original rhythm.
        while (m_nextRetry <= now) {
            m_nextRetry += kRetryPeriod;
        }
        OnRetryTimer();
    }
    return GetState();
}

// A point on the clock's own scale, not a time left to wait. The largest value means that no timer
// runs, so adding to it would overflow.
std::chrono::milliseconds CRecordUpload::NextDue() const {
    std::chrono::milliseconds due = std::chrono::milliseconds::max();
    if (m_retryRunning) {
        due = m_nextRetry;
    }
    if (m_timeoutRunning) {
        due = std::min(due, m_deadline);
    }
    return due;
}

void CRecordUpload::OnRetryTimer() {
    if (m_retryRunning) {
        QueueRequest();
    }
}

void CRecordUpload::OnTimeoutTimer() {
    if (!m_timeoutRunning) {
        return;
    }
    // The dialog stays open after a time-out: the buttons end as after any other failure.
    EndEarly(Phase::TimedOut);
}

void CRecordUpload::OnFrame(const uint8_t* frame, size_t length) {
    // Any message stops the retries: from now on each request goes out once.
    m_retryRunning = false;
    // A null or short message files nothing and leaves the counter and the deadline as they are.
    if (frame == nullptr || length < kRecordFrameLength) {
        return;
    }
    // Frames that come late are dropped here, such as those after SetFile has ended a receiving
    // upload or after the last record moved the counter to 51.
    const bool expected = (m_phase == Phase::Waiting || m_phase == Phase::Receiving) && !m_path.empty() &&
                          m_counter >= 1 && m_counter <= kRecordCount;
    if (!expected) {
        return;
    }
    // The record number inside the frame is not read: the frame is filed under the counter.
    std::optional<RecordEntries> entries = DecodeRecordFrame(std::span<const uint8_t>(frame, length));
    // Loaded at the first accepted frame and kept for the later ones, so each save holds the
    // records already filed as well as the new one.
    if (!m_file) {
        m_file.emplace();
        FileResult loaded = m_file->Load(m_path);
        if (!loaded.Ok()) {
            Fail(std::move(loaded));
            return;
        }
    }
    // Dereferencing entries needs no test, since the length check above is the only condition on
    // which decoding gives nothing.
    FileResult written = WriteRecord(*m_file, m_counter, *entries);
    // The counter has not advanced yet, so FailureReason names the record that failed.
    if (!written.Ok()) {
        Fail(std::move(written));
        return;
    }
    ++m_written;

    m_progress = m_counter;
    if (m_counter == kRecordCount) {
        m_progress = 0;
        m_statusText = kSucceededText;
        m_readEnabled = false;
        m_closeEnabled = true;
        m_pathEnabled = true;
        // The retries already stopped at the top of this method, so the deadline is the only timer
        // left to stop.
        m_timeoutRunning = false;
        m_phase = Phase::Done;
        ClearFile();
    } else {
        m_statusText = kWaitText;
        m_pathEnabled = false;
        m_readEnabled = false;
        m_phase = Phase::Receiving;
    }
    // The request is built from the counter, so the step must come first. After record 50 the
    // counter is 51 and nothing more is asked for.
    ++m_counter;
    if (m_counter <= kRecordCount) {
        BuildRequest();
        QueueRequest();
    }
}

void CRecordUpload::OnLinkLost() {
    // An upload that is not running keeps its phase and texts, so a later loss of the link does
    // not replace its outcome.
    if (!Running()) {
        return;
    }
    EndEarly(Phase::Lost);
}

CRecordUpload::State CRecordUpload::GetState() const {
    switch (m_phase) {
        case Phase::Idle:
            // Only Idle looks at the path. The Done state therefore survives the clearing of the
            // path after the last record.
            return m_path.empty() ? NoFile : FileChosen;
        case Phase::Waiting:
            return Waiting;
        case Phase::Receiving:
            return Receiving;
        case Phase::Done:
            return Done;
        case Phase::TimedOut:
            return TimedOut;
        case Phase::Failed:
            return Failed;
        case Phase::Lost:
            return LinkLost;
    }
    return NoFile;
}

std::string CRecordUpload::FailureReason() const {
    std::string reason;
    if (m_phase == Phase::Failed) {
        reason = "Record " + std::to_string(m_counter) + " could not be written to " + m_writeError.Describe();
    } else if (m_phase == Phase::TimedOut) {
        reason = "Record " + std::to_string(m_counter) + " did not come from the tester within " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kUploadTimeout).count()) + " s";
    } else {
        // Other phases give no reason; the words for a lost link come from EndedEarlyText.
        return reason;
    }
    if (m_written > 0) {
        reason += "\n" + KeptRecordsText();
    }
    return reason;
}

std::string CRecordUpload::KeptRecordsText() const {
    if (m_written == 0) {
        return {};
    }
    if (m_written == 1) {
        return "Record 1 is kept in the file.";
    }
    // The count alone names the range, because records are filed from 1 upwards without gaps: 7
    // written means 1 to 7.
    return "Records 1 to " + std::to_string(m_written) + " are kept in the file.";
}

std::string CRecordUpload::KeptRecordsInFileText() const {
    if (m_written == 0) {
        return "Nothing was written.";
    }
    if (m_written == 1) {
        return "Record 1 is kept in " + m_path + ".";
    }
    return "Records 1 to " + std::to_string(m_written) + " are kept in " + m_path + ".";
}

std::string CRecordUpload::EndedEarlyText() const {
    std::string text;
    if (m_phase == Phase::Lost) {
        text = m_written == 0 ? "The tester was lost before the first record. "
                              : "The tester was lost after record " + std::to_string(m_written) + ". ";
    } else if (m_phase == Phase::TimedOut) {
        text = "No answer from the tester for record " + std::to_string(m_counter) + " within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kUploadTimeout).count()) + " s. ";
    } else {
        return text;
    }
    // Relies on EndEarly leaving m_path and m_written untouched.
    return text + KeptRecordsInFileText();
}

void CRecordUpload::ExpectFirstRecord() {
    m_counter = 1;
    m_written = 0;
    BuildRequest();
}

void CRecordUpload::BuildRequest() {
    // The number fits one byte: the counter is 1 at the start and at most kRecordCount when a
    // request is built.
    m_request = BuildRecordRequest(static_cast<uint8_t>(m_counter));
}

void CRecordUpload::QueueRequest() {
    CLinkManager* link = CLinkManager::Instance();
    // A link that is not ready gets nothing and the request is not counted; while the retries run,
    // the next period tries again.
    if (link && link->IsReady()) {
        link->QueueSend(m_request.data(), static_cast<int>(m_request.size()));
        ++m_requests;
    }
}

void CRecordUpload::StopTimers() {
    m_retryRunning = false;
    m_timeoutRunning = false;
}

// Reading stays disabled afterwards until SetFile gives a path, which also starts again from
// record 1.
void CRecordUpload::EndEarly(Phase phase) {
    StopTimers();
    m_statusText = kFailedText;
    m_readEnabled = false;
    m_pathEnabled = true;
    m_closeEnabled = true;
    m_phase = phase;
    // Only the loaded copy goes; records already saved stay on disk.
    m_file.reset();
}

void CRecordUpload::Fail(FileResult error) {
    m_writeError = std::move(error);
    EndEarly(Phase::Failed);
}

}  // namespace xdsl
