/*
 * Reads a regular file whole under a size limit, and replaces a file's content through a temporary
 * file renamed over it. A write resolves links to the real target, checks that target, creates the
 * temporary file beside it, carries over owner and mode, writes, syncs and closes, and only then
 * renames and syncs the folder. The helpers hand back errno values as plain ints with 0 for
 * success, except CreateTempFile, which returns a descriptor or a negated errno. The public
 * functions turn these into a FileResult that carries the caller's path, not the resolved one.
 */
#include "records/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace xdsl {
namespace {

// ResolveLinks examines up to 41 entries, so a chain of 40 links that ends in a file still
// resolves and a 41st link gives ELOOP.
constexpr int kMaxLinkHops = 40;
// Room left in a 255-byte name for ".", the name and ".xxxxxx".
constexpr size_t kMaxTempBase = 200;

// An error of 0 becomes EIO, so that a result built here never passes for a success.
FileResult Failed(const std::string& path, int error) {
    return FileResult{path, error != 0 ? error : EIO};
}

// "a.ini" gives ".", "/a.ini" gives "/" and "/etc/a.ini" gives "/etc", so the result can always be
// opened as a folder.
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

// Follows symbolic links from `path` to the entry that is finally written, which need not exist.
int ResolveLinks(const std::string& path, std::string& target) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            // A missing entry is a valid target: writing through a link that points nowhere
            // creates the file it names.
            target = current;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = current;
            return 0;
        }
        // One byte more than the link's reported length, so that a completely filled buffer
        // reveals a cut text: "b.ini" takes 5 of 6 bytes. Some file systems report a length of 0,
        // hence the 256.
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
            // A relative link counts from the folder that holds the link, not from the working
            // directory: "/a/b" pointing to "c/d" leads to "/a/c/d".
            current = FolderOf(current) + "/" + link;
        }
    }
    return ELOOP;
}

// Creates a new hidden file beside the target, so that a folder listing never shows it.
int CreateTempFile(const std::string& folder, const std::string& name, std::string& tempPath) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
    // The array size counts the closing NUL: 36 letters make 37, so the highest index is 35.
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix) {
            c = kLetters[pick(random)];
        }
        tempPath = folder + "/." + name.substr(0, kMaxTempBase) + "." + suffix;
        // O_EXCL refuses a name that is already there, so no existing file is opened by chance.
        // Only that refusal draws another suffix; any other error ends the search.
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd >= 0 ? fd : -errno;
        }
    }
    return -EEXIST;
}

// A single write may take only part of the bytes, so the view shrinks by what was taken until
// nothing is left.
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
    // Checked on the open descriptor rather than the path, so the answers hold for the very file
    // that is read below.
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else if (static_cast<unsigned long long>(st.st_size) > maxSize) {
        error = EFBIG;
    }
    if (error == 0) {
        try {
            content.resize(static_cast<size_t>(st.st_size));
            size_t filled = 0;
            while (true) {
                if (filled == content.size()) {
                    // The buffer may grow to one byte past the limit, which tells a full file from
                    // one too large. With a limit of 10, a 10-byte file gets an 11-byte buffer,
                    // the next read returns 0 and it is accepted; an 11th byte fills the buffer
                    // and gives EFBIG.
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
            // The file may have shrunk since fstat, so only the bytes really read are kept.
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
        return Failed(path, error);
    }
    return FileResult{path, 0};
}

FileResult WriteFileAtomically(const std::string& path, std::string_view content) {
    std::string target;
    if (int error = ResolveLinks(path, target)) {
        return Failed(path, error);
    }
    struct stat st {};
    bool exists = stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        return Failed(path, errno);
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            return Failed(path, EISDIR);
        }
        if (!S_ISREG(st.st_mode)) {
            return Failed(path, EINVAL);
        }
        // Replacing by rename needs only the folder's permission; a read-only file stays read-only.
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return Failed(path, errno);
        }
    }

    // The temporary file must share the target's folder, because rename cannot cross file systems.
    const std::string folder = FolderOf(target);
    std::string tempPath;
    int fd = CreateTempFile(folder, NameOf(target), tempPath);
    if (fd < 0) {
        return Failed(path, -fd);
    }
    int error = 0;
    // An ordinary user may not give a file away, so a refused change of owner is ignored, while a
    // mode that cannot be set stops the write.
    if (exists) {
        // Owner first: a change of owner may clear the set-id bits that the mode then restores.
        (void)!fchown(fd, st.st_uid, st.st_gid);
        if (fchmod(fd, st.st_mode & 07777) != 0) {
            error = errno;
        }
    }
    if (error == 0) {
        error = WriteAll(fd, content);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on a file without its content.
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    // The descriptor is closed on every path, but an earlier error keeps precedence as the reason
    // reported.
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(tempPath.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(tempPath.c_str());
        return Failed(path, error);
    }
    // The new content already stands under the target's name here; an error from this step
    // concerns only whether the rename would survive a crash.
    if (int syncError = SyncFolder(folder)) {
        return Failed(path, syncError);
    }
    return FileResult{path, 0};
}

}  // namespace xdsl
