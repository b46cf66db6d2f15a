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
    bool help = false;
};

// Parses the arguments after the program name; on failure returns false with a one-line reason in error.
bool ParseOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);

// The option list that --help prints.
std::string UsageText();

}  // namespace xdsltm::sim
