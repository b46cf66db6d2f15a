/*
 * Measures line values against a profile's checks and words the outcome. Judge runs JudgeCheck
 * over the checks in order and keeps the worst verdict. JudgeCheck gets its text from
 * CheckedValue, then applies the single kind of rule that the check carries, trying the failing
 * bounds ahead of the warning ones. CheckRuleText words the same rule without any value.
 */
#include "qualify/qualify_judge.h"

#include <algorithm>

#include "link/latin1_text.h"
#include "link/stats_keys.h"

namespace xdsl {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// An empty text passes this test as well as one made up of blanks, so JudgeCheck reports both as
// "missing".
bool IsEmpty(const std::string& text) {
    return std::all_of(text.begin(), text.end(), IsBlank);
}

std::string Bound(const char* name, double bound) {
    return std::string(name) + " " + NumberText(bound);
}

std::string Joined(const std::vector<std::string>& texts, const char* separator) {
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        joined.append(i == 0 ? "" : separator).append(texts[i]);
    }
    return joined;
}

}  // namespace

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::kPass:
            return "pass";
        case Verdict::kWarn:
            return "warn";
        case Verdict::kFail:
            return "fail";
    }
    return "fail";
}

std::string CheckedValue(const LineValues& values, const std::string& key) {
    if (key == kRateDnKey || key == kRateUpKey) {
        const bool down = key == kRateDnKey;
        std::optional<double> interleaved = LineNumber(values[KeyIndex(down ? "jiaozhi_dn" : "jiaozhi_up")]);
        std::optional<double> fast = LineNumber(values[KeyIndex(down ? "kuaisu_dn" : "kuaisu_up")]);
        // One absent rate counts as 0, so 8000 and nothing give "8000". With both absent the
        // result stays empty, which JudgeCheck reports as "missing" and not as a rate of 0 below
        // some minimum.
        if (!interleaved && !fast) {
            return {};
        }
        return NumberText(interleaved.value_or(0) + fast.value_or(0));
    }
    const int index = KeyIndex(key);
    return index < 0 ? std::string() : values[static_cast<size_t>(index)];
}

CheckVerdict JudgeCheck(const QualifyCheck& check, const LineValues& values) {
    CheckVerdict result;
    result.value = CheckedValue(values, check.key);
    // Fills in the shared result and returns a copy of it, so that a rule can fail in one return
    // statement with the value already recorded.
    auto fail = [&](std::string reason) {
        result.verdict = Verdict::kFail;
        result.reason = std::move(reason);
        return result;
    };
    if (IsEmpty(result.value)) {
        result.value.clear();
        return fail("missing");
    }
    // The profile's texts are UTF-8; the tester's are 8-bit.
    const std::string text = Latin1ToUtf8(result.value);
    switch (check.kind) {
        case QualifyCheck::Kind::kEquals:
            if (text != check.equals) {
                return fail("= " + check.equals);
            }
            break;
        case QualifyCheck::Kind::kOneOf:
            if (std::find(check.oneOf.begin(), check.oneOf.end(), text) == check.oneOf.end()) {
                return fail("one_of " + Joined(check.oneOf, ","));
            }
            break;
        case QualifyCheck::Kind::kBounds: {
            const std::optional<double> number = LineNumber(result.value);
            if (!number) {
                return fail("not a number");
            }
            // With min 6 and warn_below 8, 5.9 fails, 6 and 7.9 warn, and 8 passes. The failing
            // bounds must come first: 5.9 is also below 8 and would otherwise end as a warning.
            if (check.min && *number < *check.min) {
                return fail(Bound("min", *check.min));
            }
            if (check.max && *number > *check.max) {
                return fail(Bound("max", *check.max));
            }
            if (check.warnBelow && *number < *check.warnBelow) {
                result.verdict = Verdict::kWarn;
                result.reason = Bound("warn_below", *check.warnBelow);
                return result;
            }
            if (check.warnAbove && *number > *check.warnAbove) {
                result.verdict = Verdict::kWarn;
                result.reason = Bound("warn_above", *check.warnAbove);
                return result;
            }
            break;
        }
    }
    result.reason = "ok";
    return result;
}

Judgement Judge(const QualifyProfile& profile, const LineValues& values) {
    Judgement judgement;
    for (const QualifyCheck& check : profile.checks) {
        judgement.checks.push_back(JudgeCheck(check, values));
        // The verdict starts at pass and can only rise, so a warning after a failure does not
        // soften it, and a profile without checks passes.
        judgement.verdict = std::max(judgement.verdict, judgement.checks.back().verdict);
    }
    return judgement;
}

std::string CheckRuleText(const QualifyCheck& check) {
    switch (check.kind) {
        case QualifyCheck::Kind::kEquals:
            return "= " + check.equals;
        case QualifyCheck::Kind::kOneOf:
            return "one of " + Joined(check.oneOf, ", ");
        case QualifyCheck::Kind::kBounds:
            break;
    }
    // Only bounds get this far. The warning names are written with a space for reading, whereas
    // JudgeCheck's reasons keep the underscore of the profile's field names.
    std::vector<std::string> parts;
    if (check.min) {
        parts.push_back(Bound("min", *check.min));
    }
    if (check.max) {
        parts.push_back(Bound("max", *check.max));
    }
    if (check.warnBelow) {
        parts.push_back(Bound("warn below", *check.warnBelow));
    }
    if (check.warnAbove) {
        parts.push_back(Bound("warn above", *check.warnAbove));
    }
    return Joined(parts, ", ");
}

}  // namespace xdsl
