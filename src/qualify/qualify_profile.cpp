/*
 * Reads profiles from JSON, writes them back, and converts them to and from rows of editable text.
 * A load goes from bytes to a DOM and then through CProfileReader, which checks every field and
 * stops at the first fault. Syntax faults are placed by line and column, faults of content by JSON
 * pointer. The two writers do not validate what they are given: the rules are applied in
 * ParseQualifyProfile, and QualifyProfileRefusal sends a profile through its own JSON to reach
 * them.
 */
#include "qualify/qualify_profile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "history/line_sample.h"
#include "link/stats_keys.h"

namespace xdsl {
namespace {

using Json = nlohmann::ordered_json;

// The DOM parser that keeps where the text went wrong instead of throwing.
class CPlacedParser : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    // The false turns off exceptions in the base parser, which leaves parse_error as the way a
    // fault is reported.
    explicit CPlacedParser(Json& root) : json_sax_dom_parser(root, false) {}

    // This hides the base's function instead of overriding a virtual one, which works because
    // sax_parse is a template on the handler's type. Returning false ends the parse. The message
    // is copied because the exception object need not outlive the call.
    template <class Exception>
    bool parse_error(size_t byte, const std::string& /*token*/, const Exception& error) {
        m_failed = true;
        m_byte = byte;
        m_fault = error.what();
        return false;
    }

    bool Failed() const { return m_failed; }
    size_t Byte() const { return m_byte; }
    const std::string& Fault() const { return m_fault; }

  private:
    bool m_failed = false;
    size_t m_byte = 0;
    std::string m_fault;
};

// Text from the file as it can be shown: control characters become "?".
std::string Shown(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative
        // there, fall below 0x20 and turn into "?".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

// The parser's own words for a fault, without its "[json.exception...]" tag and place.
std::string ParserFault(const std::string& what) {
    std::string fault = what;
    if (size_t tag = fault.find("] "); fault.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) {
        fault.erase(0, tag + 2);
    }
    if (fault.rfind("parse error", 0) == 0) {
        if (size_t colon = fault.find(": "); colon != std::string::npos) {
            fault.erase(0, colon + 2);
        }
    }
    return Shown(fault);
}

// The 1-based line and column of the byte at `byte` (1-based, as the parser counts: the last one
// it read, the end of the token at fault).
std::pair<size_t, size_t> LineAndColumn(std::string_view text, size_t byte) {
    const size_t at = std::min(byte == 0 ? 0 : byte - 1, text.size());
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, at - lineStart + 1};
}

// One JSON pointer step: "~" and "/" escaped.
std::string Step(std::string_view name) {
    std::string step = "/";
    for (char c : name) {
        // "a/b" becomes "/a~1b", which keeps a name with a slash from reading as two steps.
        step += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    }
    return step;
}

// Walks the DOM and copies it into a profile. Each reading method returns false once Refuse has
// set m_error, and its callers hand that false straight up without another Refuse, so the message
// is about the first fault met.
class CProfileReader {
  public:
    explicit CProfileReader(const std::string& fileName) : m_fileName(fileName) {}

    QualifyProfileLoad Read(const Json& root) {
        QualifyProfileLoad load;
        QualifyProfile profile;
        if (!ReadProfile(root, profile)) {
            load.error = m_error;
            return load;
        }
        // The profile is handed over only after the whole file was accepted, so a refused file
        // does not yield a half-filled one.
        load.profile = std::move(profile);
        return load;
    }

  private:
    bool Refuse(const std::string& path, const std::string& fault) {
        // The path is built from field names in the file, so it goes through Shown too. An empty
        // path stands for the root, which has no pointer step to name.
        m_error = m_fileName + ": " + (path.empty() ? std::string("(top level)") : Shown(path)) + ": " + fault;
        return false;
    }

    bool ReadText(const Json& value, const std::string& path, std::string& text) {
        if (!value.is_string()) {
            return Refuse(path, "expected a text");
        }
        text = value.get<std::string>();
        return true;
    }

    bool ReadNumber(const Json& value, const std::string& path, std::optional<double>& number) {
        if (!value.is_number()) {
            return Refuse(path, "expected a number");
        }
        number = value.get<double>();
        return true;
    }

