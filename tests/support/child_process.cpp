/*
 * Starts a program with posix_spawn and gathers what it writes to standard output and error
 * through two pipes. The constructor keeps the read ends in m_fds; ReadSome alone reads them,
 * appending to m_text and setting a descriptor to -1 once its stream ends. ReadUntil and Wait loop
 * over it against a steady-clock deadline, and Wait then reaps the child.
 */
#include "support/child_process.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace xdsl::test {
namespace {

// Clamped at 0 because poll takes a negative timeout as wait forever. Fractions are cut off, so
// 0.9 ms left gives 0, which the callers treat as time up.
int MillisecondsLeft(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

}  // namespace

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& environment) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    std::vector<std::string> store{program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of store, so it must not grow from here on.
    for (auto& a : store) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The name keeps its equals sign, so a given LANG=C replaces the inherited LANG entry but
        // leaves LANGUAGE alone.
        const std::string_view name = text.substr(0, text.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& e) { return e.starts_with(name); })) {
            env.emplace_back(text);
        }
    }
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end open, its reads would never see the end of the stream.
    close(out[1]);
    close(err[1]);
    m_fds[0] = out[0];
    m_fds[1] = err[0];
}

CChildProcess::~CChildProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    for (int fd : m_fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool CChildProcess::ReadSome(int ms) {
    // poll ignores negative descriptors and leaves their revents 0, so a closed stream is skipped
    // below.
    pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};
    if (poll(fds, 2, ms) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            char buf[4096];
            ssize_t n = read(m_fds[i], buf, sizeof buf);
            if (n > 0) {
                m_text[i].append(buf, static_cast<size_t>(n));
            } else {
                close(m_fds[i]);
                m_fds[i] = -1;
            }
        }
    }
    return m_fds[0] >= 0 || m_fds[1] >= 0;
}

bool CChildProcess::ReadUntil(int stream, const std::string& text, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (m_text[stream].find(text) == std::string::npos) {
        int left = MillisecondsLeft(end);
        if (left == 0 || !ReadSome(left)) {
            return m_text[stream].find(text) != std::string::npos;
        }
    }
    return true;
}

void CChildProcess::Signal(int signal) {
    if (m_pid > 0) {
        kill(m_pid, signal);
    }
}

int CChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) {
        return -1;
    }
    auto end = std::chrono::steady_clock::now() + timeout;
    // Emptying both pipes before waitpid lets a child that is blocked on a full pipe go on and
    // exit.
    while (m_fds[0] >= 0 || m_fds[1] >= 0) {
        int left = MillisecondsLeft(end);
        if (left == 0) {
            return -1;
        }
        ReadSome(left);
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    // Once reaped, the id may go to another process, so Signal and the destructor must no longer
    // use it.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace xdsl::test
