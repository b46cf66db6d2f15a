// xdsltm-cli stats: the 24 line values as key=value lines after each refresh; with --history each
// refresh is stored in the line history too, and with --reconnect a dropped link is connected
// again every 10 s (--reconnect-pause), so that an unattended run can be charted later.
#include <cstdio>
#include <memory>
#include <string>

#include "checked_output.h"
#include "exit_codes.h"
#include "history/line_recorder.h"
#include "history_options.h"
#include "link/link_manager.h"
#include "link/stats_keys.h"
#include "link_session.h"
#include "options.h"
#include "poll_options.h"
#include "subcommand.h"
#include "terminal_text.h"

namespace xdsl::cli {
namespace {

struct StatsOptions {
    PollOptions poll;
    bool history = false;
    std::string database;
    bool reconnect = false;
    long reconnectPause = 10;  // seconds between two connection attempts
};

// One block: the keys in their fixed order, then an empty line.
bool PrintStats(const LineValues& values) {
    std::string block;
    for (size_t i = 0; i < kStatsKeys.size(); ++i) {
        block.append(kStatsKeys[i]).append("=").append(TerminalText(values[i])).append("\n");
    }
    block += "\n";
    return Out().Write(block) && Out().Flush();
}

int RunStats(const StatsOptions& options) {
    CLinkSession session;
    // After the session, which blocks the stop signals before any thread starts.
    std::unique_ptr<CHistoryWriter> writer;
    std::unique_ptr<CLineRecorder> recorder;
    if (options.history) {
        CHistoryWriter::Options store;
        store.path = options.database;
        writer = std::make_unique<CHistoryWriter>(store, [](const std::string& reason) {
            std::fprintf(stderr, "xdsltm-cli: line history recording is off: %s\n", reason.c_str());
        });
        recorder = std::make_unique<CLineRecorder>(*writer);
    }
    long printed = 0;
    auto onRefresh = [&] {
        // One snapshot: the values and their change number from the same set.
        const LinkValues snapshot = CLinkManager::Instance()->GetValues();
        const LineValues values = LineValuesOf(snapshot.map);
        if (recorder) {
            recorder->RecordStats(values, snapshot.generation);
        }
        ++printed;
        return PrintStats(values);
    };
    int result = kExitFailed;
    for (;;) {
        result = session.Connect(options.poll.port);
        if (result == kExitOk) {
            if (recorder) {
                recorder->BeginConnection(options.poll.port, CLinkManager::Instance()->ValuesGeneration());
            }
            long left = options.poll.polls == 0 ? 0 : options.poll.polls - printed;
            result = session.Poll("adsl info --stats\r\n", left, std::chrono::seconds(options.poll.timeout), onRefresh);
            if (recorder) {
                recorder->EndConnection();
            }
        }
        // Done, stopped, output lost, or no second try wanted.
        bool finished = options.poll.polls != 0 && printed >= options.poll.polls;
        if (!options.reconnect || finished || session.Interrupted() || Out().Failed()) {
            break;
        }
        CLinkManager::Instance()->Disconnect();
        std::fprintf(stderr, "Connecting again in %ld s ...\n", options.reconnectPause);
        auto again = std::chrono::steady_clock::now() + std::chrono::seconds(options.reconnectPause);
        if (session.WaitFor([] { return false; }, again, false) == CLinkSession::WaitEnd::kInterrupted) {
            std::fputs("Stopped.\n", stderr);
            result = options.poll.polls == 0 ? kExitOk : kExitFailed;
            break;
        }
    }
    if (writer) {
        recorder.reset();
        writer->Stop();
        if (!writer->Working()) {
            result = kExitFailed;
        }
    }
    return result;
}

}  // namespace

CSubcommand AddStatsCommand(CLI::App& cli) {
    auto options = std::make_shared<StatsOptions>();
    CLI::App* command = cli.add_subcommand("stats", "print the 24 line values as key=value lines after each refresh");
    AddPollOptions(*command, options->poll);
    command->add_flag("--history", options->history,
                      "also store each refresh in the line history (one recording per connection), as the "
                      "program does while a statistics view polls; a database that cannot be written turns "
                      "this off with a message, the run goes on and ends with exit status 1");
    AddDatabaseOption(*command, options->database)->needs(command->get_option("--history"));
    CLI::Option* reconnect = command->add_flag(
        "--reconnect", options->reconnect,
        "when the connection fails or the link drops (or a poll times out), connect again every 10 s (see "
        "--reconnect-pause) instead of ending, each connection a recording of its own; with --polls 0 the run "
        "goes on until SIGINT or SIGTERM");
    AddNumberOption(*command, "--reconnect-pause", options->reconnectPause, 1, 3600,
                    "seconds between two connection attempts with --reconnect")
        ->needs(reconnect);
    return {command, [options] { return RunStats(*options); }};
}

}  // namespace xdsl::cli
