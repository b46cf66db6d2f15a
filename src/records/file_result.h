// The outcome of reading or writing one file: success, or the file's name and the system's reason.
#pragma once

#include <string>

namespace xdsl {

// `path` is the name the caller gave (not a temporary file or a resolved link), so that a message
// names the file the user chose. `error` is an errno value; 0 means success.
struct FileResult {
    std::string path;
    int error = 0;

    bool Ok() const { return error == 0; }
    // The system's text for `error` ("Permission denied").
    std::string Reason() const;
    // "<path>: <reason>", for a message box's second line or standard error.
    std::string Describe() const;
};

// The system's text for an errno value.
std::string SystemReason(int error);

}  // namespace xdsl