    bool ReadProfile(const Json& root, QualifyProfile& profile) {
        if (!root.is_object()) {
            return Refuse("", "expected an object with the profile's name and checks");
        }
        // The ordered JSON type keeps the fields in the file's order, so of several faults the one
        // nearest the top is reported. Missing fields can be told only after this walk, and so
        // come last.
        for (const auto& [field, value] : root.items()) {
            const std::string path = Step(field);
            if (field == "name") {
                if (!ReadText(value, path, profile.name)) {
                    return false;
                }
                if (profile.name.empty()) {
                    return Refuse(path, "the name is empty");
                }
            } else if (field == "description") {
                if (!ReadText(value, path, profile.description)) {
                    return false;
                }
            } else if (field == "checks") {
                if (!value.is_array()) {
                    return Refuse(path, "expected a list of checks");
                }
                for (size_t i = 0; i < value.size(); ++i) {
                    QualifyCheck check;
                    if (!ReadCheck(value[i], path + "/" + std::to_string(i), check)) {
                        return false;
                    }
                    profile.checks.push_back(std::move(check));
                }
                if (profile.checks.empty()) {
                    return Refuse(path, "no checks");
                }
            } else {
                // Unknown fields are refused, not skipped: a misspelt optional field would
                // otherwise vanish without a word.
                return Refuse(path, "unknown field");
            }
        }
        if (!root.contains("name")) {
            return Refuse("/name", "missing (the profile's name)");
        }
        if (!root.contains("checks")) {
            return Refuse("/checks", "missing (the list of checks)");
        }
        return true;
    }

    bool ReadCheck(const Json& object, const std::string& path, QualifyCheck& check) {
        if (!object.is_object()) {
            return Refuse(path, "expected an object");
        }
        std::vector<std::string> kinds;  // the kinds of rule given, in the file's order
        // Each kind is entered once, and the four bounds share the entry "min/max". So min with
        // warn_above is one kind of rule, while equals with min makes two and is refused below.
        auto addKind = [&](const char* kind) {
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
                kinds.emplace_back(kind);
            }
        };
        for (const auto& [field, value] : object.items()) {
            const std::string at = path + Step(field);
            bool ok = true;
            if (field == "key") {
                ok = ReadText(value, at, check.key);
                // The key is looked up only if it was a text. Otherwise ReadText has already set
                // the error, and a second Refuse would replace it with a misleading one about an
                // unknown key.
                if (ok && !IsQualifyKey(check.key)) {
                    return Refuse(at, "unknown key \"" + Shown(check.key) + "\"");
                }
            } else if (field == "equals") {
                ok = ReadText(value, at, check.equals);
                addKind("equals");
            } else if (field == "one_of") {
                ok = ReadTexts(value, at, check.oneOf);
                addKind("one_of");
            } else if (field == "min") {
                ok = ReadNumber(value, at, check.min);
                addKind("min/max");
            } else if (field == "max") {
                ok = ReadNumber(value, at, check.max);
                addKind("min/max");
            } else if (field == "warn_below") {
                ok = ReadNumber(value, at, check.warnBelow);
                addKind("min/max");
            } else if (field == "warn_above") {
                ok = ReadNumber(value, at, check.warnAbove);
                addKind("min/max");
            } else {
                return Refuse(at, "unknown field");
            }
            if (!ok) {
                return false;
            }
        }
        if (!object.contains("key")) {
            return Refuse(path + "/key", "missing (the value to check)");
        }
        if (kinds.empty()) {
            return Refuse(path, "no rule: give equals, one_of, or bounds (min, max, warn_below, warn_above)");
        }
        if (kinds.size() > 1) {
            // "min/max" is only the label used in the list, so the message says "bounds" instead.
            // When all three kinds are given, the first two in the file's order are named.
            std::string bounds = kinds[0] == "min/max" ? "bounds" : kinds[0];
            std::string other = kinds[1] == "min/max" ? "bounds" : kinds[1];
            return Refuse(path, "more than one kind of rule (" + bounds + " and " + other + "); give one");
        }
        check.kind = kinds[0] == "equals"   ? QualifyCheck::Kind::kEquals
                     : kinds[0] == "one_of" ? QualifyCheck::Kind::kOneOf
                                            : QualifyCheck::Kind::kBounds;
        // An equals or one_of check has no bounds set by now, so it passes this call untouched.
        return CheckBounds(check, path);
    }

