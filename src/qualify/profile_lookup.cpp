/*
 * Resolves a profile argument to a file and lists the profiles on disk, both by walking one folder
 * list with the user's folder ahead of the installed one. That order decides precedence:
 * FindProfile returns the first hit, and ListProfiles keeps the first file of each name. File
 * system errors are taken as error codes, so an absent folder adds nothing instead of throwing.
 */
#include "qualify/profile_lookup.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/user_folder.h"

namespace xdsl {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExtension = ".json";

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::vector<std::string> Folders() {
    std::vector<std::string> folders;
    for (std::string folder : {UserProfileFolder(), InstalledProfileFolder()}) {
        // An empty folder must be left out: FindProfile would otherwise look for "/NAME.json" in
        // the file system's root.
        if (!folder.empty()) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

}  // namespace

std::string UserProfileFolder() {
    const std::string base = UserBaseFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? base : base + "/xdsltm/profiles";
}

std::string InstalledProfileFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path()) {
        return {};
    }
    // For a program at /usr/bin/tool the two parent steps give /usr, and so
    // /usr/share/xdsltm/profiles.
    return (program.parent_path().parent_path() / "share/xdsltm/profiles").string();
}

bool IsProfilePath(const std::string& argument) {
    return argument.find('/') != std::string::npos || EndsWith(argument, kExtension);
}

std::string FindProfile(const std::string& argument) {
    if (IsProfilePath(argument)) {
        // A path is returned without a look at the disk, so a missing file comes to light only
        // when the caller opens it.
        return argument;
    }
    if (argument.empty()) {
        return {};
    }
    for (const std::string& folder : Folders()) {
        std::string path = folder + "/" + argument + std::string(kExtension);
        if (IsFile(path)) {
            return path;
        }
    }
    return {};
}

std::vector<FoundProfile> ListProfiles() {
    return ListProfiles(Folders());
}

std::vector<FoundProfile> ListProfiles(const std::vector<std::string>& folders) {
    std::vector<FoundProfile> found;
    std::set<std::string> names;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string file = it->path().filename().string();
            // A file called just ".json" is skipped because its profile name would be empty.
            if (!EndsWith(file, kExtension) || file.size() == kExtension.size() || !IsFile(it->path().string())) {
                continue;
            }
            std::string name = file.substr(0, file.size() - kExtension.size());
            if (names.insert(name).second) {
                found.push_back({std::move(name), it->path().string()});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const FoundProfile& a, const FoundProfile& b) { return a.name < b.name; });
    return found;
}

}  // namespace xdsl
