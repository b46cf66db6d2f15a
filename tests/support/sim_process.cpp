/*
 * Starts child processes with their output on pipes and collects what they print. One path keeps a
 * simulator running and takes its device path from the first line of output; the other runs a
 * program until both its outputs close or the time is up. Both go through the same spawn helper,
 * and both close their copy of a pipe's write end right after it, because end of file arrives only
 * when no process holds that end.
 */
#include "support/sim_process.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace xdsl::test {
namespace {

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int outFd, int errFd,
            const std::vector<std::string>& extraEnv) {
    // argv will point into these strings, so the list must be complete before the first pointer is
    // taken: growing it later could move them.
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The extra entries replace inherited ones of the same name (the first of a name is the one read).
    auto overridden = [&](const char* entry) {
        for (const std::string& extra : extraEnv) {
            size_t equals = extra.find('=');
            // Comparing up to and including the equals sign keeps longer names apart: an extra
            // PATH=/x compares five characters, so it replaces PATH=/bin but not PATHS=/bin.
            if (equals != std::string::npos && std::strncmp(entry, extra.c_str(), equals + 1) == 0) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> envStore(extraEnv.begin(), extraEnv.end());
    for (char** e = environ; *e; ++e) {
        if (!overridden(*e)) {
            envStore.emplace_back(*e);
        }
    }
    std::vector<char*> envp;
    for (auto& e : envStore) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads end of file at once instead of waiting on the test's own standard input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        // The pipe descriptors are close-on-exec, but the copy made here is not, so the child
        // keeps just its standard output. A negative descriptor skips this and leaves the
        // inherited stream in place.
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    }
    if (errFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    }
    pid_t pid = -1;
    // The program is not looked up in PATH, so it has to be given as a path.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Reads what is available within `ms` milliseconds; false on end of file.
bool ReadSome(int fd, std::string& into, int ms) {
    pollfd p{fd, POLLIN, 0};
    // No data yet counts as still open; the caller's own deadline decides when to give up.
    if (poll(&p, 1, ms) <= 0) {
        return true;
    }
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
        return false;
    }
    into.append(buf, static_cast<size_t>(n));
    return true;
}

}  // namespace

CSimProcess::CSimProcess([[maybe_unused]] const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
#ifdef XDSLTM_SIM_PATH
    m_pid = Spawn(XDSLTM_SIM_PATH, args, pipeFds[1], -1, {});
#endif
    close(pipeFds[1]);
    m_stdout = pipeFds[0];
    if (m_pid < 0) {
        return;
    }
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The path may arrive in pieces, so text gathers until a line end shows up. If the child exits
    // first, the read reports end of file and the wait ends early.
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (!ReadSome(m_stdout, out, 100)) {
            break;
        }
    }
    size_t nl = out.find('\n');
    // Without a line end the device stays empty, which is how Ok() reports failure; a half-printed
    // path is not taken.
    if (nl != std::string::npos) {
        m_device = out.substr(0, nl);
    }
}

CSimProcess::~CSimProcess() {
    Stop();
    if (m_stdout >= 0) {
        close(m_stdout);
    }
}

void CSimProcess::Stop() {
    // Also makes a second call harmless, as when the destructor follows an explicit Stop. Passing
    // -1 to kill would signal every process the user may reach.
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    // Up to 200 checks 10 ms apart give the child about two seconds to end by itself before it is
    // killed.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        usleep(10'000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, int timeoutSeconds,
                         const std::vector<std::string>& extraEnv) {
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        return result;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    pid_t pid = Spawn(program, args, outPipe[1], errPipe[1], extraEnv);
    close(outPipe[1]);
    close(errPipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool outOpen = true, errOpen = true;
    while (pid > 0 && (outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
        // Both pipes are watched together, since a child blocked on a full error pipe would never
        // finish its output. Once a pipe has ended its entry becomes -1, which poll ignores.
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0) {
            continue;
        }
        char buf[4096];
        if (fds[0].revents) {
            ssize_t n = read(outPipe[0], buf, sizeof buf);
            if (n <= 0) {
                outOpen = false;
            } else {
                result.out.append(buf, static_cast<size_t>(n));
            }
        }
        if (fds[1].revents) {
            ssize_t n = read(errPipe[0], buf, sizeof buf);
            if (n <= 0) {
                errOpen = false;
            } else {
                result.err.append(buf, static_cast<size_t>(n));
            }
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    if (pid <= 0) {
        return result;
    }
    // A pipe still open here means the time ran out. What was read so far is kept, while the
    // status stays -1.
    if (outOpen || errOpen) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    // Collects the child even after a kill, so that no zombie is left behind.
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so it too leaves the status at -1.
    if (!(outOpen || errOpen) && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Empty lines inside the text are kept, but a final line end adds none: "a\n\nb\n" gives "a",
    // "" and "b".
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace xdsl::test
