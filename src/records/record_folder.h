// Finding the record files of a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_result.h"

namespace xdsl {

// The saved settings that remember where records were: the folder the record browser listed last
// by "change directory", and the folder of the file an upload last wrote into.
inline constexpr const char* kLastRecordFolderSetting = "Records/LastFolder";
inline constexpr const char* kLastUploadFolderSetting = "Records/LastUploadFolder";

// A name ends exactly in ".dsl" (lower case) and has something before it.
bool IsRecordFileName(std::string_view name);

// `folder` and `name` joined with one "/".
std::string JoinFolderPath(const std::string& folder, const std::string& name);

// The record files directly in a folder: regular files (links to regular files included) whose
// name does not start with "." and ends in ".dsl"; subfolders are not searched. Names are the
// file system's bytes, so a name that is not valid text still opens; they are sorted bytewise.
// A folder that cannot be read gives no names and the reason.
struct RecordFolderListing {
    FileResult result;
    std::vector<std::string> names;
};
RecordFolderListing ListRecordFiles(const std::string& folder);
// The same files ordered by modification time, oldest first (OrderOldestFirst). A file whose time
// cannot be read (gone meanwhile, or a folder that may be read but not searched) is still listed.
RecordFolderListing ListRecordFilesOldestFirst(const std::string& folder);

// A listed name and its modification time, when that could be read.
struct DatedRecordFile {
    std::string name;
    std::optional<std::filesystem::file_time_type> time;
};
// The names oldest first, files of the same time by name, last first; files without a time come
// ahead of all others, by name, last first, so that a list that shows the newest on top shows them
// at its foot.
std::vector<std::string> OrderOldestFirst(std::vector<DatedRecordFile> files);

}  // namespace xdsl
