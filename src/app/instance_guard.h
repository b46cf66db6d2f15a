// The single-instance guard: a lock file named after the guard's name, held with flock for the
// life of the process, and beside it a socket on which a second start asks the running instance
// to come to the front. Owned by the application object; used on the UI thread.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace xdsl {

inline constexpr const char* kInstanceGuardName = "Halvik Varnel KM518B\u2162-B";
// The socket in the lock's folder, and the one request it takes.
inline constexpr const char* kInstanceSocketName = "xdsltm.socket";
inline constexpr const char* kActivateRequest = "activate\n";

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
    // Closes the socket and lets the lock go.
    void Release();

    // With the lock held: listens on the socket in the lock's folder (mode 0600; a socket left by
    // an instance that ended is replaced) and calls `activate` on the UI thread for each request
    // from a process of this user. False when the socket cannot be made; the program goes on.
    bool Listen(std::function<void()> activate);
    // Asks the instance that holds the lock in `folder` to come to the front. Plain system calls
    // only, none that waits; false when no instance listens there or the request was refused.
    static bool AskToActivate(const std::string& folder);

    // The user's runtime folder ($XDG_RUNTIME_DIR) when it is a folder of this user's that no one
    // else may enter, else a private (0700) folder "xdsltm" under the user's cache folder, made
    // if needed. Empty when neither can be had: never a shared folder.
    static std::string DefaultFolder();

  private:
    void OnConnection();
    void OnRequestData(int fd);
    void CloseClient(int fd);

    int m_fd = -1;
    std::string m_folder;
    int m_listenFd = -1;
    std::string m_socketPath;
    std::function<void()> m_activate;
    std::unique_ptr<QSocketNotifier> m_listenNotifier;
    struct Client {
        std::unique_ptr<QSocketNotifier> notifier;
        std::string received;
    };
    std::map<int, Client> m_clients;  // by descriptor
};

}  // namespace xdsl
