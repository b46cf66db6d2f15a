// The profile loader: what it reads, each refusal with its place and fault, the file written back
// by the editor's path, and the shipped examples.
#include "qualify/qualify_profile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "support/temp_folder.h"

namespace xdsl {
namespace {

TEST(QualifyProfile, ReadsEveryKindOfCheck) {
    // The checks cover the three kinds of rule. The last one puts its key after its bounds,
    // because the order of fields within an object must not matter.
    const QualifyProfileLoad load = ParseQualifyProfile(R"({
      "name": "ADSL2+ 8 Mbit/s",
      "description": "Example thresholds; use your ISP's.",
      "checks": [
        {"key": "status", "equals": "Connected"},
        {"key": "mode", "one_of": ["ADSL2+", "ADSL2"]},
        {"key": "rate_dn", "min": 8000},
        {"key": "zaosheng_dn", "min": 6, "warn_below": 8.5},
        {"warn_above": 50, "max": 55, "key": "shuaijian_dn"}
      ]
    })",
                                                        "p.json");
    // The profile is dereferenced on the next line, so a refusal has to end the test here and show
    // the loader's error.
    ASSERT_TRUE(load.profile) << load.error;
    const QualifyProfile& profile = *load.profile;
    EXPECT_EQ(profile.name, "ADSL2+ 8 Mbit/s");
    EXPECT_EQ(profile.description, "Example thresholds; use your ISP's.");
    ASSERT_EQ(profile.checks.size(), 5u);
    EXPECT_EQ(profile.checks[0].kind, QualifyCheck::Kind::kEquals);
    EXPECT_EQ(profile.checks[0].equals, "Connected");
    EXPECT_EQ(profile.checks[1].kind, QualifyCheck::Kind::kOneOf);
    EXPECT_EQ(profile.checks[1].oneOf, (std::vector<std::string>{"ADSL2+", "ADSL2"}));
    EXPECT_EQ(profile.checks[2].key, "rate_dn");
    // This check gave min alone, so the max on the next line must read as not set.
    EXPECT_EQ(profile.checks[2].min, 8000);
    EXPECT_FALSE(profile.checks[2].max);
    // 8.5 has an exact binary form, so an exact comparison is sound here.
    EXPECT_EQ(profile.checks[3].warnBelow, 8.5);
    // Any mix of min, max, warn_below and warn_above makes one check of the kind kBounds; this one
    // has just the two upper limits.
    EXPECT_EQ(profile.checks[4].kind, QualifyCheck::Kind::kBounds);
    EXPECT_EQ(profile.checks[4].max, 55);
    EXPECT_EQ(profile.checks[4].warnAbove, 50);

    // Written back, it reads as the same profile.
    const QualifyProfileLoad back = ParseQualifyProfile(QualifyProfileJson(profile), "back.json");
    ASSERT_TRUE(back.profile) << back.error;
    // Comparing whole profiles covers the name, the description and all five checks at once, so a
    // field lost or altered in writing shows up here.
    EXPECT_EQ(*back.profile, profile);
    // The refusal check takes a profile already in memory; an empty text means that it has nothing
    // against it.
    EXPECT_EQ(QualifyProfileRefusal(profile, "back.json"), "");
}

