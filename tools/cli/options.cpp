/*
 * Builds the options that subcommands share, with validators that refuse bad text while the
 * command line is parsed. A number passes two of them in turn: the first checks and rewrites its
 * digits, the second tests the bounds.
 */
#include "options.h"

#include <algorithm>

namespace xdsl::cli {
namespace {

constexpr size_t kMaxDigits = 18;  // well inside the range of long

// Accepts decimal digits only and drops leading zeros, so that CLI11 reads "010" as ten, not eight.
CLI::Validator DecimalDigits() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text.empty() || text.size() > kMaxDigits || text.find_first_not_of("0123456789") != std::string::npos) {
                return "'" + text + "' is not a whole number in decimal digits";
            }
            // For "010" this erases one character and leaves "10". For "000" the search finds
            // nothing, so the minimum picks size - 1 and one "0" stays.
            text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
            return {};
        },
        "", "DECIMAL");
}

}  // namespace

CLI::Option* AddPortOption(CLI::App& command, std::string& port) {
    return command.add_option("--port", port, "serial device of the tester, e.g. /dev/ttyUSB0")
        ->required()
        ->type_name("DEV")
        ->check(CLI::Validator(
            [](std::string& text) {
                return text.empty() ? std::string("an empty name is no serial port") : std::string();
            },
            "", "DEV"));
}

CLI::Option* AddNumberOption(CLI::App& command, const std::string& name, long& value, long low, long high,
                             const std::string& description) {
    // transform puts its validator ahead of the checks, so Range sees the cleaned digits.
    return command.add_option(name, value, description)
        ->transform(DecimalDigits())
        ->check(CLI::Range(low, high))
        ->type_name("N")
        ->capture_default_str();
}

}  // namespace xdsl::cli
