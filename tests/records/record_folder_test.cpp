// Finding the record files of a folder: regular, visible entries ending exactly in ".dsl", names
// kept as bytes.
#include "records/record_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "records/record_reader.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

namespace fs = std::filesystem;

TEST(RecordFolderTest, ListsOnlyVisibleRegularDslFiles) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string notText = "\xff\xfe-record.dsl";
    for (const std::string name : {"b.dsl", "a.dsl", "upper.DSL", "mixed.Dsl", "x.dsl.bak", ".hidden.dsl", ".dsl",
                                   "dsl", "xdsl", notText.c_str()}) {
        test::CTempFolder::Write(folder.File(name), "[Rec 1]\r\nstatus=" + name + "\r\n");
    }
    fs::create_directory(folder.File("x.dsl"));
    test::CTempFolder::Write(folder.File("x.dsl/inner.dsl"), "");
    fs::create_symlink("a.dsl", folder.File("link.dsl"));
    fs::create_symlink("missing", folder.File("dangling.dsl"));

    RecordFolderListing listing = ListRecordFiles(folder.Path());
    EXPECT_TRUE(listing.result.Ok());
    EXPECT_EQ(listing.names, (std::vector<std::string>{"a.dsl", "b.dsl", "link.dsl", notText}));

    // A name that is not valid text opens by its bytes.
    CRecordReader reader(JoinFolderPath(folder.Path(), notText), 1);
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

TEST(RecordFolderTest, PathsJoinWithOneSlash) {
    EXPECT_EQ(JoinFolderPath("/data/records", "a.dsl"), "/data/records/a.dsl");
    EXPECT_EQ(JoinFolderPath("/data/records/", "a.dsl"), "/data/records/a.dsl");
    EXPECT_EQ(JoinFolderPath("/", "a.dsl"), "/a.dsl");
    EXPECT_EQ(JoinFolderPath("", "a.dsl"), "a.dsl");
}

}  // namespace
}  // namespace xdsl
