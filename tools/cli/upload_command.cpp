// xdsltm-cli upload: the tester's 50 stored records into a record file, as File read does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "checked_output.h"
#include "exit_codes.h"
#include "link_session.h"
#include "options.h"
#include "records/record_format.h"
#include "records/record_upload.h"
#include "subcommand.h"

namespace xdsl::cli {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The record count is spelled out in this text, not taken from kRecordCount, so the two must be
// changed together.
constexpr const char* kFooter =
    "The upload runs as the program's File read does: the first request goes out 3 s after the tester is\n"
    "ready and is repeated every 3 s until the tester answers; each later record is asked for once, as\n"
    "soon as the one before has been written. Each record is written into FILE as it arrives. A new file\n"
    "holds records 1 to 50 in order; in an existing record file the records fetched replace those of the\n"
    "same number and every other line stays as it was. The whole upload must end within 180 s.\n"
    "\n"
    "Progress goes to standard error: a bar when it is a terminal, otherwise a line per record. The last\n"
    "line of standard output is \"Upload record succeeded \" (exit status 0) or \"Upload record failed \"\n"
    "(exit status 1, the reason on standard error: the port, the tester, a record not sent in time, or a\n"
    "record that could not be written, with the file and the system's reason). The records written\n"
    "before a failure, a time-out or an interruption (SIGINT, SIGTERM) stay in the file. A bad command\n"
    "line exits with status 2.";

struct UploadOptions {
    std::string port;
    std::string out;
};

// Shows how far the upload has come on standard error: a bar redrawn in place on a terminal, a
// line per record written elsewhere.
class CProgress {
  public:
    CProgress() : m_terminal(isatty(STDERR_FILENO) == 1) {}

    void Show(int written) {
        // The loop in Upload calls this after each wait, also when only a timer was due; an
        // unchanged count prints nothing.
        if (written == m_shown) {
            return;
        }
        if (m_terminal) {
            std::string bar(static_cast<size_t>(kRecordCount), '.');
            // Overwrites the first dots one for one, so the bar keeps its width: 3 records give
            // "###" and then dots. The count must lie between 0 and kRecordCount.
            bar.replace(0, static_cast<size_t>(written), static_cast<size_t>(written), '#');
            std::fprintf(stderr, "\r[%s] %2d/%d", bar.c_str(), written, kRecordCount);
        } else {
            // Several records may have been written since the last call: going from 2 to 4 prints
            // the lines for 3 and 4.
            for (int record = m_shown + 1; record <= written; ++record) {
                std::fprintf(stderr, "Record %d of %d written\n", record, kRecordCount);
            }
        }
        std::fflush(stderr);
        m_shown = written;
    }
    // Ends the bar's line before other messages follow.
    void End() {
        // With nothing shown there is no open line to end, so a run that fails before its first
        // record leaves no blank line.
        if (m_terminal && m_shown > 0) {
            std::fputc('\n', stderr);
        }
        m_shown = 0;
    }

  private:
    bool m_terminal;
    int m_shown = 0;
};

// Runs the upload on the connected link until it has finished, the link drops or a signal comes.
int Upload(CLinkSession& session, const std::string& file) {
    IClock& clock = SystemClock();
    CRecordUpload upload(clock);
    CProgress progress;
    // Declared after the upload because both callbacks hold a reference to it: the window is
    // destroyed first, and its handle exists in time for Open.
    CScopedWindow window([&](const LinkFrame& frame) { upload.OnFrame(frame.bytes.data(), frame.bytes.size()); },
                         [&] { upload.OnFrame(nullptr, 0); });
    upload.Open(window.Handle());
    upload.ClearFile();
    upload.SetFile(file);
    upload.Read();
    std::fprintf(stderr, "Uploading the records into %s ...\n", file.c_str());

    // Stays kDone if the upload finishes before the first wait, so the code after the loop does
    // not take it for an interruption.
    CLinkSession::WaitEnd end = CLinkSession::WaitEnd::kDone;
    for (;;) {
        // Runs at the top of each round, so that a timer which ended the last wait is handled
        // before the next due time is computed, and a finished upload is noticed without another
        // wait.
        upload.Poll();
        if (upload.Finished()) {
            break;
        }
        const int written = upload.RecordsWritten();
        // Sleeps until timer 1 or timer 2 is due, a record has been written, a signal or a drop.
        const auto due = std::min(upload.NextDue() - clock.Now(), CRecordUpload::kUploadTimeout);
        // The due time was turned into a duration on the upload's own clock and is added here to
        // the steady clock that WaitFor uses. The cap bounds a single sleep to kUploadTimeout, and
        // a timer already overdue gives a deadline in the past.
        end = session.WaitFor([&] { return upload.RecordsWritten() != written || upload.Finished(); },
                              SteadyClock::now() + due, true);
        progress.Show(upload.RecordsWritten());
        // A deadline or a newly written record goes round again to Poll; only a signal or a
        // dropped link ends the loop here.
        if (end == CLinkSession::WaitEnd::kInterrupted || end == CLinkSession::WaitEnd::kDropped) {
            break;
        }
    }
    // Leaving the loop right after Poll skips the Show inside it, so a count that changed since
    // then is shown here.
    progress.Show(upload.RecordsWritten());
    progress.End();

    // Finished also covers a failed upload; only the state Done counts as success.
    if (upload.GetState() == CRecordUpload::Done) {
        return kExitOk;
    }
    std::string reason = upload.FailureReason();
    if (reason.empty()) {
        // The upload's own failure reason takes precedence. Without one, the way the last wait
        // ended gives the reason, and the text about the records kept follows on a line of its
        // own.
        reason = end == CLinkSession::WaitEnd::kInterrupted ? "interrupted" : session.DroppedReason();
        if (const std::string kept = upload.KeptRecordsText(); !kept.empty()) {
            reason += (reason.empty() ? "" : "\n") + kept;
        }
    }
    if (!reason.empty()) {
        std::fprintf(stderr, "xdsltm-cli: %s\n", reason.c_str());
    }
    return kExitFailed;
}

}  // namespace

CSubcommand AddUploadCommand(CLI::App& cli) {
    // Shared with the returned function, because CLI11 fills the fields while parsing, after this
    // function has returned.
    auto options = std::make_shared<UploadOptions>();
    CLI::App* command = cli.add_subcommand("upload", "fetch the tester's 50 stored records into a record file");
    AddPortOption(*command, options->port);
    // CLI11 reads an empty string from a validator as acceptance, so an empty path is refused
    // while the command line is parsed, before any connection.
    command
        ->add_option("--out", options->out,
                     "record file to write into; created if missing, updated in place if it exists")
        ->required()
        ->type_name("FILE")
        ->check(
            CLI::Validator([](std::string& path) { return path.empty() ? "the file name is empty" : ""; }, "", "FILE"));
    command->footer(kFooter);
    return {command, [options] {
                int result = kExitFailed;
                {
                    // The inner block destroys the session before the result line is written.
                    CLinkSession session;
                    result = session.Connect(options->port);
                    if (result == kExitOk) {
                        result = Upload(session, options->out);
                    }
                }
                // Reached after a failed Connect too, so that case also ends with the failure
                // text, while the exit code stays the one Connect gave.
                Out().Write(result == kExitOk ? CRecordUpload::kSucceededText : CRecordUpload::kFailedText);
                Out().Write("\n");
                return result;
            }};
}

}  // namespace xdsl::cli
