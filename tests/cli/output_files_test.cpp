// Every file xdsltm-cli writes goes through the one atomic writer: for the PDF report, the PNG
// chart, the CSV export and the record file alike, a target that is no regular file, a link that
// another user planted in a shared sticky folder and a full disk each end in exit 1 with the file
// and the reason, and leave what was there as it was; a name that is not UTF-8 is kept as bytes.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "history/history_store.h"
#include "support/child_process.h"
#include "support/history_samples.h"
#include "support/record_files.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kUnshare = "/usr/bin/unshare";

// One of the tool's output files: the command line that writes `out`, given the simulated
// tester's device where the command needs a tester.
struct Writer {
    const char* name;
    bool viaTester;
    std::function<std::vector<std::string>(const std::string& out, const std::string& port)> args;
};

// A writer and the output it is given.
struct Job {
    Writer writer;
    std::string out;
};

// One run of a writer: its tester, if any, and the tool.
struct WriterRun {
    std::unique_ptr<test::CSimProcess> sim;
    std::unique_ptr<test::CChildProcess> cli;
    int status = -1;
};

class CliOutputFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        ASSERT_EQ(chmod(m_folder.Path().c_str(), 0755), 0);  // the user nobody plants links inside
        ASSERT_TRUE(test::WriteRecords(m_records, {{1, {{"status", "Showtime"}, {"channelbits", "15,3,"}}}}));
        std::string error;
        auto store = CHistoryStore::Open(m_database, true, error);
        ASSERT_NE(store, nullptr) << error;
        ASSERT_NE(test::StoreRecording(*store, {test::ShowtimeSample(test::kDayStartMs, 0)}), 0);
    }

    std::vector<Writer> Writers() const {
        return {
            {"pdf", false,
             [this](auto& out, auto&) {
                 return Args({"report", m_records, "--all", "--pdf", out});
             }},
            {"png", true,
             [](auto& out, auto& port) {
                 return Args({"bits", "--port", port, "--png", out});
             }},
            {"csv", false,
             [this](auto& out, auto&) {
                 return Args({"history", "export", "--recording", "1", "--csv", out, "--database", m_database});
             }},
            {"dsl", true,
             [](auto& out, auto& port) {
                 return Args({"upload", "--port", port, "--out", out});
             }},
        };
    }

    // Runs the jobs at once (the tester's answers take seconds, so the runs overlap) and waits for
    // them all. `wrap` may put another program before the tool's command line of a job.
    using Wrap = std::function<std::vector<std::string>(size_t job, const std::vector<std::string>& command)>;
    static std::vector<WriterRun> RunAll(const std::vector<Job>& jobs, const Wrap& wrap = {}) {
        std::vector<WriterRun> runs;
        for (const Job& job : jobs) {
            WriterRun& run = runs.emplace_back();
            std::string port;
            if (job.writer.viaTester) {
                run.sim = std::make_unique<test::CSimProcess>(std::vector<std::string>{"--seed", "1"});
                port = run.sim->Device();
            }
            std::vector<std::string> command = job.writer.args(job.out, port);
            command.insert(command.begin(), XDSLTM_CLI_PATH);
            if (wrap) {
                command = wrap(runs.size() - 1, command);
            }
            run.cli = std::make_unique<test::CChildProcess>(
                command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
        }
        for (WriterRun& run : runs) {
            run.status = run.cli->Wait(60s);
        }
        return runs;
    }

    // Each writer on the output that `target` names for it.
    std::vector<Job> Jobs(const std::function<std::string(const Writer&)>& target) const {
        std::vector<Job> jobs;
        for (const Writer& writer : Writers()) {
            jobs.push_back({writer, target(writer)});
        }
        return jobs;
    }

    static std::vector<std::string> Args(std::vector<std::string> args) { return args; }

    test::CTempFolder m_folder;
    std::string m_records = m_folder.File("records.dsl");
    std::string m_database = m_folder.File("history.sqlite");
};

