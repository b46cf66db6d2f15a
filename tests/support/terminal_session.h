// Runs a piece of a test as a program started from a terminal window runs: in a child process that
// leads a new session whose controlling terminal is a fresh pseudo-terminal. The test process
// itself may have no terminal at all (a CI run), so only such a child can show what a program does
// with its own terminal.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/forked_child.h"
#include "support/pty_pair.h"

namespace xdsl::test {

// Returns what `piece` returned, or a text that says what failed. The piece must not use GoogleTest
// assertions; the caller checks the returned text.
inline std::string RunOnOwnTerminal(const std::function<std::string(CPtyPair& terminal)>& piece) {
    return RunInChild([&]() -> std::string {
        // Closing the terminal's master at the end hangs up the session, whose leader this is.
        signal(SIGHUP, SIG_IGN);
        if (setsid() < 0) {
            return std::string("setsid: ") + std::strerror(errno);
        }
        CPtyPair terminal;
        if (!terminal.Valid() || ioctl(terminal.SlaveFd(), TIOCSCTTY, 0) != 0) {
            return std::string("no controlling terminal: ") + std::strerror(errno);
        }
        return piece(terminal);
    });
}

}  // namespace xdsl::test