TEST(QualifyProfile, RefusesWithFilePlaceAndFault) {
    // One check in place of CHECK, in a profile laid out over lines as a person writes it.
    const std::string head = "{\n  \"name\": \"n\",\n  \"checks\": [\n    {\"key\": \"hec_dn\", \"max\": 1},\n    ";
    const std::string tail = "\n  ]\n}\n";
    // Each row is a whole file and the whole message for it. Where a text has several faults, the
    // row fixes which is named: an unknown field comes before a missing or an empty checks list,
    // and a name of the wrong type before an empty list.
    struct Case {
        std::string text;
        // The message is matched to the letter, including the parser's own wording for syntax
        // errors. Faults in valid JSON are placed by a JSON pointer, in which "/" within a field
        // name becomes ~1 and "~" becomes ~0, so "a/b~" is shown as /a~1b~0. A control character
        // in an unknown key is shown as "?".
        std::string error;
    } cases[] = {
        // Not JSON: the line and column where the parser stopped (the end of the token at fault).
        {"", "p.json:1:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {head + "{\"key\": \"hec_up\", \"max\": 1,}" + tail,
         "p.json:5:32: syntax error while parsing object key - unexpected '}'; expected string literal"},
        {head + "{\"key\": \"hec_up\" \"max\": 1}" + tail,
         "p.json:5:26: syntax error while parsing object - unexpected string literal; expected '}'"},
        {head + "{\"key\": \"hec_up\", \"max\": 1e999}" + tail, "p.json:5:34: number overflow parsing '1e999'"},
        {"{\"name\": \"n\", \"checks\": []} x",
         "p.json:1:29: syntax error while parsing value - invalid literal; "
         "last read: '\"checks\": []} x'; expected end of input"},
        // JSON, not a profile: the JSON pointer of the fault.
        {"[]", "p.json: (top level): expected an object with the profile's name and checks"},
        {R"({"checks": [{"key": "hec_dn", "max": 1}]})", "p.json: /name: missing (the profile's name)"},
        {R"({"name": "n"})", "p.json: /checks: missing (the list of checks)"},
        {R"({"name": 5, "checks": []})", "p.json: /name: expected a text"},
        {R"({"name": "", "checks": []})", "p.json: /name: the name is empty"},
        {R"({"name": "n", "checks": {}})", "p.json: /checks: expected a list of checks"},
        {R"({"name": "n", "checks": []})", "p.json: /checks: no checks"},
        {R"({"name": "n", "author": "x", "checks": []})", "p.json: /author: unknown field"},
        {R"({"name": "n", "a/b~": 1})", "p.json: /a~1b~0: unknown field"},
        {head + "7" + tail, "p.json: /checks/1: expected an object"},
        {head + R"({"max": 1})" + tail, "p.json: /checks/1/key: missing (the value to check)"},
        {head + R"({"key": "rate", "max": 1})" + tail, "p.json: /checks/1/key: unknown key \"rate\""},
        {head + R"({"key": "hec\u0001", "max": 1})" + tail, "p.json: /checks/1/key: unknown key \"hec?\""},
        {head + R"({"key": 3, "max": 1})" + tail, "p.json: /checks/1/key: expected a text"},
        {head + R"({"key": "hec_up", "max": 1, "maximum": 2})" + tail, "p.json: /checks/1/maximum: unknown field"},
        {head + R"({"key": "hec_up", "max": "1"})" + tail, "p.json: /checks/1/max: expected a number"},
        {head + R"({"key": "hec_up", "min": null})" + tail, "p.json: /checks/1/min: expected a number"},
        {head + R"({"key": "status", "equals": 1})" + tail, "p.json: /checks/1/equals: expected a text"},
        {head + R"({"key": "mode", "one_of": "ADSL2"})" + tail, "p.json: /checks/1/one_of: expected a list of texts"},
        {head + R"({"key": "mode", "one_of": ["ADSL2", 2]})" + tail, "p.json: /checks/1/one_of/1: expected a text"},
        {head + R"({"key": "mode", "one_of": []})" + tail, "p.json: /checks/1/one_of: the list is empty"},
        {head + R"({"key": "hec_up"})" + tail,
         "p.json: /checks/1: no rule: give equals, one_of, or bounds (min, max, warn_below, warn_above)"},
        {head + R"({"key": "mode", "equals": "ADSL2", "one_of": ["ADSL2"]})" + tail,
         "p.json: /checks/1: more than one kind of rule (equals and one_of); give one"},
        {head + R"({"key": "mode", "max": 3, "warn_above": 2, "equals": "ADSL2"})" + tail,
         "p.json: /checks/1: more than one kind of rule (bounds and equals); give one"},
        {head + R"({"key": "hec_up", "min": 60, "max": 55})" + tail, "p.json: /checks/1/min: min 60 is above max 55"},
        {head + R"({"key": "hec_up", "min": 6, "warn_below": 5.5})" + tail,
         "p.json: /checks/1/warn_below: warn_below 5.5 is below min 6"},
        {head + R"({"key": "hec_up", "max": 55, "warn_below": 56})" + tail,
         "p.json: /checks/1/warn_below: warn_below 56 is above max 55"},
        {head + R"({"key": "hec_up", "max": 55, "warn_above": 60})" + tail,
         "p.json: /checks/1/warn_above: warn_above 60 is above max 55"},
        {head + R"({"key": "hec_up", "min": 6, "warn_above": 5})" + tail,
         "p.json: /checks/1/warn_above: warn_above 5 is below min 6"},
    };
    // The last rows fix the order that bounds must keep: min may not be above max, and both warn
    // bounds must lie between min and max as far as those are given. So warn_below 5.5 with min 6
    // is refused, and so is warn_above 60 with max 55.
    for (const Case& c : cases) {
        const QualifyProfileLoad load = ParseQualifyProfile(c.text, "p.json");
        // A refusal must leave no profile behind, so that a caller testing the profile alone
        // cannot carry on with a half-read one.
        EXPECT_FALSE(load.profile) << c.text;
        EXPECT_EQ(load.error, c.error) << c.text;
    }
    // Bounds equal to each other are a profile.
    EXPECT_TRUE(ParseQualifyProfile(head + R"({"key": "hec_up", "min": 6, "max": 6, "warn_below": 6})" + tail, "p.json")
                    .profile);
}

TEST(QualifyProfile, FilesThatCannotBeRead) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The part in brackets is the system's text for the error, so the message names both the file
    // and the cause.
    EXPECT_EQ(LoadQualifyProfile(folder.File("none.json")).error,
              folder.File("none.json") + ": cannot be read (No such file or directory)");
    // One byte over the limit. Blanks alone are not valid JSON either, so getting the size message
    // and not a syntax error shows that the size is judged before parsing.
    test::CTempFolder::Write(folder.File("big.json"), std::string(kMaxProfileBytes + 1, ' '));
    EXPECT_EQ(LoadQualifyProfile(folder.File("big.json")).error,
              folder.File("big.json") + ": too large for a profile (more than 1 MiB)");
    // A good file in the same folder has to load, which shows that the refusals above come from
    // the files and not from the place.
    test::CTempFolder::Write(folder.File("ok.json"), R"({"name": "n", "checks": [{"key": "hec_up", "max": 1}]})");
    EXPECT_TRUE(LoadQualifyProfile(folder.File("ok.json")).profile);
}

TEST(QualifyProfile, TheShippedExamplesLoadAndSayTheyAreExamples) {
    int count = 0;
    // Each entry directly in the source folder of the profiles is loaded, so a file of another
    // kind or a subfolder put there fails this test.
    for (const auto& entry : std::filesystem::directory_iterator(XDSLTM_PROFILES_SOURCE)) {
        const QualifyProfileLoad load = LoadQualifyProfile(entry.path().string());
        ASSERT_TRUE(load.profile) << load.error;
        // The search respects case: the name needs "(example)" in small letters, and the
        // description on the next line needs "Example" with a capital.
        EXPECT_NE(load.profile->name.find("(example)"), std::string::npos) << load.profile->name;
        EXPECT_NE(load.profile->description.find("Example"), std::string::npos) << load.profile->description;
        ++count;
    }
    // Without this count an empty folder would pass, since the loop would have nothing to check.
    EXPECT_GE(count, 2);
}

}  // namespace
}  // namespace xdsl
