// xdsltm-cli: drives the link core without windows, for scripted tests and quick checks.
//
// Adding a subcommand: write <name>_command.cpp with `CSubcommand Add<Name>Command(CLI::App& cli)`,
// which adds the subcommand with its options (options.h and poll_options.h hold the shared ones)
// and returns the function that runs it; declare it in subcommand.h, call it in main below and
// list the file in CMakeLists.txt. A subcommand that talks to the tester opens a CLinkSession
// (link_session.h), which connects as the Connect command does and handles SIGINT and SIGTERM.
// A subcommand that draws (a picture, a PDF report) makes a COffscreenGui (offscreen_gui.h, built
// only where Qt Gui is found: see CMakeLists.txt) after its CLinkSession, and never uses Widgets.
// Results go to standard output through Out() (checked_output.h), messages to standard error;
// the run returns an exit code of exit_codes.h.

#include <csignal>
#include <optional>
#include <vector>

#include <CLI/CLI.hpp>

#include "checked_output.h"
#include "exit_codes.h"
#include "plain_command_line.h"
#include "subcommand.h"

int main(int argc, char** argv) {
    using namespace xdsl;
    using namespace xdsl::cli;
    // A reader that goes away makes writes fail with EPIPE, which the checked output reports.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App cli{"Talks to the ADSL line tester on a serial port, as the program does, without windows.", "xdsltm-cli"};
    cmdline::SetUp(cli, XDSLTM_VERSION);
    cli.require_subcommand(1);
    std::vector<CSubcommand> commands = {
        AddStatsCommand(cli), AddBitsCommand(cli), AddSettingsCommand(cli), AddUploadCommand(cli), AddShowCommand(cli),
    };
    commands.push_back(AddCompareCommand(cli));
    commands.push_back(AddHistoryCommand(cli));
    commands.push_back(AddQualifyCommand(cli));
    commands.push_back(AddServeCommand(cli));
#ifdef XDSLTM_CLI_PICTURES
    // PDF reports need Qt Gui.
    commands.push_back(AddReportCommand(cli));
#endif
    if (std::optional<int> status = cmdline::Parse(cli, argc, argv)) {
        return *status == 0 ? kExitOk : kExitUsage;  // after --help or --version, or a refused command line
    }
    for (const CSubcommand& command : commands) {
        if (command.command->parsed()) {
            return Out().Close(command.run());
        }
    }
    return kExitUsage;
}
