// The record upload without windows: asks the tester for its 50 stored records one at a time and
// writes each into the record file as soon as its frame is handled. Shared by the File read
// dialog and the command-line tool.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fileio/file_result.h"
#include "link/frame.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "records/profile_file.h"

namespace xdsl {

// Owned by the window that shows it (or by the command-line tool) and used on the UI thread only.
// The owner calls Open once, ClearFile and SetFile around its save dialog, Read for "read" and
// OnFrame for each frame or refresh its window hears; after each call it shows StatusText, Progress and the three
// enable states. Timer 1 (3000 ms) queues the request for the record expected next, if the tester
// is ready, until the first of those; later requests are queued once, when the record before
// has been written. Timer 2 (180000 ms from "read") ends the whole upload as TimedOut. A record
// that cannot be written ends it as Failed with WriteError naming the file and the system's
// reason; the records written before stay in the file. A tester lost while the upload runs
// (OnLinkLost) ends it at once as LinkLost. Frames that come when no record is expected (no upload
// running, no file, or after record 50) are ignored.
//
// The two timers run either on the injected clock, the owner calling Poll every 100 ms or so, or
// as the owner's own window timers: it starts both when Read succeeds, starts timer 1 when
// RetryRunning turns true, stops each when RetryRunning or TimeoutRunning turns false, and calls
// OnRetryTimer and OnTimeoutTimer from their ticks.
class CRecordUpload {
  public:
    enum State {
        NoFile,      // no upload running and no file chosen
        FileChosen,  // no upload running; "read" starts one
        Waiting,     // "read" pressed; timer 1 asks for record 1
        Receiving,   // the first record has been written; each arrival asks for the next
        Done,        // record 50 written; the file has been let go
        TimedOut,    // timer 2 ran out
        Failed,      // a record could not be written; see WriteError
        LinkLost,    // the tester went while the upload ran
    };

    static constexpr std::chrono::milliseconds kRetryPeriod{3000};
    static constexpr std::chrono::milliseconds kUploadTimeout{180000};
    static constexpr const char* kWaitText = "Wait...";
    static constexpr const char* kSucceededText = "Upload record succeeded ";
    static constexpr const char* kFailedText = "Upload record failed ";

    explicit CRecordUpload(IClock& clock);

    // Opening: clears the send queue, registers `window` as the data window and expects record 1;
    // "read" disabled, "path.." and "close" enabled.
    void Open(WindowHandle window);
    // "path..": the file is let go before the save dialog opens; a confirmed choice then makes the
    // upload expect record 1 again and write into `path`. A cancelled dialog leaves no file. While
    // waiting for the first record, a new file also sets timer 1 going again, should a frame that
    // came while no file was chosen have stopped it, so that record 1 is asked for once more.
    void ClearFile();
    void SetFile(const std::string& path);
    // "read": starts (or restarts) both timers and disables "close"; nothing without a file, or
    // while records are arriving. False when it did nothing.
    bool Read();
    // Fires the timers that are due on the clock; returns the state afterwards.
    State Poll();
    // The clock time at which Poll has something to do next (a retry or the time-out), so an owner
    // may sleep until then; milliseconds::max() while neither timer runs.
    std::chrono::milliseconds NextDue() const;
    // A tick of timer 1: queues the request if the tester is ready. Nothing once it has stopped.
    void OnRetryTimer();
    // A tick of timer 2: the upload ends as TimedOut. Nothing once it has stopped.
    void OnTimeoutTimer();
    // A frame routed to the window (`frame` and `length`), or null and 0 for a statistics or
    // bit-table refresh.
    void OnFrame(const uint8_t* frame, size_t length);
    // The link's device has gone: a running upload ends as LinkLost, both timers stopped and the
    // buttons as after a failure. Nothing when no upload runs.
    void OnLinkLost();

    State GetState() const;
    bool Finished() const {
        return m_phase == Phase::Done || m_phase == Phase::TimedOut || m_phase == Phase::Failed ||
               m_phase == Phase::Lost;
    }
    // "read" has started an upload that has not ended yet (waiting for record 1 or receiving).
    bool Running() const { return m_timeoutRunning && (m_phase == Phase::Waiting || m_phase == Phase::Receiving); }
    bool ReadEnabled() const { return m_readEnabled; }
    bool PathEnabled() const { return m_pathEnabled; }
    bool CloseEnabled() const { return m_closeEnabled; }
    const std::string& StatusText() const { return m_statusText; }
    // The progress bar (range 1 to 50): 0 means reset, shown empty.
    int Progress() const { return m_progress; }
    // The number of the record expected next (51 after the last).
    int ExpectedRecord() const { return m_counter; }
    // Records written into the current file since it was chosen.
    int RecordsWritten() const { return m_written; }
    const std::string& File() const { return m_path; }
    const FileResult& WriteError() const { return m_writeError; }
    // Why a Failed or TimedOut upload ended, for a message box or standard error: the record that
    // could not be written with the file and the system's reason, or the record that did not come
    // in time; then, on a second line, the records kept in the file. Empty in the other states.
    std::string FailureReason() const;
    // "Records 1 to N are kept in the file." for the records written so far ("Record 1 is ..."
    // for one), or an empty string when none was.
    std::string KeptRecordsText() const;
    // The same with the file named in full ("Records 1 to 9 are kept in /home/u/x.dsl."), or
    // "Nothing was written." when no record was.
    std::string KeptRecordsInFileText() const;
    // What the dialog tells the user about an upload that ended early: for LinkLost "The tester was
    // lost after record 9. " and for TimedOut "No answer from the tester for record 10 within
    // 180 s. ", each followed by KeptRecordsInFileText. Empty in the other states.
    std::string EndedEarlyText() const;
    bool RetryRunning() const { return m_retryRunning; }
    bool TimeoutRunning() const { return m_timeoutRunning; }
    // The 11 request bytes for the record expected next.
    std::span<const uint8_t> Request() const { return m_request; }
    int RequestsQueued() const { return m_requests; }

  private:
    enum class Phase { Idle, Waiting, Receiving, Done, TimedOut, Failed, Lost };

    void ExpectFirstRecord();
    void BuildRequest();
    void QueueRequest();
    void StopTimers();
    // Ends a running upload that did not finish: failed text, read off, path and close on.
    void EndEarly(Phase phase);
    void Fail(FileResult error);

    IClock& m_clock;
    std::array<uint8_t, kRequestLength> m_request{};
    int m_counter = 1;
    std::string m_path;
    std::optional<CProfileFile> m_file;  // loaded at the first record written into m_path
    Phase m_phase = Phase::Idle;
    bool m_retryRunning = false;
    std::chrono::milliseconds m_nextRetry{0};
    bool m_timeoutRunning = false;
    std::chrono::milliseconds m_deadline{0};
    bool m_readEnabled = false;
    bool m_pathEnabled = true;
    bool m_closeEnabled = true;
    std::string m_statusText;
    int m_progress = 0;
    int m_written = 0;
    int m_requests = 0;
    FileResult m_writeError;
};

}  // namespace xdsl
