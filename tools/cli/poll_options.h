// The options of the subcommands that poll the tester like a live view.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace xdsl::cli {

struct PollOptions {
    std::string port;
    long polls = 1;     // refreshes to print; 0 until interrupted
    long timeout = 15;  // seconds a poll may wait for its refresh
};

// Adds --port, --polls and --timeout to `command`.
void AddPollOptions(CLI::App& command, PollOptions& options);

}  // namespace xdsl::cli
