#include "app/instance_guard.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xdsl {
namespace {

// A folder owned by this user with no access for group or others.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

std::string CacheFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        return cache;
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::string(home) + "/.cache";
    }
    return {};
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
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Unavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? AlreadyRunning : Unavailable;
    }
    m_fd = fd;
    return Acquired;
}

void CInstanceGuard::Release() {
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
    mkdir(cache.c_str(), 0700);
    std::string folder = cache + "/xdsltm";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return IsPrivateFolder(folder) ? folder : std::string();
}

}  // namespace xdsl
