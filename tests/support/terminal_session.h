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
#include <sys/wait.h>
#include <unistd.h>

#include "support/pty_pair.h"

namespace xdsl::test {

// Returns what `piece` returned (through a pipe), or a text that says what failed. The piece must
// not use GoogleTest assertions; the caller checks the returned text.
inline std::string RunOnOwnTerminal(const std::function<std::string(CPtyPair& terminal)>& piece) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "child failed";
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Closing the terminal's master at the end hangs up the session, whose leader this is.
        signal(SIGHUP, SIG_IGN);
        std::string result;
        if (setsid() < 0) {
            result = std::string("setsid: ") + std::strerror(errno);
        } else {
            CPtyPair terminal;
            if (!terminal.Valid() || ioctl(terminal.SlaveFd(), TIOCSCTTY, 0) != 0) {
                result = std::string("no controlling terminal: ") + std::strerror(errno);
            } else {
                result = piece(terminal);
            }
        }
        ssize_t written = write(fds[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string result;
    char buffer[512];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child failed";
    }
    return result;
}

}  // namespace xdsl::test
