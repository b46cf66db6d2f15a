// The line history's options of xdsltm-cli: where the database is, shared by the history
// subcommands and stats --history.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace xdsl::cli {

// --database FILE: the line history's database, by default the program's own
// ($XDG_DATA_HOME/xdsltm/history.sqlite, else ~/.local/share/xdsltm/history.sqlite).
CLI::Option* AddDatabaseOption(CLI::App& command, std::string& path);

}  // namespace xdsl::cli
