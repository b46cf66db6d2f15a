// xdsltm-cli stats: the 24 line values as key=value lines after each refresh.
#include <memory>
#include <string>

#include "checked_output.h"
#include "exit_codes.h"
#include "link/link_manager.h"
#include "link/stats_keys.h"
#include "link_session.h"
#include "poll_options.h"
#include "subcommand.h"

namespace xdsl::cli {
namespace {

// One block: the keys in their fixed order, then an empty line.
bool PrintStats() {
    CLinkManager& link = *CLinkManager::Instance();
    std::string block;
    for (std::string_view key : kStatsKeys) {
        block.append(key).append("=").append(link.GetValue(std::string(key))).append("\n");
    }
    block += "\n";
    return Out().Write(block) && Out().Flush();
}

}  // namespace

CSubcommand AddStatsCommand(CLI::App& cli) {
    auto options = std::make_shared<PollOptions>();
    CLI::App* command = cli.add_subcommand("stats", "print the 24 line values as key=value lines after each refresh");
    AddPollOptions(*command, *options);
    return {command, [options] {
                CLinkSession session;
                int result = session.Connect(options->port);
                return result != kExitOk ? result
                                         : session.Poll("adsl info --stats\r\n", options->polls,
                                                        std::chrono::seconds(options->timeout), PrintStats);
            }};
}

}  // namespace xdsl::cli
