// A qualification profile: a name, a description and a list of checks, each of which holds one
// line value (or a derived rate) against a text, a list of texts or numeric bounds. Read from a
// JSON file; anything the file gets wrong is refused with the file, the place and the fault.
// Plain values; any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xdsl {

// The derived keys: the interleaved and the fast rate added, the line's rate whichever path it uses.
inline constexpr std::string_view kRateDnKey = "rate_dn";
inline constexpr std::string_view kRateUpKey = "rate_up";

// Whether a check may name `key`: one of the 24 value keys, rate_dn or rate_up.
bool IsQualifyKey(std::string_view key);

struct QualifyCheck {
    enum class Kind { kEquals, kOneOf, kBounds };

    std::string key;
    Kind kind = Kind::kBounds;
    std::string equals;              // kEquals (UTF-8, as the file has it)
    std::vector<std::string> oneOf;  // kOneOf
    std::optional<double> min;       // kBounds: at least one of the four
    std::optional<double> max;
    std::optional<double> warnBelow;
    std::optional<double> warnAbove;

    bool operator==(const QualifyCheck&) const = default;
};

struct QualifyProfile {
    std::string name;
    std::string description;
    std::vector<QualifyCheck> checks;

    bool operator==(const QualifyProfile&) const = default;
};

// A profile read, or the refusal: "FILE:LINE:COLUMN: FAULT" for text that is not JSON, "FILE:
// /checks/3/min: FAULT" (a JSON pointer) for a profile that is JSON but not a valid profile.
struct QualifyProfileLoad {
    std::optional<QualifyProfile> profile;
    std::string error;
};

// Profiles larger than this are refused before they are read.
inline constexpr size_t kMaxProfileBytes = 1 << 20;

// Reads a profile from `text`; `fileName` only names it in the refusal.
QualifyProfileLoad ParseQualifyProfile(std::string_view text, const std::string& fileName);
// Reads the profile file at `path` (refused when it cannot be read or is too large).
QualifyProfileLoad LoadQualifyProfile(const std::string& path);
// The refusal of `profile` as the loader would give it for a file named `fileName`, or "" when
// the loader accepts it: checks a profile built elsewhere (the editor) by the same rules.
std::string QualifyProfileRefusal(const QualifyProfile& profile, const std::string& fileName);
// The profile as a JSON file that ParseQualifyProfile reads back as it (indented, ends in a newline).
std::string QualifyProfileJson(const QualifyProfile& profile);

// One check as an editor's table row holds it: texts, "" where a field is not given.
struct QualifyCheckFields {
    std::string key;
    std::string equals;
    std::string oneOf;                  // the texts separated by commas
    std::array<std::string, 4> bounds;  // min, max, warn_below, warn_above
};
// The profile file that the fields make, for the loader to accept or refuse as it would the same
// file typed by hand: a bound that is a plain decimal is a number, any other text stays a text.
std::string QualifyFieldsJson(const std::string& name, const std::string& description,
                              const std::vector<QualifyCheckFields>& checks);
// A profile's checks as fields, the inverse of QualifyFieldsJson for what the loader accepts.
std::vector<QualifyCheckFields> QualifyFieldsOf(const QualifyProfile& profile);

}  // namespace xdsl
