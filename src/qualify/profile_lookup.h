// Where qualification profiles are found: the user's folder ($XDG_CONFIG_HOME/xdsltm/profiles,
// ~/.config/xdsltm/profiles when XDG_CONFIG_HOME is not an absolute path), then the installed
// share/xdsltm/profiles beside the program's bin folder. Reads the environment; any thread.
#pragma once

#include <string>
#include <vector>

namespace xdsl {

// The user's profile folder, "" when neither XDG_CONFIG_HOME nor HOME is an absolute path.
std::string UserProfileFolder();
// The installed profiles: share/xdsltm/profiles beside the running program's bin folder.
std::string InstalledProfileFolder();

// Whether a --profile argument names a file rather than a profile: it holds "/" or ends in ".json".
bool IsProfilePath(const std::string& argument);

struct FoundProfile {
    std::string name;  // the file name without ".json"
    std::string path;
};

// The profile file that `argument` stands for: the argument itself when it is a path, else
// NAME.json in the user's folder, else in the installed one; "" when there is none.
std::string FindProfile(const std::string& argument);
// Every profile found, sorted by name; a user's profile hides an installed one of the same name.
std::vector<FoundProfile> ListProfiles();
// The same with the folders given (tests, and the installed folder of another prefix).
std::vector<FoundProfile> ListProfiles(const std::vector<std::string>& folders);

}  // namespace xdsl
