// Replacing a file all or nothing: links followed, permissions kept, no temporary file left, and
// every refusal names the file and the system's reason with the old content untouched.
#include "fileio/atomic_file.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace xdsl {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }

    // Names in a folder, hidden ones included, to see that no temporary file stays.
    static std::vector<std::string> Entries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static mode_t Mode(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    test::CTempFolder m_folder;
};

TEST_F(AtomicFileTest, ReplacesContentAndKeepsPermissions) {
    const std::string path = m_folder.File("r.dsl");
    test::CTempFolder::Write(path, "old content that is longer");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "new").Ok());
    EXPECT_EQ(test::CTempFolder::Read(path), "new");
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(Entries(m_folder.Path()), std::vector<std::string>{"r.dsl"});
}

// Pieces small and large arrive in order; an uncommitted file leaves the old content alone.
TEST_F(AtomicFileTest, StreamedPiecesReplaceOnlyOnCommit) {
    const std::string path = m_folder.File("r.csv");
    test::CTempFolder::Write(path, "old");
    const std::string large(200 * 1024, 'L');
    std::string expected;
    {
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path).Ok());
        for (int i = 0; i < 5000; ++i) {
            ASSERT_TRUE(writer.Write("line " + std::to_string(i) + "\n"));
            expected += "line " + std::to_string(i) + "\n";
        }
        ASSERT_TRUE(writer.Write(large));
        ASSERT_TRUE(writer.Write("end"));
        expected += large + "end";
        EXPECT_EQ(test::CTempFolder::Read(path), "old");
        EXPECT_EQ(Entries(m_folder.Path()).size(), 2u);
        ASSERT_TRUE(writer.Commit().Ok());
        EXPECT_EQ(writer.Commit().error, EBADF);  // nothing is open any more
    }
    EXPECT_EQ(test::CTempFolder::Read(path), expected);

    {
        CAtomicFileWriter dropped;
        ASSERT_TRUE(dropped.Open(path).Ok());
        ASSERT_TRUE(dropped.Write("never seen"));
    }
    CAtomicFileWriter discarded;
    ASSERT_TRUE(discarded.Open(path).Ok());
    ASSERT_TRUE(discarded.Write("never seen"));
    discarded.Discard();
    EXPECT_FALSE(discarded.Write("x"));
    EXPECT_EQ(test::CTempFolder::Read(path), expected);
    EXPECT_EQ(Entries(m_folder.Path()), std::vector<std::string>{"r.csv"});

    // A refused Open() is reported again by Write() and Commit().
    CAtomicFileWriter refused;
    EXPECT_EQ(refused.Open(m_folder.Path()).error, EISDIR);
    EXPECT_FALSE(refused.Write("x"));
    EXPECT_EQ(refused.Commit().Describe(), m_folder.Path() + ": Is a directory");
}

TEST_F(AtomicFileTest, NewFileGetsTheUmaskMode) {
    const mode_t old = umask(027);
    const std::string path = m_folder.File("new.dsl");
    FileResult result = WriteFileAtomically(path, "x");
    umask(old);
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(Mode(path), 0640u);
}

TEST_F(AtomicFileTest, SymbolicLinksAreFollowedAndStayLinks) {
    fs::create_directory(m_folder.File("real"));
    const std::string target = m_folder.File("real/r.dsl");
    test::CTempFolder::Write(target, "old");
    fs::create_symlink("real/r.dsl", m_folder.File("hop.dsl"));  // relative to the link's folder
    fs::create_symlink(m_folder.File("hop.dsl"), m_folder.File("link.dsl"));
    fs::create_symlink("real/missing.dsl", m_folder.File("dangling.dsl"));

    ASSERT_TRUE(WriteFileAtomically(m_folder.File("link.dsl"), "new").Ok());
    EXPECT_EQ(test::CTempFolder::Read(target), "new");
    EXPECT_TRUE(fs::is_symlink(m_folder.File("link.dsl")));
    EXPECT_TRUE(fs::is_symlink(m_folder.File("hop.dsl")));

    // A dangling link creates the file it points to.
    ASSERT_TRUE(WriteFileAtomically(m_folder.File("dangling.dsl"), "made").Ok());
    EXPECT_TRUE(fs::is_symlink(m_folder.File("dangling.dsl")));
    EXPECT_EQ(test::CTempFolder::Read(m_folder.File("real/missing.dsl")), "made");
    EXPECT_EQ(Entries(m_folder.File("real")), (std::vector<std::string>{"missing.dsl", "r.dsl"}));
}

