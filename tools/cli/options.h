// Command-line options shared by the subcommands.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace xdsl::cli {

// --port DEV, required: the tester's serial device.
CLI::Option* AddPortOption(CLI::App& command, std::string& port);
// --NAME N: a whole number written in decimal digits only (no sign, blank, prefix, fraction or
// exponent; leading zeros count as decimal) from `low` to `high`. Given twice it is refused.
CLI::Option* AddNumberOption(CLI::App& command, const std::string& name, long& value, long low, long high,
                             const std::string& description);

}  // namespace xdsl::cli
