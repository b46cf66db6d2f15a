/*
 * Puts the port and two bounded number options on a subcommand, tied to the caller's struct, which
 * must therefore outlive the parse.
 */
#include "poll_options.h"

#include "options.h"

namespace xdsl::cli {

void AddPollOptions(CLI::App& command, PollOptions& options) {
    AddPortOption(command, options.port);
    AddNumberOption(command, "--polls", options.polls, 0, 1000000,
                    "refreshes to print before exiting; 0 polls until SIGINT or SIGTERM");
    AddNumberOption(command, "--timeout", options.timeout, 1, 3600,
                    "seconds a poll may go without a refresh before the run fails");
}

}  // namespace xdsl::cli