    bool ReadTexts(const Json& value, const std::string& path, std::vector<std::string>& texts) {
        if (!value.is_array()) {
            return Refuse(path, "expected a list of texts");
        }
        for (size_t i = 0; i < value.size(); ++i) {
            std::string text;
            if (!ReadText(value[i], path + "/" + std::to_string(i), text)) {
                return false;
            }
            texts.push_back(std::move(text));
        }
        // No value could match an empty list, so such a check would fail on every line.
        if (texts.empty()) {
            return Refuse(path, "the list is empty");
        }
        return true;
    }

    bool CheckBounds(const QualifyCheck& check, const std::string& path) {
        // Equal ends are allowed: min 6 with max 6 accepts exactly 6.
        if (check.min && check.max && *check.min > *check.max) {
            return Refuse(path + "/min", "min " + NumberText(*check.min) + " is above max " + NumberText(*check.max));
        }
        struct Warn {
            const char* name;
            const std::optional<double>& bound;
        } warns[] = {{"warn_below", check.warnBelow}, {"warn_above", check.warnAbove}};
        // A warning bound has to lie within the failing ones. With min 6, warn_below 5 could never
        // show, since JudgeCheck fails anything under 6 first. With max 8, warn_below 10 would
        // turn every value that does not fail into a warning. A warning bound equal to min or max
        // is accepted.
        for (const Warn& warn : warns) {
            if (!warn.bound) {
                continue;
            }
            const std::string text = std::string(warn.name) + " " + NumberText(*warn.bound);
            if (check.min && *warn.bound < *check.min) {
                return Refuse(path + "/" + warn.name, text + " is below min " + NumberText(*check.min));
            }
            if (check.max && *warn.bound > *check.max) {
                return Refuse(path + "/" + warn.name, text + " is above max " + NumberText(*check.max));
            }
        }
        return true;
    }

    std::string m_fileName;
    std::string m_error;
};

// A bound as the file writes it: a whole number as an integer.
Json BoundJson(double value) {
    // 6.0 is written as 6, while 6.5 stays as it is. The limit keeps the cast well inside int64_t
    // and below 2^53, up to which a double holds every whole number exactly.
    if (value == std::floor(value) && std::fabs(value) < 9.0e15) {
        return static_cast<int64_t>(value);
    }
    return value;
}

}  // namespace

// Accepts the keys that CheckedValue can resolve: the two derived rates, which it adds up itself,
// and the names in the key table.
bool IsQualifyKey(std::string_view key) {
    return key == kRateDnKey || key == kRateUpKey ||
           std::find(kStatsKeys.begin(), kStatsKeys.end(), key) != kStatsKeys.end();
}

QualifyProfileLoad ParseQualifyProfile(std::string_view text, const std::string& fileName) {
    Json root;
    CPlacedParser parser(root);
    // The result is not needed because the parser object remembers a fault. The parse is strict by
    // default, so text after the closing brace counts as a syntax fault too.
    Json::sax_parse(text.begin(), text.end(), &parser);
    if (parser.Failed()) {
        auto [line, column] = LineAndColumn(text, parser.Byte());
        QualifyProfileLoad load;
        load.error =
            fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + ParserFault(parser.Fault());
        return load;
    }
    return CProfileReader(fileName).Read(root);
}

QualifyProfileLoad LoadQualifyProfile(const std::string& path) {
    QualifyProfileLoad load;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        load.error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return load;
    }
    std::string text;
    char buffer[65536];
    // The last block is usually short, which makes read fail although bytes have arrived; the
    // gcount test keeps them. The next round gets 0 bytes and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        // Tested after each block, so an oversized file is given up at most one buffer past the
        // limit. A file of exactly the limit is still accepted.
        if (text.size() > kMaxProfileBytes) {
            load.error = path + ": too large for a profile (more than 1 MiB)";
            return load;
        }
    }
    // The loop ends alike at the end of the file and at a read error. Without this test, a text
    // cut short by an error would be parsed and blamed for a syntax fault.
    if (in.bad()) {
        load.error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return load;
    }
    return ParseQualifyProfile(text, path);
}

// Writing the profile out and parsing it again holds one built in memory to the same rules, with
// the same messages, as one from a file. An empty result means that it is accepted.
std::string QualifyProfileRefusal(const QualifyProfile& profile, const std::string& fileName) {
    return ParseQualifyProfile(QualifyProfileJson(profile), fileName).error;
}

