// The judge: holds a refresh's 24 values (or a record's) against a profile and gives each check
// and the whole profile a verdict. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "history/line_sample.h"
#include "qualify/qualify_profile.h"

namespace xdsl {

// Worst last, so that the profile's verdict is the largest of its checks'.
enum class Verdict { kPass, kWarn, kFail };

// "pass", "warn" or "fail".
const char* VerdictName(Verdict verdict);

struct CheckVerdict {
    Verdict verdict = Verdict::kPass;
    // The value as judged (8-bit tester text; a derived rate as its sum), "" when missing or empty.
    std::string value;
    // What decided it: "ok" for a pass; else the bound ("min 6", "warn_above 50", "= Connected",
    // "one_of ADSL2+,ADSL2"), "missing" or "not a number".
    std::string reason;
};

struct Judgement {
    Verdict verdict = Verdict::kPass;
    std::vector<CheckVerdict> checks;  // one per check, in the profile's order
};

// The text of the value a check names: one of the 24, or a derived rate (the interleaved and the
// fast rate added, those of the two that are numbers; "" when neither is).
std::string CheckedValue(const LineValues& values, const std::string& key);
// The verdict of one check: fail when the value is missing or empty, not a number where one is
// needed, outside min/max or not matching equals/one_of; else warn below warn_below or above
// warn_above; else pass. A value equal to a bound passes it.
CheckVerdict JudgeCheck(const QualifyCheck& check, const LineValues& values);
// Every check, and the worst of them.
Judgement Judge(const QualifyProfile& profile, const LineValues& values);
// The rule of a check as one line for a tooltip: "min 6, warn below 8", "= Connected".
std::string CheckRuleText(const QualifyCheck& check);

}  // namespace xdsl
