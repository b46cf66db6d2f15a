// xdsltm-cli bits: the bit table as TONE=BITS lines, tones counted from 1, after each refresh.
#include <memory>
#include <string>

#include "checked_output.h"
#include "exit_codes.h"
#include "link/link_manager.h"
#include "link_session.h"
#include "poll_options.h"
#include "subcommand.h"

namespace xdsl::cli {
namespace {

// One block: a line per tone, then an empty line.
bool PrintBits() {
    CLinkManager& link = *CLinkManager::Instance();
    std::string block;
    size_t count = link.GetBitCount();
    for (size_t i = 0; i < count; ++i) {
        block.append(std::to_string(i + 1)).append("=").append(std::to_string(link.GetBit(i))).append("\n");
    }
    block += "\n";
    return Out().Write(block) && Out().Flush();
}

}  // namespace

CSubcommand AddBitsCommand(CLI::App& cli) {
    auto options = std::make_shared<PollOptions>();
    CLI::App* command =
        cli.add_subcommand("bits", "print the bit table as TONE=BITS lines (tones counted from 1) after each refresh");
    AddPollOptions(*command, *options);
    return {command, [options] {
                CLinkSession session;
                int result = session.Connect(options->port);
                return result != kExitOk ? result
                                         : session.Poll("adsl info --Bits\r\n", options->polls,
                                                        std::chrono::seconds(options->timeout), PrintBits);
            }};
}

}  // namespace xdsl::cli
