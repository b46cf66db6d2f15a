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

}  // namespace xdsl
