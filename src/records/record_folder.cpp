/*
 * Lists the record files of a folder, by name or by age. The listing by age starts from the one by
 * name, adds each file's time and sorts again. A failure to read the folder travels in the
 * listing's result through both.
 */
#include "records/record_folder.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

namespace xdsl {

bool IsRecordFileName(std::string_view name) {
    // More than 4 bytes, so that a bare ".dsl" does not count.
    return name.size() > 4 && name.ends_with(".dsl");
}

std::string JoinFolderPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

RecordFolderListing ListRecordFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    RecordFolderListing listing;
    listing.result.path = folder;
    try {
        std::error_code error;
        fs::directory_iterator it(fs::path(folder), error);
        // The error is tested before the iterator is used; construction and increment report
        // through it instead of throwing.
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().native();
            if (name.starts_with(".") || !IsRecordFileName(name)) {
                continue;
            }
            // A separate error code: an entry whose type cannot be read is skipped and the listing
            // goes on.
            std::error_code statusError;
            if (it->is_regular_file(statusError)) {
                listing.names.push_back(name);
            }
        }
        if (error) {
            listing.result.error = error.value();
            // Names gathered before the failure are dropped, so a partial list is not taken for
            // the whole folder.
            listing.names.clear();
        }
    } catch (const std::bad_alloc&) {
        listing.result.error = ENOMEM;
        listing.names.clear();
    }
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

RecordFolderListing ListRecordFilesOldestFirst(const std::string& folder) {
    namespace fs = std::filesystem;
    RecordFolderListing listing = ListRecordFiles(folder);
    std::vector<DatedRecordFile> files;
    files.reserve(listing.names.size());
    for (std::string& name : listing.names) {
        std::error_code error;
        const fs::file_time_type time = fs::last_write_time(fs::path(JoinFolderPath(folder, name)), error);
        // The name is moved only after its path was built from it. The returned time means nothing
        // on an error, so none is kept.
        files.push_back(DatedRecordFile{std::move(name), error ? std::nullopt : std::optional(time)});
    }
    listing.names = OrderOldestFirst(std::move(files));
    return listing;
}

std::vector<std::string> OrderOldestFirst(std::vector<DatedRecordFile> files) {
    // An absent time orders before every time.
    std::sort(files.begin(), files.end(), [](const DatedRecordFile& a, const DatedRecordFile& b) {
        // Files a (no time), b and c (both at time 5) come out as a, c, b.
        return a.time != b.time ? a.time < b.time : a.name > b.name;
    });
    std::vector<std::string> names;
    names.reserve(files.size());
    for (DatedRecordFile& file : files) {
        names.push_back(std::move(file.name));
    }
    return names;
}

}  // namespace xdsl
