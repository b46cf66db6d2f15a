// Finding the record files of a folder: regular, visible entries ending exactly in ".dsl", names
// kept as bytes.
#include "records/record_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "records/record_reader.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace xdsl {
namespace {

namespace fs = std::filesystem;

TEST(RecordFolderTest, ListsOnlyVisibleRegularDslFiles) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The bytes 0xFF and 0xFE do not occur in UTF-8, so this name survives only if no step
    // converts it. The '-' also ends the last hex escape; a hex digit there would be read as part
    // of it.
    const std::string notText = "\xff\xfe-record.dsl";
    // notText goes in as c_str() so that the braced list deduces one element type, const char*.
    for (const std::string name : {"b.dsl", "a.dsl", "upper.DSL", "mixed.Dsl", "x.dsl.bak", ".hidden.dsl", ".dsl",
                                   "dsl", "xdsl", notText.c_str()}) {
        test::CTempFolder::Write(folder.File(name), "[Rec 1]\r\nstatus=" + name + "\r\n");
    }
    // A directory with a matching name is left out, and the file inside it shows that the listing
    // does not go down into folders.
    fs::create_directory(folder.File("x.dsl"));
    test::CTempFolder::Write(folder.File("x.dsl/inner.dsl"), "");
    // A link's target is resolved from the folder that holds the link, so "a.dsl" is the file
    // beside it; the listing gives the link's own name.
    fs::create_symlink("a.dsl", folder.File("link.dsl"));
    fs::create_symlink("missing", folder.File("dangling.dsl"));

    RecordFolderListing listing = ListRecordFiles(folder.Path());
    EXPECT_TRUE(listing.result.Ok());
    // The order is ascending by unsigned byte, which puts the name starting with 0xFF after
    // "link.dsl".
    EXPECT_EQ(listing.names, (std::vector<std::string>{"a.dsl", "b.dsl", "link.dsl", notText}));

    // A name that is not valid text opens by its bytes.
    CRecordReader reader(JoinFolderPath(folder.Path(), notText), 1);
    // The loop above wrote each file's own name as its status, so reading the name back proves
    // that the right file was opened.
    EXPECT_EQ(reader.PhysicalPageTexts()[0], notText);
}

TEST(RecordFolderTest, FolderThatCannotBeReadGivesNoNamesAndTheReason) {
    RecordFolderListing listing = ListRecordFiles("/nonexistent-xdsltm-folder");
    EXPECT_EQ(listing.result.error, ENOENT);
    EXPECT_EQ(listing.result.path, "/nonexistent-xdsltm-folder");
    EXPECT_TRUE(listing.names.empty());
}

TEST(RecordFolderTest, OldestFirstOrdersByModificationTimeThenByNameLastFirst) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const fs::file_time_type now = fs::file_time_type::clock::now();
    // The number is an age in seconds, so 30 is the oldest and comes first. c and d share a time,
    // and there the later name goes first: a, d, c, b.
    const std::pair<const char*, int> files[] = {{"a.dsl", 30}, {"b.dsl", 10}, {"c.dsl", 20}, {"d.dsl", 20}};
    for (auto [name, ageSeconds] : files) {
        test::CTempFolder::Write(folder.File(name), "");
        fs::last_write_time(folder.File(name), now - std::chrono::seconds(ageSeconds));
    }
    test::CTempFolder::Write(folder.File("upper.DSL"), "");
    RecordFolderListing listing = ListRecordFilesOldestFirst(folder.Path());
    EXPECT_TRUE(listing.result.Ok());
    EXPECT_EQ(listing.names, (std::vector<std::string>{"a.dsl", "d.dsl", "c.dsl", "b.dsl"}));

    EXPECT_EQ(ListRecordFilesOldestFirst("/nonexistent-xdsltm-folder").result.error, ENOENT);
}

TEST(RecordFolderTest, FilesWithoutATimeComeAheadOfTheOldest) {
    const fs::file_time_type t0{};
    // The undated b and c come out as c, b; then o at 1 s; then n and m, which tie at 2 s, as n,
    // m.
    const std::vector<DatedRecordFile> files = {{"n.dsl", t0 + std::chrono::seconds(2)},
                                                {"b.dsl", std::nullopt},
                                                {"o.dsl", t0 + std::chrono::seconds(1)},
                                                {"c.dsl", std::nullopt},
                                                {"m.dsl", t0 + std::chrono::seconds(2)}};
    // The browser puts each name at the top of its list, so the files without a time end at its foot.
    EXPECT_EQ(OrderOldestFirst(files), (std::vector<std::string>{"c.dsl", "b.dsl", "o.dsl", "n.dsl", "m.dsl"}));
}

TEST(RecordFolderTest, FolderThatMayBeReadButNotSearchedStillListsItsFiles) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The unprivileged run must be able to pass through this folder to reach the one inside.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string shut = folder.File("shut");
    ASSERT_TRUE(fs::create_directory(shut));
    for (const char* name : {"a.dsl", "b.dsl", "c.txt"}) {
        test::CTempFolder::Write(shut + "/" + name, "");
    }
    fs::create_symlink("missing", shut + "/x.dsl");  // dangling: skipped, as in a folder that may be searched
    fs::create_symlink("shut/a.dsl", folder.File("x.dsl"));
    fs::create_symlink("missing", folder.File("y.dsl"));
    // Read permission without search permission lets the names be listed but makes a status call
    // on an entry fail.
    ASSERT_EQ(chmod(shut.c_str(), 0444), 0);
    // The names can be read, their status cannot.
    const std::string seen = test::RunUnprivileged([&] {
        std::string text;
        // Each folder adds its error and its names. The shut one gives "0:" and b before a, since
        // neither has a time and the later name goes first; the outer one gives a bare "0:".
        for (const std::string& path : {shut, folder.Path()}) {
            RecordFolderListing listing = ListRecordFilesOldestFirst(path);
            text += std::to_string(listing.result.error) + ":";
            for (const std::string& name : listing.names) {
                text += name + " ";
            }
        }
        return text;
    });
    // A link into the shut folder cannot be followed, so it is skipped like a dangling one.
    EXPECT_EQ(seen, "0:b.dsl a.dsl 0:");
}

TEST(RecordFolderTest, PathsJoinWithOneSlash) {
    EXPECT_EQ(JoinFolderPath("/data/records", "a.dsl"), "/data/records/a.dsl");
    EXPECT_EQ(JoinFolderPath("/data/records/", "a.dsl"), "/data/records/a.dsl");
    EXPECT_EQ(JoinFolderPath("/", "a.dsl"), "/a.dsl");
    // An empty folder must not gain a slash, since "/a.dsl" would name a file in the root.
    EXPECT_EQ(JoinFolderPath("", "a.dsl"), "a.dsl");
}

}  // namespace
}  // namespace xdsl
