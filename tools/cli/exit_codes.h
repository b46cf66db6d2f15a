// Exit codes of every xdsltm-cli subcommand.
#pragma once

namespace xdsl::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;       // a failure at run time (the reason on standard error)
inline constexpr int kExitUsage = 2;        // a bad command line or a value refused before doing anything
inline constexpr int kExitCheckFailed = 3;  // qualify: the line failed its profile

}  // namespace xdsl::cli