// A named pipe, and a device node with the numbers of /dev/null made in the test's folder.
TEST_F(CliOutputFiles, WhatIsNoRegularFileIsRefusedAndLeftAsItIs) {
    std::vector<Job> jobs = Jobs([&](const Writer& writer) {
        const std::string path = m_folder.File(std::string("fifo.") + writer.name);
        EXPECT_EQ(mkfifo(path.c_str(), 0666), 0);
        return path;
    });
    if (geteuid() == 0) {
        for (Job& job : Jobs([&](const Writer& writer) { return m_folder.File(std::string("null.") + writer.name); })) {
            EXPECT_EQ(mknod(job.out.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
            jobs.push_back(job);
        }
    } else {
        std::cout << "[ SKIPPED  ] a device node needs root\n";
    }
    std::vector<WriterRun> runs = RunAll(jobs);
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string& err = runs[i].cli->Err();
        EXPECT_EQ(runs[i].status, 1) << jobs[i].out << "\n" << err;
        EXPECT_NE(err.find(jobs[i].out + ": Not a regular file"), std::string::npos) << err;
        struct stat st {};
        ASSERT_EQ(lstat(jobs[i].out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, i < Writers().size() ? S_IFIFO : S_IFCHR) << jobs[i].out;
    }
}

// As root, through a link that the user nobody planted in a world-writable sticky folder towards
// a file only root may write.
TEST_F(CliOutputFiles, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to plant links as the user nobody";
    }
    const std::string shared = m_folder.File("tmp");
    const std::string secret = m_folder.File("secret");
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    test::CTempFolder::Write(secret, "root only");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::vector<Job> jobs = Jobs([&](const Writer& writer) { return shared + "/out." + writer.name; });
    ASSERT_EQ(test::RunUnprivileged([&] {
                  for (const Job& job : jobs) {
                      if (symlink(secret.c_str(), job.out.c_str()) != 0) {
                          return "refused";
                      }
                  }
                  return "planted";
              }),
              "planted");

    std::vector<WriterRun> runs = RunAll(jobs);
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string& err = runs[i].cli->Err();
        EXPECT_EQ(runs[i].status, 1) << jobs[i].out << "\n" << err;
        EXPECT_NE(err.find(jobs[i].out + ": Permission denied"), std::string::npos) << err;
    }
    EXPECT_EQ(test::CTempFolder::Read(secret), "root only");
}

// A full file system: a small one mounted in a private mount namespace, so that nothing is
// mounted on the host, and filled up before the tool runs inside the namespace.
TEST_F(CliOutputFiles, AFullDiskFailsWithTheReasonAndKeepsTheOldFileWhole) {
    if (test::RunProcess(kUnshare, {"-m", "mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", m_folder.Path()}, 10)
            .status != 0) {
        GTEST_SKIP() << "a private mount namespace with a tmpfs is not allowed here";
    }
    // Mounts the small disk on the folder of $1, puts old content in $1, fills the disk, runs the
    // tool and prints the old file's bytes and the disk's entries after the tool's own output.
    const char* script =
        "out=$1; disk=${out%/*}; shift; mount -t tmpfs -o size=256k tmpfs \"$disk\" || exit 99; "
        "printf 'old content' > \"$out\"; cat /dev/zero > \"$disk/fill\" 2>/dev/null; "
        "\"$@\"; status=$?; printf '\n#old=%s\n#entries=' \"$(cat \"$out\")\"; ls -A \"$disk\" | tr '\n' ' '; "
        "exit $status";
    const std::vector<Job> jobs = Jobs([&](const Writer& writer) {
        const std::string disk = m_folder.File(std::string("disk-") + writer.name);
        fs::create_directory(disk);
        return disk + "/out." + writer.name;
    });
    std::vector<WriterRun> runs = RunAll(jobs, [&](size_t i, const std::vector<std::string>& command) {
        std::vector<std::string> wrapped = {kUnshare, "-m", "/bin/sh", "-c", script, "sh", jobs[i].out};
        wrapped.insert(wrapped.end(), command.begin(), command.end());
        return wrapped;
    });
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string& err = runs[i].cli->Err();
        EXPECT_EQ(runs[i].status, 1) << jobs[i].out << "\n" << err;
        EXPECT_NE(err.find(jobs[i].out + ": No space left on device"), std::string::npos) << err;
        const std::string& out = runs[i].cli->Out();
        const std::string name = jobs[i].out.substr(jobs[i].out.rfind('/') + 1);
        // The old content whole, and no temporary file left beside it.
        EXPECT_NE(out.find("\n#old=old content\n#entries=fill " + name + " "), std::string::npos) << out;
    }
}

// Names are bytes: two names that differ only in bytes that are not UTF-8 are two files. (A
// whole upload takes half a minute; the record file's name goes through no text conversion.)
TEST_F(CliOutputFiles, NamesThatAreNotUtf8AreKeptAsBytes) {
    std::vector<Job> jobs;
    for (const char* first : {"out\xff.", "out\xfe."}) {
        for (const Job& job :
             Jobs([&](const Writer& writer) { return m_folder.File(first + std::string(writer.name)); })) {
            if (std::string(job.writer.name) != "dsl") {
                jobs.push_back(job);
            }
        }
    }
    std::vector<WriterRun> runs = RunAll(jobs);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].status, 0) << jobs[i].out << "\n" << runs[i].cli->Err();
    }
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(m_folder.Path())) {
        if (entry.path().filename().string().starts_with("out")) {
            written.push_back(entry.path().filename().string());
        }
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"out\xfe.csv", "out\xfe.pdf", "out\xfe.png", "out\xff.csv",
                                                 "out\xff.pdf", "out\xff.png"}));
}

}  // namespace
}  // namespace xdsl
