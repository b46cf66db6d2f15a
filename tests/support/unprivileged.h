// Runs a piece of a test as a user without special rights, so that permission checks hold also
// when the tests run as root (who may write anywhere): as root the piece runs in a child process
// that has switched to the user "nobody"; otherwise it runs in place.
#pragma once

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace xdsl::test {

inline constexpr uid_t kNobody = 65534;

// Returns what `piece` returned (the child's result travels through a pipe), or "child failed".
// The piece must not use GoogleTest assertions; the caller checks the returned text. Files the
// piece should be refused must not belong to `kNobody`.
inline std::string RunUnprivileged(const std::function<std::string()>& piece) {
    if (geteuid() != 0) {
        return piece();
    }
    int fds[2];
    if (pipe(fds) != 0) {
        return "child failed";
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string result = setgid(kNobody) == 0 && setuid(kNobody) == 0 ? piece() : "child failed";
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
