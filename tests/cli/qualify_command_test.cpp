// xdsltm-cli qualify: the check lines and the exit status against the simulated tester and on a
// record file, the refused profiles and command lines, and the profiles listed by name.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/record_files.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using test::Lines;

// The name becomes both the file's stem and the profile's "name" field. The checks are pasted in
// unescaped, so they must already be comma-separated JSON objects, and the name must hold nothing
// that JSON or a path would treat specially.
std::string WriteProfile(const test::CTempFolder& folder, const std::string& name, const std::string& checks) {
    const std::string path = folder.File(name + ".json");
    test::CTempFolder::Write(path, R"({"name": ")" + name + R"(", "checks": [)" + checks + "]}");
    return path;
}

TEST(CliQualify, JudgesTheFirstRefreshFromTheTester) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    // These limits hold for a trained interleaved line whatever its exact rate. The mode may be
    // any of the six listed, and kuaisu_dn must be 0 because the fast path carries nothing.
    const std::string pass = WriteProfile(folder, "pass", R"({"key": "status", "equals": "Connected"},
        {"key": "mode", "one_of": ["ADSL2+", "G.DMT", "ADSL2", "ADSL2+AnnexM", "T1.413", "G.lite"]},
        {"key": "rate_dn", "min": 32}, {"key": "kuaisu_dn", "max": 0})");
    // A rate above 33 satisfies the minimum of 32 but crosses the warning limit, so the only check
    // warns. A warning leaves the exit status at 0.
    const std::string warn = WriteProfile(folder, "warn", R"({"key": "rate_dn", "min": 32, "warn_above": 33})");
    // Two different failures follow a passing check: a minimum far above the line's rate, and a
    // numeric limit on mode, whose value is text.
    const std::string fail = WriteProfile(folder, "fail", R"({"key": "status", "equals": "Connected"},
        {"key": "rate_dn", "min": 100000}, {"key": "mode", "min": 1})");
    test::CSimProcess sim({"--seed", "3", "--line", "showtime-interleaved"});
    ASSERT_TRUE(sim.Ok());
    struct Case {
        std::string profile;
        int status;
        std::vector<std::string> verdicts;  // the third field of each check line
        std::string last;
    } cases[] = {
        {pass, 0, {"pass", "pass", "pass", "pass"}, "verdict=pass"},
        {warn, 0, {"warn"}, "verdict=warn"},
        {fail, 3, {"pass", "fail", "fail"}, "verdict=fail"},
    };
    // Each profile gets its own run of the program, one after the other on the same simulated
    // device.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        auto result =
            test::RunProcess(XDSLTM_CLI_PATH, {"qualify", "--port", sim.Device(), "--profile", c.profile}, 60);
        EXPECT_EQ(result.status, c.status) << result.err;
        auto lines = Lines(result.out);
        // One line per check, in the profile's order, and the closing verdict. This must stop the
        // test on a mismatch, as the loop below indexes lines by check number.
        ASSERT_EQ(lines.size(), c.verdicts.size() + 1) << result.out;
        for (size_t i = 0; i < c.verdicts.size(); ++i) {
            std::vector<std::string> fields;
            // Splits at tabs, keeping empty fields. A failed find is clamped to the line's length,
            // so the last field ends there and the next start lies past the end: "a\tb" gives
            // starts 0 and 2, then 4, which exceeds the length 3 and stops the loop.
            for (size_t at = 0, tab; at <= lines[i].size(); at = tab + 1) {
                tab = std::min(lines[i].find('\t', at), lines[i].size());
                fields.push_back(lines[i].substr(at, tab - at));
            }
            ASSERT_EQ(fields.size(), 4u) << lines[i];
            EXPECT_EQ(fields[2], c.verdicts[i]) << lines[i];
            if (fields[0] == "rate_dn") {
                // The interleaved rate, the fast one being 0: a whole number of kbit/s.
                EXPECT_EQ(fields[1].find_first_not_of("0123456789"), std::string::npos) << lines[i];
                // All three profiles check rate_dn with different limits, so the expected reason
                // follows from the verdict.
                EXPECT_EQ(fields[3], c.verdicts[i] == "pass"   ? "ok"
                                     : c.verdicts[i] == "warn" ? "warn_above 33"
                                                               : "min 100000");
            }
        }
        // The mode's value is not fixed here, so only the two ends of its line are compared.
        if (c.profile == fail) {
            EXPECT_EQ(lines[0], "status\tConnected\tpass\tok");
            EXPECT_TRUE(lines[2].starts_with("mode\t") && lines[2].ends_with("\tfail\tnot a number")) << lines[2];
        }
        EXPECT_EQ(lines.back(), c.last);
    }
}

