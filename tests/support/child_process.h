// A program run as a child process that the caller talks to while it runs: its output is read as
// it comes, it can be signalled, and its end is awaited with a time limit.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace xdsl::test {

// One thread uses it. Standard input is /dev/null; standard output and error are read through
// pipes. Destruction kills a child that is still running.
class CChildProcess {
  public:
    // The child gets this process's environment with the "NAME=value" entries of `environment`
    // set in it.
    CChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {});
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Reads both streams until standard output (0) or error (1) holds `text`; false at their end
    // or after `timeout`.
    bool ReadUntil(int stream, const std::string& text, std::chrono::milliseconds timeout);
    void Signal(int signal);
    // Reads both streams to their end and returns the exit status; -1 when the child did not end
    // within `timeout` or ended by a signal.
    int Wait(std::chrono::milliseconds timeout);
    const std::string& Out() const { return m_text[0]; }
    const std::string& Err() const { return m_text[1]; }

  private:
    bool ReadSome(int ms);

    pid_t m_pid = -1;
    int m_fds[2] = {-1, -1};
    std::string m_text[2];
};

}  // namespace xdsl::test
