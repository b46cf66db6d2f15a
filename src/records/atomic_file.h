// Whole-file reading with a size limit, and replacing a file's content all or nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "records/file_result.h"

namespace xdsl {

// Reads the regular file at `path` (links followed) into `content`. Fails with ENOENT when it is
// missing, EISDIR for a folder, EINVAL for another kind of entry and EFBIG when it holds more than
// `maxSize` bytes; `content` is empty after a failure.
FileResult ReadWholeFile(const std::string& path, size_t maxSize, std::string& content);

// Replaces the content of `path` so that a crash at any moment leaves either the old content or
// the new one: the bytes go to a temporary file in the same folder, which is synced, renamed over
// the target, and the folder is synced. A symbolic link is followed, so the file it points to is
// replaced and the link stays. An existing target keeps its permission bits (and its owner where
// the system allows); a new one gets 0666 less the umask. A target that is not a writable regular
// file, a folder that cannot take the temporary file, or any failed write leaves the old content
// as it was and names `path` with the system's reason.
FileResult WriteFileAtomically(const std::string& path, std::string_view content);

}  // namespace xdsl