TEST_F(AtomicFileTest, TargetsThatCannotBeWrittenAreRefusedWithTheirReason) {
    fs::create_symlink("loop.dsl", m_folder.File("loop.dsl"));
    struct Case {
        std::string path;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {m_folder.File("missing/r.dsl"), ENOENT, "No such file or directory"},
        {m_folder.Path(), EISDIR, "Is a directory"},
        {m_folder.File("loop.dsl"), ELOOP, "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        FileResult result = WriteFileAtomically(c.path, "x");
        EXPECT_EQ(result.error, c.error) << c.path;
        EXPECT_EQ(result.Describe(), c.path + ": " + c.reason);
    }
}

// The kernel's protected-links rule: in a world-writable sticky folder a link is followed only when
// it belongs to this user or to the folder's owner; elsewhere every link is followed.
TEST_F(AtomicFileTest, LinksInASharedStickyFolderAreFollowedOnlyWhenOwnedByTheUserOrTheFolderOwner) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to plant links as the user nobody";
    }
    ASSERT_EQ(chmod(m_folder.Path().c_str(), 0755), 0);
    const std::string secret = m_folder.File("secret");
    test::CTempFolder::Write(secret, "root only");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    struct Case {
        const char* folder;
        mode_t mode;
        uid_t folderOwner;
        bool plantedByNobody;
        int error;
    };
    const Case cases[] = {
        {"shared", 01777, 0, true, EACCES},          // another user's link in /tmp
        {"own-link", 01777, 0, false, 0},            // this user's own link
        {"nobodys", 01777, test::kNobody, true, 0},  // the folder's owner's link
        {"not-sticky", 0777, 0, true, 0},            // world-writable but not sticky
        {"not-shared", 01775, 0, true, 0},           // sticky but not world-writable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = m_folder.File(c.folder);
        ASSERT_TRUE(fs::create_directory(folder));
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, test::kNobody), 0);  // group-writable for nobody
        const std::string link = folder + "/report.pdf";
        auto plant = [&] { return symlink(secret.c_str(), link.c_str()) == 0 ? "planted" : "refused"; };
        ASSERT_EQ(c.plantedByNobody ? test::RunUnprivileged(plant) : std::string(plant()), "planted");
        test::CTempFolder::Write(secret, "root only");

        FileResult result = WriteFileAtomically(link, "new");
        EXPECT_EQ(result.error, c.error) << result.Describe();
        EXPECT_EQ(test::CTempFolder::Read(secret), c.error == 0 ? "new" : "root only");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"report.pdf"});
    }
}

// Devices, pipes and sockets are never replaced by a file; names are bytes, not text.
TEST_F(AtomicFileTest, WhatIsNoRegularFileIsRefusedAndNamesAreBytes) {
    const std::string fifo = m_folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::pair<std::string, mode_t>> kinds = {{fifo, S_IFIFO}};
    if (geteuid() == 0) {
        // The numbers of /dev/null, made here so that the real one is never at risk.
        const std::string device = m_folder.File("null");
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        kinds.emplace_back(device, S_IFCHR);
    } else {
        std::cout << "[ SKIPPED  ] a device node needs root\n";
    }
    for (const auto& [path, kind] : kinds) {
        FileResult result = WriteFileAtomically(path, "x");
        EXPECT_EQ(result.Describe(), path + ": Not a regular file");
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, kind) << path;
    }

    // Two names that differ only in bytes that are not UTF-8 stay two files.
    const std::string first = m_folder.File("r\xff.pdf");
    const std::string second = m_folder.File("r\xfe.pdf");
    ASSERT_TRUE(WriteFileAtomically(first, "1").Ok());
    ASSERT_TRUE(WriteFileAtomically(second, "2").Ok());
    EXPECT_EQ(test::CTempFolder::Read(first), "1");
    EXPECT_EQ(test::CTempFolder::Read(second), "2");
}

