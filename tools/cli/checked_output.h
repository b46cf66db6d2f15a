// Standard output of xdsltm-cli with its errors seen.
#pragma once

#include <string_view>

namespace xdsl::cli {

// The one writer of results, on the main thread. A write that fails (a full disk, a closed pipe),
// now or when the buffer is flushed or the stream closed, is reported once on standard error with
// its reason and turns the run's exit code into a failure.
class CCheckedOutput {
  public:
    // False once any write has failed.
    bool Write(std::string_view text);
    // Hands the buffered results to the system, at the end of each block.
    bool Flush();
    bool Failed() const { return m_error != 0; }
    // Flushes and closes standard output; `result`, or kExitFailed when any write failed.
    int Close(int result);

  private:
    bool Fail(int error);

    int m_error = 0;
};

CCheckedOutput& Out();

}  // namespace xdsl::cli
