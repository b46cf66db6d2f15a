// Where profiles are found: a path as it is, a name in the user's folder before the installed one.
#include "qualify/profile_lookup.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using test::CScopedEnv;

// An absolute XDG_CONFIG_HOME comes first and gets /xdsltm/profiles appended. A relative one is
// passed over in favour of HOME with /.config, the same result as the nullptr row. With neither,
// the folder is an empty string.
TEST(ProfileLookup, UserFolderFromConfigHomeThenHome) {
    struct Case {
        const char* configHome;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/cfg", "/home/tech", "/cfg/xdsltm/profiles"},
        {nullptr, "/home/tech", "/home/tech/.config/xdsltm/profiles"},
        {"relative", "/home/tech", "/home/tech/.config/xdsltm/profiles"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        CScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
        CScopedEnv home("HOME", c.home);
        EXPECT_EQ(UserProfileFolder(), c.folder);
    }
}

TEST(ProfileLookup, PathsAndNames) {
    test::CTempFolder config;
    ASSERT_TRUE(config.Ok());
    // This points the user's folder into the temporary one, so profiles of the person running the
    // tests play no part.
    CScopedEnv configHome("XDG_CONFIG_HOME", config.Path().c_str());
    const std::string folder = config.Path() + "/xdsltm/profiles";
    std::filesystem::create_directories(folder);
    test::CTempFolder::Write(folder + "/mine.json", "{}");
    test::CTempFolder::Write(folder + "/b.json", "{}");
    // These entries must not count as profiles: a file with another extension, a .json file with
    // nothing before the dot, and a folder whose name ends in .json.
    test::CTempFolder::Write(folder + "/notes.txt", "");
    test::CTempFolder::Write(folder + "/.json", "{}");
    std::filesystem::create_directories(folder + "/dir.json");

    // A path is taken as it is, found or not.
    EXPECT_EQ(FindProfile("./mine"), "./mine");
    // The .json ending makes this a path, so it comes back unchanged and is not turned into the
    // mine.json that exists in the user's folder.
    EXPECT_EQ(FindProfile("mine.json"), "mine.json");
    EXPECT_EQ(FindProfile("/tmp/x"), "/tmp/x");
    EXPECT_TRUE(IsProfilePath("a/b") && IsProfilePath("a.json") && !IsProfilePath("adsl2plus-8m"));
    // A name is looked for in the user's folder, then the installed one.
    EXPECT_EQ(FindProfile("mine"), folder + "/mine.json");
    EXPECT_EQ(FindProfile("nothing-here"), "");
    // dir.json exists but is a folder. The empty name on the next line would lead to the file
    // called .json, and must find nothing either.
    EXPECT_EQ(FindProfile("dir"), "");
    EXPECT_EQ(FindProfile(""), "");

    test::CTempFolder installed;
    test::CTempFolder::Write(installed.File("mine.json"), "{}");
    test::CTempFolder::Write(installed.File("a.json"), "{}");
    // The folders are given in order of precedence. Both hold mine.json, and the first folder's
    // copy wins; the missing folder adds nothing and causes no failure. The result is sorted by
    // name across folders, so "a" from the second folder stands before "b" from the first.
    const std::vector<FoundProfile> found = ListProfiles({folder, installed.Path(), config.File("missing")});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "a");
    EXPECT_EQ(found[0].path, installed.File("a.json"));
    EXPECT_EQ(found[1].name, "b");
    EXPECT_EQ(found[2].name, "mine");
    EXPECT_EQ(found[2].path, folder + "/mine.json");
}

}  // namespace
}  // namespace xdsl