std::string QualifyProfileJson(const QualifyProfile& profile) {
    Json root = Json::object();
    root["name"] = profile.name;
    if (!profile.description.empty()) {
        root["description"] = profile.description;
    }
    Json checks = Json::array();
    for (const QualifyCheck& check : profile.checks) {
        Json entry = Json::object();
        entry["key"] = check.key;
        // Only the fields of the check's own kind are written, so a value left over from another
        // kind neither reaches the file nor gets the check refused for mixing rules.
        switch (check.kind) {
            case QualifyCheck::Kind::kEquals:
                entry["equals"] = check.equals;
                break;
            case QualifyCheck::Kind::kOneOf:
                entry["one_of"] = check.oneOf;
                break;
            case QualifyCheck::Kind::kBounds:
                for (auto [name, bound] :
                     {std::pair{"min", &check.min}, std::pair{"max", &check.max},
                      std::pair{"warn_below", &check.warnBelow}, std::pair{"warn_above", &check.warnAbove}}) {
                    // This asks whether the bound is set, not whether it is nonzero, so a min of 0
                    // is written.
                    if (*bound) {
                        entry[name] = BoundJson(**bound);
                    }
                }
                break;
        }
        checks.push_back(std::move(entry));
    }
    root["checks"] = std::move(checks);
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character,
    // where the default handler would throw.
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

// The order must match the bounds array of QualifyCheckFields as QualifyFieldsOf fills it, because
// the two are paired by index alone.
constexpr const char* kBoundNames[] = {"min", "max", "warn_below", "warn_above"};

}  // namespace

// Writes what the rows hold without judging it, so that the parser can do the refusing: a row with
// both equals and a min gives both fields, and ParseQualifyProfile then reports two kinds of rule.
// Empty cells are left out, apart from the name and the keys, which are written even when empty.
std::string QualifyFieldsJson(const std::string& name, const std::string& description,
                              const std::vector<QualifyCheckFields>& checks) {
    Json root = Json::object();
    root["name"] = name;
    if (!description.empty()) {
        root["description"] = description;
    }
    Json list = Json::array();
    for (const QualifyCheckFields& fields : checks) {
        Json entry = Json::object();
        entry["key"] = fields.key;
        if (!fields.equals.empty()) {
            entry["equals"] = fields.equals;
        }
        if (!fields.oneOf.empty()) {
            Json texts = Json::array();
            // "a,b" gives "a" from 0 to 1, then "b" from 2 to the end at 3, and the next start, 4,
            // ends the loop. The <= lets "a," yield a second, empty text. Blanks around a comma
            // stay part of the texts.
            for (size_t at = 0; at <= fields.oneOf.size();) {
                const size_t comma = std::min(fields.oneOf.find(',', at), fields.oneOf.size());
                texts.push_back(fields.oneOf.substr(at, comma - at));
                at = comma + 1;
            }
            entry["one_of"] = std::move(texts);
        }
        for (size_t i = 0; i < fields.bounds.size(); ++i) {
            if (fields.bounds[i].empty()) {
                continue;
            }
            const std::optional<double> number = LineNumber(fields.bounds[i]);
            // A cell that is not a number is kept as a text, so ReadNumber refuses it and names
            // its place. Dropping it would lose the bound unnoticed.
            entry[kBoundNames[i]] = number ? BoundJson(*number) : Json(fields.bounds[i]);
        }
        list.push_back(std::move(entry));
    }
    root["checks"] = std::move(list);
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Makes the rows that QualifyFieldsJson takes. It copies every field whatever the check's kind,
// and an unset one becomes an empty cell, which that function leaves out again.
std::vector<QualifyCheckFields> QualifyFieldsOf(const QualifyProfile& profile) {
    std::vector<QualifyCheckFields> rows;
    for (const QualifyCheck& check : profile.checks) {
        QualifyCheckFields fields;
        fields.key = check.key;
        fields.equals = check.equals;
        for (size_t i = 0; i < check.oneOf.size(); ++i) {
            fields.oneOf.append(i == 0 ? "" : ",").append(check.oneOf[i]);
        }
        const std::optional<double>* bounds[] = {&check.min, &check.max, &check.warnBelow, &check.warnAbove};
        for (size_t i = 0; i < fields.bounds.size(); ++i) {
            fields.bounds[i] = *bounds[i] ? NumberText(**bounds[i]) : std::string();
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

}  // namespace xdsl
