// The shape every xdsltm-cli subcommand has.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

namespace xdsl::cli {

// A subcommand added to the command line: its CLI11 app, and what runs when the command line
// chose it (the exit code of exit_codes.h).
struct CSubcommand {
    CLI::App* command = nullptr;
    std::function<int()> run;
};

CSubcommand AddStatsCommand(CLI::App& cli);
CSubcommand AddBitsCommand(CLI::App& cli);
CSubcommand AddSettingsCommand(CLI::App& cli);
CSubcommand AddUploadCommand(CLI::App& cli);
CSubcommand AddShowCommand(CLI::App& cli);
CSubcommand AddCompareCommand(CLI::App& cli);
CSubcommand AddHistoryCommand(CLI::App& cli);
CSubcommand AddQualifyCommand(CLI::App& cli);
CSubcommand AddServeCommand(CLI::App& cli);
#ifdef XDSLTM_CLI_PICTURES
CSubcommand AddReportCommand(CLI::App& cli);
#endif

}  // namespace xdsl::cli
