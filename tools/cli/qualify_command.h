// The qualification profile a --profile argument names, for qualify and report.
#pragma once

#include <optional>
#include <string>

#include "qualify/qualify_profile.h"

namespace xdsl::cli {

// The profile `argument` names (a path, or a name found in the profile folders), or none after
// its refusal on standard error, with the exit code in `refused` (kExitUsage).
std::optional<QualifyProfile> ReadNamedProfile(const std::string& argument, int& refused);

}  // namespace xdsl::cli
