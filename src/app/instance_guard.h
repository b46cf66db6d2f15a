// The single-instance guard: a lock file named after the guard's name, held with flock for the
// life of the process. Owned by the application object; used on the UI thread.
#pragma once

#include <string>

namespace xdsl {

inline constexpr const char* kInstanceGuardName = "Halvik Varnel KM518B\u2162-B";

class CInstanceGuard {
  public:
    enum Result {
        Acquired,        // this process is the only instance
        AlreadyRunning,  // another process holds the lock
        Unavailable,     // no lock file could be made; start-up goes on unguarded
    };

    CInstanceGuard() = default;
    ~CInstanceGuard();
    CInstanceGuard(const CInstanceGuard&) = delete;
    CInstanceGuard& operator=(const CInstanceGuard&) = delete;

    // Creates (or opens) the lock file in `folder` and takes the lock without waiting.
    Result Acquire(const std::string& folder);
    void Release();

    // The user's runtime folder ($XDG_RUNTIME_DIR) when it is a folder of this user's that no one
    // else may enter, else a private (0700) folder "xdsltm" under the user's cache folder, made
    // if needed. Empty when neither can be had: never a shared folder.
    static std::string DefaultFolder();

  private:
    int m_fd = -1;
};

}  // namespace xdsl
