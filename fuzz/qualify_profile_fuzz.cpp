// Feeds arbitrary bytes to the qualification profile loader: a refusal names the file and holds
// no control character; an accepted profile keeps every rule the loader promises (known keys, one
// kind of rule per check, min not above max, warn bounds inside them), reads back as itself from
// the file the editor would write, and is judged check by check, worst verdict last.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "qualify/qualify_judge.h"
#include "qualify/qualify_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace xdsl;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QualifyProfileLoad load = ParseQualifyProfile(bytes, "fuzz.json");
    if (!load.profile) {
        Check(load.error.rfind("fuzz.json", 0) == 0);
        Check(std::none_of(load.error.begin(), load.error.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }));
        return 0;
    }
    Check(load.error.empty());
    const QualifyProfile& profile = *load.profile;
    Check(!profile.name.empty() && !profile.checks.empty());
    for (const QualifyCheck& check : profile.checks) {
        Check(IsQualifyKey(check.key));
        const bool bounds = check.min || check.max || check.warnBelow || check.warnAbove;
        Check(bounds == (check.kind == QualifyCheck::Kind::kBounds));
        Check(check.oneOf.empty() == (check.kind != QualifyCheck::Kind::kOneOf));
        Check(check.kind == QualifyCheck::Kind::kEquals || check.equals.empty());
        Check(!(check.min && check.max) || *check.min <= *check.max);
        for (const std::optional<double>& warn : {check.warnBelow, check.warnAbove}) {
            Check(!warn || !check.min || *warn >= *check.min);
            Check(!warn || !check.max || *warn <= *check.max);
        }
    }
    const QualifyProfileLoad back = ParseQualifyProfile(QualifyProfileJson(profile), "back.json");
    Check(back.profile && *back.profile == profile);

    // The values: the input's bytes cut at each newline.
    LineValues values;
    size_t at = 0;
    for (size_t i = 0; i < values.size() && at <= bytes.size(); ++i) {
        size_t end = std::min(bytes.find('\n', at), bytes.size());
        values[i] = std::string(bytes.substr(at, end - at));
        at = end + 1;
    }
    const Judgement judgement = Judge(profile, values);
    Check(judgement.checks.size() == profile.checks.size());
    Verdict worst = Verdict::kPass;
    for (const CheckVerdict& verdict : judgement.checks) {
        worst = std::max(worst, verdict.verdict);
        Check((verdict.verdict == Verdict::kPass) == (verdict.reason == "ok"));
    }
    Check(judgement.verdict == worst);
    return 0;
}