// As a user without special rights: a read-only folder, and a read-only file in a writable folder.
TEST_F(AtomicFileTest, ReadOnlyFolderOrFileIsRefusedAndLeftAsItWas) {
    ASSERT_EQ(chmod(m_folder.Path().c_str(), 0755), 0);
    const std::string closed = m_folder.File("closed");
    const std::string open = m_folder.File("open");
    fs::create_directory(closed);
    fs::create_directory(open);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string inClosed = closed + "/r.dsl";
    const std::string readOnly = open + "/r.dsl";
    test::CTempFolder::Write(inClosed, "kept");
    test::CTempFolder::Write(readOnly, "kept");
    ASSERT_EQ(chmod(inClosed.c_str(), 0666), 0);
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0555), 0);

    std::string results = test::RunUnprivileged([&] {
        return WriteFileAtomically(inClosed, "new").Describe() + "|" + WriteFileAtomically(readOnly, "new").Describe();
    });
    EXPECT_EQ(results, inClosed + ": Permission denied|" + readOnly + ": Permission denied");
    EXPECT_EQ(test::CTempFolder::Read(inClosed), "kept");
    EXPECT_EQ(test::CTempFolder::Read(readOnly), "kept");
    EXPECT_EQ(Entries(open), std::vector<std::string>{"r.dsl"});
    chmod(closed.c_str(), 0755);
}

// A file-size limit stands in for a full disk: the write of the temporary file fails.
TEST_F(AtomicFileTest, FailedWriteLeavesOldContentAndNoTemporaryFile) {
    const std::string path = m_folder.File("r.dsl");
    test::CTempFolder::Write(path, "kept");
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    FileResult result = WriteFileAtomically(path, std::string(100, 'x'));
    // Streamed: the failure shows once the buffer reaches the file and is reported by Commit().
    CAtomicFileWriter writer;
    bool opened = writer.Open(path).Ok();
    bool wrote = writer.Write(std::string(100 * 1024, 'x'));
    bool wroteAfter = writer.Write("y");
    FileResult streamed = writer.Commit();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result.error, EFBIG);
    EXPECT_EQ(result.path, path);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(wroteAfter);
    EXPECT_EQ(streamed.error, EFBIG);
    EXPECT_EQ(streamed.path, path);
    EXPECT_EQ(test::CTempFolder::Read(path), "kept");
    EXPECT_EQ(Entries(m_folder.Path()), std::vector<std::string>{"r.dsl"});
}

TEST_F(AtomicFileTest, ReadWholeFileRefusesWhatIsNoFileOrTooLarge) {
    const std::string path = m_folder.File("r.dsl");
    test::CTempFolder::Write(path, "12345");
    std::string content;
    EXPECT_TRUE(ReadWholeFile(path, 5, content).Ok());
    EXPECT_EQ(content, "12345");
    EXPECT_EQ(ReadWholeFile(path, 4, content).error, EFBIG);
    EXPECT_EQ(content, "");
    EXPECT_EQ(ReadWholeFile(m_folder.Path(), 100, content).error, EISDIR);
    EXPECT_EQ(ReadWholeFile(m_folder.File("none"), 100, content).error, ENOENT);
    ASSERT_EQ(mkfifo(m_folder.File("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(m_folder.File("fifo"), 100, content).Describe(),
              m_folder.File("fifo") + ": Not a regular file");
}

}  // namespace
}  // namespace xdsl
