/*
 * Wraps stdout with an error that sticks: after the first failure Write and Flush return false
 * without touching the stream. Close must come last.
 */
#include "checked_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "exit_codes.h"

namespace xdsl::cli {

CCheckedOutput& Out() {
    static CCheckedOutput output;
    return output;
}

bool CCheckedOutput::Fail(int error) {
    if (m_error == 0) {
        // A stream call can fail without setting errno; callers clear it first, so zero here means
        // no reason was given and EIO is used.
        m_error = error != 0 ? error : EIO;
        std::fprintf(stderr, "xdsltm-cli: cannot write the results: %s\n", std::strerror(m_error));
    }
    return false;
}

bool CCheckedOutput::Write(std::string_view text) {
    if (m_error != 0) {
        return false;
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        return Fail(errno);
    }
    return true;
}

bool CCheckedOutput::Flush() {
    if (m_error != 0) {
        return false;
    }
    errno = 0;
    if (std::fflush(stdout) != 0) {
        return Fail(errno);
    }
    return true;
}

int CCheckedOutput::Close(int result) {
    bool flushed = Flush();
    errno = 0;
    // The stream is closed even after a failed flush, whose error has already been reported.
    if (std::fclose(stdout) != 0 && flushed) {
        Fail(errno);
    }
    return m_error != 0 ? kExitFailed : result;
}

}  // namespace xdsl::cli
