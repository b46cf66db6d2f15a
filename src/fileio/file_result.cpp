#include "fileio/file_result.h"

#include <cstring>

namespace xdsl {

std::string SystemReason(int error) {
    char buffer[256];
    // The GNU form returns a pointer that may or may not be `buffer`.
    const char* reason = strerror_r(error, buffer, sizeof buffer);
    return reason ? std::string(reason) : std::string("Unknown error");
}

std::string FileResult::Reason() const {
    return cause != nullptr ? std::string(cause) : SystemReason(error);
}

std::string FileResult::Describe() const {
    return path + ": " + Reason();
}

}  // namespace xdsl
