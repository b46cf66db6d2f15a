// The program's own controlling terminal, which is never taken for a serial port: the link's raw
// mode and baud rate would be left on the user's terminal.
#pragma once

#include <string>
#include <sys/types.h>

namespace xdsl {

// True when the character device numbered `device` (st_rdev) is this process's controlling
// terminal: /dev/tty while the process has one, or the terminal device itself under any name.
bool IsOwnTerminal(dev_t device);

// The line after "Bad serial port" for a port that is the program's own terminal.
std::string OwnTerminalText(const std::string& portName);

}  // namespace xdsl
