// xdsltm-cli upload as a user runs it, against the simulated tester at its own pace: a whole
// upload checked byte for byte against the expected record file, a write failure part way, and
// the failures before any record.
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "support/child_process.h"
#include "support/golden_records.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl::test {
namespace {

using namespace std::chrono_literals;

// The last line of `text`, without its line end.
std::string LastLine(const std::string& text) {
    std::string body = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
    return body.substr(body.rfind('\n') == std::string::npos ? 0 : body.rfind('\n') + 1);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The golden file as an upload from a tester with end marks inside must give it: tones 200 and 201
// of each connected record loaded with 3 and 14 bits, every other line the same.
std::string GoldenWithMarksInside() {
    std::string golden = GoldenRecords();
    for (size_t at = golden.find("status=Connected\r\n"); at != std::string::npos;
         at = golden.find("status=Connected\r\n", at + 1)) {
        size_t field = golden.find("channelbits=", at) + std::string("channelbits=").size();
        for (int tone = 0; tone < 200; ++tone) {
            field = golden.find(',', field) + 1;
        }
        const size_t end = golden.find(',', golden.find(',', field) + 1);
        golden.replace(field, end - field, "3,14");
    }
    return golden;
}

// Both uploads run side by side: the second tester puts 0x3E inside every connected record's bits
// and inside every fifth record's checksum; each record must still be filed whole.
TEST(CliUpload, FullUploadGivesTheExpectedFileAndEndsWithSuccess) {
    CTempFolder folder;
    CSimProcess sim({"--seed", "1"});
    CSimProcess marksSim({"--seed", "1", "--marks-inside"});
    ASSERT_TRUE(sim.Ok() && marksSim.Ok());
    const std::string path = folder.File("records.dsl");
    const std::string marksPath = folder.File("marks.dsl");
    // 3 s to the first request, then a send step of 500 ms per record and per keep-alive line.
    CChildProcess cli(XDSLTM_CLI_PATH, {"upload", "--port", sim.Device(), "--out", path});
    CChildProcess marksCli(XDSLTM_CLI_PATH, {"upload", "--port", marksSim.Device(), "--out", marksPath});
    for (CChildProcess* run : {&cli, &marksCli}) {
        ASSERT_EQ(run->Wait(120s), 0) << run->Err();
        EXPECT_EQ(LastLine(run->Out()), "Upload record succeeded ");
        // Standard error is no terminal here: a line per record.
        EXPECT_EQ(Count(run->Err(), " of 50 written\n"), 50u) << run->Err();
        EXPECT_NE(run->Err().find("Record 50 of 50 written\n"), std::string::npos);
    }
    EXPECT_TRUE(SameBytes(CTempFolder::Read(path), GoldenRecords()));
    EXPECT_TRUE(SameBytes(CTempFolder::Read(marksPath), GoldenWithMarksInside()));
}

// A file-size limit, inherited by the tool, stands in for a full disk: record 4 no longer fits.
TEST(CliUpload, WriteFailureEndsWithExitOneTheFileAndTheReasonAndKeepsTheRecordsBefore) {
    CTempFolder folder;
    CSimProcess sim({"--seed", "1"});
    ASSERT_TRUE(sim.Ok());
    const std::string path = folder.File("full.dsl");
    const std::string fits = GoldenSections(1, 3);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = fits.size();
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);  // ignored signals stay ignored across exec
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    CChildProcess cli(XDSLTM_CLI_PATH, {"upload", "--port", sim.Device(), "--out", path});
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(cli.Wait(60s), 1) << cli.Err();
    EXPECT_EQ(LastLine(cli.Out()), "Upload record failed ");
    EXPECT_NE(cli.Err().find("xdsltm-cli: Record 4 could not be written to " + path +
                             ": File too large\nRecords 1 to 3 are kept in the file.\n"),
              std::string::npos)
        << cli.Err();
    EXPECT_TRUE(SameBytes(CTempFolder::Read(path), fits));
}

TEST(CliUpload, FailuresBeforeAnyRecordAndBadCommandLines) {
    CTempFolder folder;
    const std::string path = folder.File("none.dsl");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;  // on standard error
    } cases[] = {
        {{"upload", "--port", "/dev/nonexistent-tty", "--out", path}, 1, "Bad serial port"},
        {{"upload", "--port", "/dev/nonexistent-tty"}, 2, "--out"},
        {{"upload", "--port", "/dev/nonexistent-tty", "--out", ""}, 2, "--out"},
        {{"upload", "--out", path}, 2, "--port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        auto result = RunProcess(XDSLTM_CLI_PATH, c.args, 30);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, c.status == 1 ? "Upload record failed \n" : "");
    }
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    auto help = RunProcess(XDSLTM_CLI_PATH, {"upload", "--help"}, 10);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--out FILE"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace xdsl::test
