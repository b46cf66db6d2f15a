// The simulated tester as a child process for integration tests: started with its options, it
// reports the pseudo-terminal path it opened; stopped (SIGTERM, then SIGKILL) on destruction.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace xdsl::test {

class CSimProcess {
  public:
    // Starts XDSLTM_SIM_PATH with `args` and reads the device path from its first output line;
    // Ok() is false when it did not start or print a path within a few seconds.
    explicit CSimProcess(const std::vector<std::string>& args = {});
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    bool Ok() const { return !m_device.empty(); }
    const std::string& Device() const { return m_device; }
    pid_t Pid() const { return m_pid; }
    void Stop();

  private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_device;
};

// Runs a program to its end with a time limit; returns its exit status (-1 on failure or time-out)
// and what it printed on standard output and standard error. `extraEnv` entries (NAME=value)
// replace the inherited variables of the same name.
struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, int timeoutSeconds,
                         const std::vector<std::string>& extraEnv = {});

// A program's output as its lines, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace xdsl::test
