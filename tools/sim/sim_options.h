#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tester.h"

namespace xdsltm::sim {

// Everything the command line of the simulator sets.
struct SimOptions {
    TesterConfig tester;
    std::string linkPath;
    std::string logPath;
    bool silent = false;
    std::optional<double> silentAfterSeconds;
    std::optional<double> hangupAfterSeconds;
    std::optional<double> garbageEverySeconds;
    bool pace = false;
};

// Parses the command line into `options`. Returns the exit status when the program is to end at
// once: 0 after --help (the list on standard output), 2 after a bad command line (the reason and
// the list on standard error); nothing when the simulator is to run.
std::optional<int> ParseCommandLine(int argc, char** argv, SimOptions& options);

}  // namespace xdsltm::sim
