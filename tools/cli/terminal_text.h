// Text from the tester, a record file or the line history on its way to the terminal.
#pragma once

#include <string>
#include <string_view>

namespace xdsl::cli {

// `latin1` as UTF-8 with every control byte (C0, DEL and C1: 0x00-0x1F, 0x7F-0x9F) shown as "?",
// so that a value can never start another line of the output or send an escape sequence to the
// user's terminal. Every subcommand prints outside text through it.
std::string TerminalText(std::string_view latin1);

}  // namespace xdsl::cli
