/*
 * Keeps one running instance per folder with a file lock, and lets a later start send the holder a
 * short request over a Unix socket. Acquire must succeed before Listen, because the lock is what
 * entitles a process to replace the socket file. From then on Qt notifiers drive the work: a
 * connection is accepted, its bytes gather per descriptor, and a full request runs the callback.
 * Release undoes all of it and also runs at destruction and before each new Acquire.
 */
#include "app/instance_guard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/user_folder.h"

namespace xdsl {
namespace {

// A folder owned by this user with no access for group or others.
bool IsPrivateFolder(const std::string& path) {
    // lstat does not follow a symbolic link, so a link is refused even when its target would pass.
    // Mode 0700 & 077 gives 0 and passes; 0750 leaves 050 and fails.
    struct stat st {};
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// A request longer than this is no request.
constexpr size_t kRequestLimit = 64;

// The socket address of `path`; false when the path does not fit.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The terminating null must fit too: with Linux's 108-byte sun_path, 107 characters is the
    // longest path taken.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string SocketPath(const std::string& folder) {
    return folder + "/" + kInstanceSocketName;
}

std::string CacheFolder() {
    return UserBaseFolder("XDG_CACHE_HOME", ".cache");
}

}  // namespace

CInstanceGuard::~CInstanceGuard() {
    Release();
}

CInstanceGuard::Result CInstanceGuard::Acquire(const std::string& folder) {
    Release();
    if (folder.empty()) {
        return Unavailable;
    }
    std::string path = folder + "/" + kInstanceGuardName;
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor, which would hold
    // the lock after this process ends.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Unavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno. EWOULDBLOCK alone means that the lock is
        // held elsewhere.
        int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? AlreadyRunning : Unavailable;
    }
    m_fd = fd;
    m_folder = folder;
    return Acquired;
}

bool CInstanceGuard::Listen(std::function<void()> activate) {
    sockaddr_un address;
    const std::string path = SocketPath(m_folder);
    // A second call fails while the first socket is open; Release makes Listen possible again.
    if (m_fd < 0 || m_listenFd >= 0 || !SocketAddress(path, address)) {
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // The lock is held: a socket file still there was left by an instance that has ended.
    unlink(path.c_str());
    // Made with mode 0600 from the start, so that no one else can ever connect.
    const mode_t old = umask(0177);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // The umask belongs to the whole process, so it is put back right after bind, whether that
    // worked or not.
    umask(old);
    if (!bound || listen(fd, 4) != 0) {
        close(fd);
        return false;
    }
    m_listenFd = fd;
    m_socketPath = path;
    m_activate = std::move(activate);
    m_listenNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_listenNotifier.get(), &QSocketNotifier::activated, [this] { OnConnection(); });
    return true;
}

void CInstanceGuard::OnConnection() {
    int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return;
    }
    // Only a process of this user may ask, whatever the socket's mode.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
        close(fd);
        return;
    }
    Client& client = m_clients[fd];
    client.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(client.notifier.get(), &QSocketNotifier::activated, [this, fd] { OnRequestData(fd); });
}

void CInstanceGuard::OnRequestData(int fd) {
    auto found = m_clients.find(fd);
    if (found == m_clients.end()) {
        return;
    }
    char buffer[kRequestLimit];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (got > 0) {
        found->second.received.append(buffer, static_cast<size_t>(got));
    }
    // Worked out before CloseClient, which destroys the received text. A request may arrive in
    // pieces: "activ" waits for more, and "ate\n" then completes it.
    const bool complete = found->second.received == kActivateRequest;
    // Nine bytes or more that differ from the request, end of stream or a read error drop the
    // client without a callback.
    if (got <= 0 || complete || found->second.received.size() >= std::strlen(kActivateRequest)) {
        CloseClient(fd);
    }
    if (complete && m_activate) {
        m_activate();
    }
}

void CInstanceGuard::CloseClient(int fd) {
    auto found = m_clients.find(fd);
    if (found != m_clients.end()) {
        found->second.notifier->setEnabled(false);
        // The entry goes before the descriptor is closed, as the system may give the same number
        // to the next connection.
        m_clients.erase(found);
        close(fd);
    }
}

bool CInstanceGuard::AskToActivate(const std::string& folder) {
    sockaddr_un address;
    if (folder.empty() || !SocketAddress(SocketPath(folder), address)) {
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    bool sent = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // True means that the socket took all nine bytes, not that the other instance has acted on
        // them. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
        const size_t length = std::strlen(kActivateRequest);
        // The request waits in the socket for the running instance, also after this end has closed.
        sent = send(fd, kActivateRequest, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
    }
    close(fd);
    return sent;
}

void CInstanceGuard::Release() {
    while (!m_clients.empty()) {
        CloseClient(m_clients.begin()->first);
    }
    if (m_listenFd >= 0) {
        m_listenNotifier.reset();
        close(m_listenFd);
        // Removed while the lock is still held, so this cannot delete the socket of a successor.
        unlink(m_socketPath.c_str());
        m_listenFd = -1;
    }
    m_activate = nullptr;
    if (m_fd >= 0) {
        close(m_fd);  // closing the last descriptor drops the lock
        m_fd = -1;
    }
}

std::string CInstanceGuard::DefaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && IsPrivateFolder(runtime)) {
        return runtime;
    }
    std::string cache = CacheFolder();
    if (cache.empty()) {
        return {};
    }
    // The result is not checked: the folder usually exists, and if it cannot be made the next
    // mkdir fails.
    mkdir(cache.c_str(), 0700);
    std::string folder = cache + "/xdsltm";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // An existing folder is accepted only if it passes the same test; its mode is not corrected.
    return IsPrivateFolder(folder) ? folder : std::string();
}

}  // namespace xdsl
