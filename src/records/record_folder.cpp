#include "records/record_folder.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

namespace xdsl {

bool IsRecordFileName(std::string_view name) {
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
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().native();
            if (name.starts_with(".") || !IsRecordFileName(name)) {
                continue;
            }
            std::error_code statusError;
            if (it->is_regular_file(statusError)) {
                listing.names.push_back(name);
            }
        }
        if (error) {
            listing.result.error = error.value();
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
    struct Dated {
        fs::file_time_type time;
        std::string name;
    };
    std::vector<Dated> dated;
    dated.reserve(listing.names.size());
    for (std::string& name : listing.names) {
        std::error_code error;
        fs::file_time_type time = fs::last_write_time(fs::path(JoinFolderPath(folder, name)), error);
        if (!error) {
            dated.push_back(Dated{time, std::move(name)});
        }
    }
    std::sort(dated.begin(), dated.end(),
              [](const Dated& a, const Dated& b) { return a.time != b.time ? a.time < b.time : a.name > b.name; });
    listing.names.clear();
    for (Dated& file : dated) {
        listing.names.push_back(std::move(file.name));
    }
    return listing;
}

}  // namespace xdsl