TEST(CliQualify, JudgesARecordAsItsPageShowsIt) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The limits sit on or beside the record's values. 6400 against min 6400 and 84 against max 84
    // pass, so both bounds are inclusive; 9.7 is above min 6 but below 9.8 and warns; 16.5 exceeds
    // 16 and fails.
    const std::string profile = WriteProfile(folder, "p", R"({"key": "status", "equals": "Connected"},
        {"key": "mode", "one_of": ["ADSL2+", "ADSL2"]}, {"key": "rate_dn", "min": 6400},
        {"key": "rate_up", "min": 800, "warn_below": 1000}, {"key": "zaosheng_dn", "min": 6, "warn_below": 9.8},
        {"key": "hec_dn", "max": 84}, {"key": "shuaijian_dn", "max": 16})");
    auto result = test::RunProcess(XDSLTM_CLI_PATH,
                                   {"qualify", test::UploadedRecordFile(), "--record", "1", "--profile", profile}, 10);
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.out,
              "status\tConnected\tpass\tok\n"
              "mode\tG.DMT\tfail\tone_of ADSL2+,ADSL2\n"
              "rate_dn\t6400\tpass\tok\n"
              "rate_up\t864\twarn\twarn_below 1000\n"
              "zaosheng_dn\t9.7\twarn\twarn_below 9.8\n"
              "hec_dn\t84\tpass\tok\n"
              "shuaijian_dn\t16.5\tfail\tmax 16\n"
              "verdict=fail\n");

    // A record the file does not hold: the page's values, so it fails.
    const std::string partial = folder.File("r.dsl");
    // Only record 4 is written, with two keys, so record 7 and the other keys of record 4 have no
    // value.
    ASSERT_TRUE(test::WriteRecords(partial, {{4, {{"status", "Connected"}, {"zaosheng_dn", "12.5dB"}}}}));
    result = test::RunProcess(XDSLTM_CLI_PATH, {"qualify", partial, "--record", "7", "--profile", profile}, 10);
    // An absent record is judged and fails with 3; it is not refused with 2.
    EXPECT_EQ(result.status, 3) << result.err;
    auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 8u);
    // An absent value prints as "-". The equals check still names the text it wanted, while a
    // numeric check says "missing".
    EXPECT_EQ(lines[0], "status\t-\tfail\t= Connected");
    EXPECT_EQ(lines[2], "rate_dn\t-\tfail\tmissing");
    result = test::RunProcess(XDSLTM_CLI_PATH, {"qualify", partial, "--record", "4", "--profile", profile}, 10);
    lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "status\tConnected\tpass\tok");
    // The number must stand alone: 12.5 would have met min 6 and warn_below 9.8, but the unit
    // makes the value unreadable as a number.
    EXPECT_EQ(lines[4], "zaosheng_dn\t12.5dB\tfail\tnot a number");
}

TEST(CliQualify, RefusalsEndWithTwoBeforeAnythingIsJudged) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    // Well-formed JSON whose limits contradict each other, so the refusal points at the first
    // check's min.
    const std::string broken = WriteProfile(folder, "broken", R"({"key": "hec_dn", "min": 9, "max": 5})");
    const std::string good = WriteProfile(folder, "good", R"({"key": "hec_dn", "max": 5})");
    const std::string records = test::UploadedRecordFile();
    // Points the profile search at the temporary folder, which makes the first folder named in the
    // "no profile named" message predictable.
    const std::string env = "XDG_CONFIG_HOME=" + folder.Path();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{records, "--record", "1", "--profile", broken},
         "xdsltm-cli: refused profile " + broken + ": /checks/0/min: min 9 is above max 5\n"},
        {{records, "--record", "1", "--profile", "nothing"},
         "xdsltm-cli: no profile named nothing (looked in " + folder.Path() + "/xdsltm/profiles and "},
        {{records, "--record", "1", "--profile", folder.File("gone.json")},
         "xdsltm-cli: refused profile " + folder.File("gone.json") + ": cannot be read (No such file or directory)\n"},
        {{records, "--record", "1"}, "xdsltm-cli: --profile P is required\n"},
        {{"--profile", good}, "xdsltm-cli: give --port DEV, or FILE with --record N\n"},
        {{records, "--profile", good}, "xdsltm-cli: FILE needs --record\n"},
        {{records, "--record", "51", "--profile", good}, "--record: '51' is not a whole number from 1 to 50"},
        {{"--port", "/dev/null", records, "--record", "1", "--profile", good}, "may not be given together"},
        {{"--list-profiles", "--profile", good}, "may not be given together"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"qualify"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = test::RunProcess(XDSLTM_CLI_PATH, args, 10, {env});
        EXPECT_EQ(result.status, 2) << c.says << "\n" << result.err;
        // Searched for as a part, since several expected texts are only fragments of the message.
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(CliQualify, ProfilesAreListedAndFoundByName) {
    test::CTempFolder config;
    ASSERT_TRUE(config.Ok());
    const std::string folder = config.Path() + "/xdsltm/profiles";
    std::filesystem::create_directories(folder);
    // The stem is "records" but the name inside is "Records"; the listing and the lookup below
    // both go by the stem.
    test::CTempFolder::Write(folder + "/records.json",
                             R"({"name": "Records", "checks": [{"key": "kuaisu_dn", "min": 6400}]})");
    // An escape character in the file name, which the listing must print as "?" in both the name
    // and the path.
    test::CTempFolder::Write(folder + "/b\x1b.json", R"({"name": "B", "checks": [{"key": "hec_dn", "max": 1}]})");
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.Path()};
    auto result = test::RunProcess(XDSLTM_CLI_PATH, {"qualify", "--list-profiles"}, 10, env);
    EXPECT_EQ(result.status, 0) << result.err;
    // The expected order is by name, although records.json was written first.
    EXPECT_EQ(result.out, "b?\t" + folder + "/b?.json\nrecords\t" + folder + "/records.json\n");
    result = test::RunProcess(
        XDSLTM_CLI_PATH, {"qualify", test::UploadedRecordFile(), "--record", "1", "--profile", "records"}, 10, env);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "kuaisu_dn\t6400\tpass\tok\nverdict=pass\n");
}

}  // namespace
}  // namespace xdsl
