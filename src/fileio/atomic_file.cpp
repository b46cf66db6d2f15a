#include "fileio/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace xdsl {
namespace {

constexpr int kMaxLinkHops = 40;
// Room left in a 255-byte name for ".", the name and ".xxxxxx".
constexpr size_t kMaxTempBase = 200;
// Bytes gathered before they are handed to the system in one write.
constexpr size_t kFlushSize = 64 * 1024;

FileResult Failed(const std::string& path, int error, const char* cause = nullptr) {
    return FileResult{path, error != 0 ? error : EIO, cause};
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the link `link`, whose owner is `owner`, may be followed by this process: the kernel's
// rule for protected symbolic links, so that a link another user planted in a shared folder such
// as /tmp cannot send the output onto a file that only this user may write.
int MayFollowLink(const std::string& link, uid_t owner) {
    struct stat folder {};
    if (stat(FolderOf(link).c_str(), &folder) != 0) {
        return errno;
    }
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || owner == geteuid() || owner == folder.st_uid ? 0 : EACCES;
}

// Follows symbolic links from `path` to the entry that is finally written, which need not exist.
int ResolveLinks(const std::string& path, std::string& target) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            target = current;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = current;
            return 0;
        }
        if (int refused = MayFollowLink(current, st.st_uid)) {
            return refused;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        ssize_t length = readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<size_t>(length) >= link.size()) {
            return ENAMETOOLONG;  // the link changed under us; refuse rather than guess
        }
        link.resize(static_cast<size_t>(length));
        if (link.empty()) {
            return ENOENT;
        }
        if (link.front() == '/' || current.find('/') == std::string::npos) {
            current = link;
        } else {
            current = FolderOf(current) + "/" + link;
        }
    }
    return ELOOP;
}

// Creates a new hidden file beside the target, so that a folder listing never shows it.
int CreateTempFile(const std::string& folder, const std::string& name, std::string& tempPath) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix) {
            c = kLetters[pick(random)];
        }
        tempPath = folder + "/." + name.substr(0, kMaxTempBase) + "." + suffix;
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd >= 0 ? fd : -errno;
        }
    }
    return -EEXIST;
}

int WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

int SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = fsync(fd) != 0 ? errno : 0;
    close(fd);
    // Some file systems cannot sync a folder; the rename has still happened.
    return error == EINVAL ? 0 : error;
}

}  // namespace

FileResult ReadWholeFile(const std::string& path, size_t maxSize, std::string& content) {
    content.clear();
    // Non-blocking, so that a named pipe in place of the file cannot hang the open.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return Failed(path, errno);
    }
    struct stat st {};
    int error = 0;
    const char* cause = nullptr;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
        cause = kNotRegularFile;
    } else if (static_cast<unsigned long long>(st.st_size) > maxSize) {
        error = EFBIG;
    }
    if (error == 0) {
        try {
            content.resize(static_cast<size_t>(st.st_size));
            size_t filled = 0;
            while (true) {
                if (filled == content.size()) {
                    if (content.size() >= maxSize + 1) {
                        error = EFBIG;  // it grew past the limit while being read
                        break;
                    }
                    content.resize(std::min(maxSize + 1, content.size() + 65536));
                }
                ssize_t got = read(fd, content.data() + filled, content.size() - filled);
                if (got < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    error = errno;
                    break;
                }
                if (got == 0) {
                    break;
                }
                filled += static_cast<size_t>(got);
            }
            content.resize(filled);
            if (filled > maxSize) {
                error = EFBIG;
            }
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
        }
    }
    close(fd);
    if (error != 0) {
        content.clear();
        return Failed(path, error, cause);
    }
    return FileResult{path, 0};
}

CAtomicFileWriter::~CAtomicFileWriter() {
    Discard();
}

FileResult CAtomicFileWriter::Open(const std::string& path) {
    Discard();
    m_path = path;
    m_error = 0;
    m_cause = nullptr;
    if (int error = ResolveLinks(path, m_target)) {
        m_error = error;
        return Failed(path, error);
    }
    struct stat st {};
    bool exists = stat(m_target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        m_error = errno;
    } else if (exists && S_ISDIR(st.st_mode)) {
        m_error = EISDIR;
    } else if (exists && !S_ISREG(st.st_mode)) {
        m_error = EINVAL;
        m_cause = kNotRegularFile;
    } else if (exists && faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0) {
        // Replacing by rename needs only the folder's permission; a read-only file stays read-only.
        m_error = errno;
    }
    if (m_error != 0) {
        return Failed(path, m_error, m_cause);
    }

    int fd = CreateTempFile(FolderOf(m_target), NameOf(m_target), m_tempPath);
    if (fd < 0) {
        m_tempPath.clear();
        m_error = -fd;
        return Failed(path, m_error);
    }
    m_fd = fd;
    if (exists) {
        // Owner first: a change of owner may clear the set-id bits that the mode then restores.
        (void)!fchown(fd, st.st_uid, st.st_gid);
        if (fchmod(fd, st.st_mode & 07777) != 0) {
            int error = errno;
            Discard();
            m_error = error;
            return Failed(path, error);
        }
    }
    return FileResult{path, 0};
}

bool CAtomicFileWriter::Write(std::string_view bytes) {
    if (m_error != 0) {
        return false;
    }
    if (m_buffer.size() + bytes.size() < kFlushSize) {
        m_buffer.append(bytes);
        return true;
    }
    // A large piece goes straight to the file instead of through the buffer.
    if (!Flush()) {
        return false;
    }
    m_error = WriteAll(m_fd, bytes);
    return m_error == 0;
}

bool CAtomicFileWriter::Flush() {
    if (m_error == 0 && !m_buffer.empty()) {
        m_error = WriteAll(m_fd, m_buffer);
    }
    m_buffer.clear();
    return m_error == 0;
}

FileResult CAtomicFileWriter::Commit() {
    if (m_fd < 0) {
        return Failed(m_path, m_error != 0 ? m_error : EBADF, m_cause);
    }
    Flush();
    if (m_error == 0 && fsync(m_fd) != 0) {
        m_error = errno;
    }
    if (close(m_fd) != 0 && m_error == 0) {
        m_error = errno;
    }
    m_fd = -1;
    if (m_error == 0 && rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        m_error = errno;
    }
    if (m_error != 0) {
        int error = m_error;
        Discard();
        m_error = error;
        return Failed(m_path, error);
    }
    m_tempPath.clear();
    // A later Commit() without Open() reports that nothing is open.
    m_error = EBADF;
    if (int syncError = SyncFolder(FolderOf(m_target))) {
        return Failed(m_path, syncError);
    }
    return FileResult{m_path, 0};
}

void CAtomicFileWriter::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_error = EBADF;
    m_cause = nullptr;
}

FileResult WriteFileAtomically(const std::string& path, std::string_view content) {
    CAtomicFileWriter writer;
    if (FileResult opened = writer.Open(path); !opened.Ok()) {
        return opened;
    }
    writer.Write(content);
    return writer.Commit();
}

}  // namespace xdsl
