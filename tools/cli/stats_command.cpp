// xdsltm-cli stats: the 24 line values as key=value lines after each refresh; with --history each
// refresh is stored in the line history too, and with --reconnect a dropped link is connected
// again every 10 s (--reconnect-pause), so that an unattended run can be charted later.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "checked_output.h"
#include "exit_codes.h"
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
    std::optional<CRunHistory> history;
    if (options.history) {
        history.emplace(options.database);
    }
    CLinkSession::PollRun run;
    run.port = options.poll.port;
    run.commands = {{"adsl info --stats\r\n"}};
    run.polls = options.poll.polls;
    run.timeout = std::chrono::seconds(options.poll.timeout);
    if (options.reconnect) {
        run.reconnectPause = std::chrono::seconds(options.reconnectPause);
    }
    if (history) {
        run.connected = [&] {
            history->Recorder().BeginConnection(options.poll.port, CLinkManager::Instance()->ValuesGeneration());
        };
        run.ended = [&] { history->Recorder().EndConnection(); };
    }
    run.onRefresh = [&](size_t) {
        // One snapshot: the values and their change number from the same set.
        const LinkValues snapshot = CLinkManager::Instance()->GetValues();
        const LineValues values = LineValuesOf(snapshot.map);
        if (history) {
            history->Recorder().RecordStats(values, snapshot.generation);
        }
        return PrintStats(values);
    };
    int result = session.Run(run);
    if (history && !history->Finish()) {
        result = kExitFailed;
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
