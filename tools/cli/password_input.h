// The settings command's new password, from a file or standard input, never from the command
// line: read without echo from a terminal, wiped from the read buffers, turned into Latin-1.
#pragma once

#include <optional>
#include <string>

namespace xdsl::cli {

// The password that --password-file FILE (`passwordFile` not empty) or --password-stdin gives;
// `password` is left alone when neither is given. kExitOk, or kExitUsage with the reason on
// standard error (an unreadable file, a read error, a password the field refuses).
int TakePassword(const std::string& passwordFile, bool passwordStdin, std::optional<std::string>& password);

}  // namespace xdsl::cli
