// The outcome of reading or writing one file: success, or the file's name and the system's reason.
#pragma once

#include <string>

namespace xdsl {

// `path` is the name the caller gave (not a temporary file or a resolved link), so that a message
// names the file the user chose. `error` is an errno value; 0 means success.
struct FileResult {
    std::string path;
    int error = 0;
    // A fixed text that names the cause better than the system's text for `error`, or nullptr.
    const char* cause = nullptr;

    bool Ok() const { return error == 0; }
    // `cause`, or else the system's text for `error` ("Permission denied").
    std::string Reason() const;
    // "<path>: <reason>", for a message box's second line or standard error.
    std::string Describe() const;
};

// The cause of a refused target that is neither a regular file nor a folder (a device, a pipe).
inline constexpr const char* kNotRegularFile = "Not a regular file";

// The system's text for an errno value.
std::string SystemReason(int error);

}  // namespace xdsl
