// Runs a piece of a test in a forked child process, for pieces that change what the whole process
// is (its user, its session) and so must not run in the test process itself.
#pragma once

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace xdsl::test {

// Returns what `piece` returned in the child (the text travels through a pipe), or "child failed"
// when the child could not start, could not hand its text back or did not end normally.
inline std::string RunInChild(const std::function<std::string()>& piece) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "child failed";
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string result = piece();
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
