// Whole-file reading with a size limit, and replacing a file's content all or nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fileio/file_result.h"

namespace xdsl {

// Reads the regular file at `path` (links followed) into `content`. Fails with ENOENT when it is
// missing, EISDIR for a folder, EINVAL (with the cause kNotRegularFile) for another kind of entry
// and EFBIG when it holds more than `maxSize` bytes; `content` is empty after a failure.
FileResult ReadWholeFile(const std::string& path, size_t maxSize, std::string& content);

// Replaces the content of one file so that a crash at any moment leaves either the old content or
// the new one, with the bytes written in pieces as they are produced. Open() checks the target and
// creates a temporary file in the same folder; Write() appends; Commit() syncs the temporary file,
// renames it over the target and syncs the folder. The name is taken as bytes.
//
// A symbolic link is followed, so the file it points to is replaced and the link stays, except
// where the kernel's protected-links rule would refuse it: in a world-writable sticky folder (such
// as /tmp) only a link owned by this user or by the folder's owner is followed; another is refused
// with EACCES. An existing target keeps its permission bits (and its owner where the system
// allows); a new one gets 0666 less the umask. A device, pipe or socket is refused (EINVAL with
// the cause kNotRegularFile) and left alone, as is a target that is not writable, a folder that
// cannot take the temporary file, or any failed write: the old content stays as it was, Commit()
// reports the first failure (naming the path given to Open() with the reason) and removes the
// temporary file. Discard() or the destructor drops an uncommitted file. One thread uses an object
// at a time.
class CAtomicFileWriter {
  public:
    CAtomicFileWriter() = default;
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    // Starts replacing `path`; an earlier uncommitted file is discarded first.
    FileResult Open(const std::string& path);
    // Appends bytes; false once anything has failed (the reason is kept for Commit()).
    bool Write(std::string_view bytes);
    // Puts the new content in place, or reports the first failure since Open().
    FileResult Commit();
    // Drops the new content and leaves the target as it was.
    void Discard();

  private:
    bool Flush();

    std::string m_path;      // as the caller named it, for messages
    std::string m_target;    // the entry that is replaced, links resolved
    std::string m_tempPath;  // empty when no temporary file exists
    std::string m_buffer;    // bytes not yet written, so that small pieces cost few system calls
    int m_fd = -1;
    int m_error = EBADF;            // the first failure since Open(); EBADF before any Open()
    const char* m_cause = nullptr;  // a better text for m_error where there is one
};

// Replaces the content of `path` in one piece through CAtomicFileWriter.
FileResult WriteFileAtomically(const std::string& path, std::string_view content);

}  // namespace xdsl
