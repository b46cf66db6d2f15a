// The judge: each verdict rule and its boundary, the derived rates, non-numbers, missing values,
// and the profile's verdict as the worst of its checks.
#include "qualify/qualify_judge.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace xdsl {
namespace {

// Builds a line's values from key names; keys left out keep the empty default, which the judge
// reports as missing. Each name must be one that KeyIndex knows, because its result is used as an
// index without a check.
LineValues Values(const std::map<std::string, std::string>& given) {
    LineValues values;
    for (const auto& [key, value] : given) {
        values[static_cast<size_t>(KeyIndex(key))] = value;
    }
    return values;
}

// Wraps the checks in a minimal profile and sends it through the real parser, so the tests judge
// rules as a file would give them. ASSERT cannot be used in a function that returns a value, so a
// refused profile is reported with its error and an empty one is returned instead of dereferencing
// nothing.
QualifyProfile Profile(const std::string& checks) {
    QualifyProfileLoad load = ParseQualifyProfile(R"({"name": "t", "checks": [)" + checks + "]}", "t.json");
    EXPECT_TRUE(load.profile) << load.error;
    return load.profile.value_or(QualifyProfile{});
}

TEST(QualifyJudge, EachRuleAndItsBoundary) {
    // The four bounds cut the numbers into bands: below 6 fails, 6 up to but not including 8
    // warns, 8 to 25 passes, above 25 up to 30 warns, and above 30 fails. The rows step over each
    // edge, such as 7.99 and 8.
    const std::string margin = R"({"key": "zaosheng_dn", "min": 6, "max": 30, "warn_below": 8, "warn_above": 25})";
    struct Case {
        std::string check;
        std::map<std::string, std::string> values;
        Verdict verdict;
        // The value the verdict reports. It keeps the text as given, blanks included, as in " 12.5
        // ", and is empty when the value is missing or blank. For a derived rate it is the sum:
        // 4000 and 3999.5 give "7999.5", which is below 8000 and fails. A part that is not a
        // number is left out, so "n/a" with 8192 gives "8192".
        std::string value;
        // The first rule that was broken, with its limit, or "ok". When no part of a derived rate
        // is a number the reason is "missing", not "not a number". The rate_up rows show that a
        // value for the down direction does not stand in for the up direction.
        std::string reason;
    } cases[] = {
        // Numeric bounds: a value equal to a bound passes it; min and max before the warn bounds.
        {margin, {{"zaosheng_dn", "5.9"}}, Verdict::kFail, "5.9", "min 6"},
        {margin, {{"zaosheng_dn", "6"}}, Verdict::kWarn, "6", "warn_below 8"},
        {margin, {{"zaosheng_dn", "7.99"}}, Verdict::kWarn, "7.99", "warn_below 8"},
        {margin, {{"zaosheng_dn", "8"}}, Verdict::kPass, "8", "ok"},
        {margin, {{"zaosheng_dn", " 12.5 "}}, Verdict::kPass, " 12.5 ", "ok"},
        {margin, {{"zaosheng_dn", "25"}}, Verdict::kPass, "25", "ok"},
        {margin, {{"zaosheng_dn", "25.1"}}, Verdict::kWarn, "25.1", "warn_above 25"},
        {margin, {{"zaosheng_dn", "30"}}, Verdict::kWarn, "30", "warn_above 25"},
        {margin, {{"zaosheng_dn", "30.5"}}, Verdict::kFail, "30.5", "max 30"},
        {margin, {{"zaosheng_dn", "-1"}}, Verdict::kFail, "-1", "min 6"},
        // Missing, empty, blank and not a number.
        {margin, {}, Verdict::kFail, "", "missing"},
        {margin, {{"zaosheng_dn", "  "}}, Verdict::kFail, "", "missing"},
        {margin, {{"zaosheng_dn", "12.5dB"}}, Verdict::kFail, "12.5dB", "not a number"},
        {margin, {{"zaosheng_dn", "1e3"}}, Verdict::kFail, "1e3", "not a number"},
        {R"({"key": "hec_dn", "max": 100.5})", {{"hec_dn", "100.5"}}, Verdict::kPass, "100.5", "ok"},
        {R"({"key": "hec_dn", "max": 100000})", {{"hec_dn", "100001"}}, Verdict::kFail, "100001", "max 100000"},
        // Texts: exact, in the tester's 8-bit text against the profile's UTF-8.
        {R"({"key": "status", "equals": "Connected"})", {{"status", "Connected"}}, Verdict::kPass, "Connected", "ok"},
        {R"({"key": "status", "equals": "Connected"})", {{"status", "Idle"}}, Verdict::kFail, "Idle", "= Connected"},
        {R"({"key": "status", "equals": "Connected"})",
         {{"status", "connected"}},
         Verdict::kFail,
         "connected",
         "= Connected"},
        {R"({"key": "status", "equals": "Connected"})", {}, Verdict::kFail, "", "missing"},
        {R"({"key": "mode", "equals": "G.d\u00e9mo"})", {{"mode", "G.d\xe9mo"}}, Verdict::kPass, "G.d\xe9mo", "ok"},
        {R"({"key": "mode", "one_of": ["ADSL2+", "ADSL2"]})", {{"mode", "ADSL2"}}, Verdict::kPass, "ADSL2", "ok"},
        {R"({"key": "mode", "one_of": ["ADSL2+", "ADSL2"]})",
         {{"mode", "G.DMT"}},
         Verdict::kFail,
         "G.DMT",
         "one_of ADSL2+,ADSL2"},
        // The derived rates: interleaved and fast added, those that are numbers.
        {R"({"key": "rate_dn", "min": 8000})",
         {{"jiaozhi_dn", "8000"}, {"kuaisu_dn", "0"}},
         Verdict::kPass,
         "8000",
         "ok"},
        {R"({"key": "rate_dn", "min": 8000})",
         {{"jiaozhi_dn", "4000"}, {"kuaisu_dn", "3999.5"}},
         Verdict::kFail,
         "7999.5",
         "min 8000"},
        {R"({"key": "rate_dn", "min": 8000})", {{"kuaisu_dn", "9000"}}, Verdict::kPass, "9000", "ok"},
        {R"({"key": "rate_dn", "min": 8000})",
         {{"jiaozhi_dn", "n/a"}, {"kuaisu_dn", "8192"}},
         Verdict::kPass,
         "8192",
         "ok"},
        {R"({"key": "rate_dn", "min": 8000})", {{"jiaozhi_dn", "n/a"}}, Verdict::kFail, "", "missing"},
        {R"({"key": "rate_up", "min": 640})",
         {{"jiaozhi_dn", "9000"}, {"jiaozhi_up", "100000"}},
         Verdict::kPass,
         "100000",
         "ok"},
        {R"({"key": "rate_up", "min": 640})", {{"jiaozhi_dn", "9000"}}, Verdict::kFail, "", "missing"},
    };
    for (const Case& c : cases) {
        const QualifyProfile profile = Profile(c.check);
        // The next line takes the first check, so a profile that failed to parse must stop the
        // test here.
        ASSERT_EQ(profile.checks.size(), 1u);
        const CheckVerdict got = JudgeCheck(profile.checks[0], Values(c.values));
        EXPECT_EQ(got.verdict, c.verdict) << c.check << " on " << got.value;
        EXPECT_EQ(got.value, c.value) << c.check;
        EXPECT_EQ(got.reason, c.reason) << c.check << " on " << got.value;
    }
}

TEST(QualifyJudge, TheProfileIsItsWorstCheck) {
    // The three checks differ in what they can yield: status passes or fails, zaosheng_dn can also
    // warn between 6 and 8, and hec_dn fails above 100. The rows combine them. A warning next to a
    // failure gives a failure, and a failing first check is not covered by the passes after it.
    const QualifyProfile profile = Profile(R"({"key": "status", "equals": "Connected"},
                                              {"key": "zaosheng_dn", "min": 6, "warn_below": 8},
                                              {"key": "hec_dn", "max": 100})");
    struct Case {
        std::map<std::string, std::string> values;
        Verdict verdict;
    } cases[] = {
        {{{"status", "Connected"}, {"zaosheng_dn", "9"}, {"hec_dn", "0"}}, Verdict::kPass},
        {{{"status", "Connected"}, {"zaosheng_dn", "7"}, {"hec_dn", "0"}}, Verdict::kWarn},
        {{{"status", "Connected"}, {"zaosheng_dn", "7"}, {"hec_dn", "101"}}, Verdict::kFail},
        {{{"status", "Idle"}, {"zaosheng_dn", "9"}, {"hec_dn", "0"}}, Verdict::kFail},
    };
    for (const Case& c : cases) {
        const Judgement judgement = Judge(profile, Values(c.values));
        EXPECT_EQ(judgement.verdict, c.verdict);
        // Each check gets its own verdict even when an earlier one has failed: the row with "Idle"
        // still returns three.
        ASSERT_EQ(judgement.checks.size(), 3u);
    }
    // The name is a C string, so STREQ compares the characters where EXPECT_EQ would compare the
    // pointers.
    EXPECT_STREQ(VerdictName(Verdict::kWarn), "warn");
}

// These texts are worded differently from the reasons in the verdicts: "warn below 8.5" has a
// blank where the reason has an underscore, and the one_of list is joined with a comma and a blank
// instead of a bare comma. Whole numbers appear without decimals, so 6 stays "6".
TEST(QualifyJudge, RuleTextsForTooltips) {
    const QualifyProfile profile = Profile(R"({"key": "zaosheng_dn", "min": 6, "warn_below": 8.5},
                                              {"key": "mode", "one_of": ["ADSL2+", "ADSL2"]},
                                              {"key": "status", "equals": "Connected"})");
    EXPECT_EQ(CheckRuleText(profile.checks[0]), "min 6, warn below 8.5");
    EXPECT_EQ(CheckRuleText(profile.checks[1]), "one of ADSL2+, ADSL2");
    EXPECT_EQ(CheckRuleText(profile.checks[2]), "= Connected");
}

}  // namespace
}  // namespace xdsl
