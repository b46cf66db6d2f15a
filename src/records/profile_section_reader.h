// Reads a few keys of one section of a profile file in one pass, holding no more of the file than
// a line's first bytes: for readers that must cope with files of any size and any content.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_result.h"

namespace xdsl {

// Fed the bytes of a file in pieces of any size; reads them by the rules of profile_syntax.h, so
// it finds what CProfileFile finds. Keeps each asked value trimmed and cut to `valueCap` bytes,
// so that a damaged line of any length costs at most that much. Names longer than kMaxName bytes
// match nothing. Used by one thread.
class CProfileSectionScanner {
  public:
    static constexpr size_t kMaxName = 255;

    CProfileSectionScanner(std::string_view section, std::span<const std::string_view> keys, size_t valueCap);

    void Feed(std::string_view bytes);
    // Ends the last line (a file need not end with a line end).
    void Finish();

    // The first section of the name has ended: later bytes cannot change the result.
    bool Complete() const { return m_complete; }
    bool SectionFound() const { return m_found; }
    // The value of keys[index], or nothing when the section or the key is absent.
    const std::optional<std::string>& Value(size_t index) const { return m_values[index]; }

  private:
    enum class Phase { LineStart, Header, HeaderEnd, Name, ValueStart, Value, Skip };

    void Content(char c);
    void NameChar(char c);
    void ValueChar(char c);
    void KeyNamed();
    void EndLine();

    std::string m_section;            // normal form
    std::vector<std::string> m_keys;  // normal forms
    std::vector<std::optional<std::string>> m_values;
    size_t m_valueCap;

    Phase m_phase = Phase::LineStart;
    bool m_pendingCr = false;  // a CR that ends the line if LF follows
    std::string m_name;        // normal form so far
    std::string m_nameBlanks;  // blanks after it, kept if more of the name follows
    bool m_nameBlanksPastCap = false;
    bool m_nameTooLong = false;
    int m_target = -1;  // index of the key whose value this line holds
    std::string m_value;
    std::string m_valueBlanks;     // blanks after it, kept if more of the value follows
    bool m_blanksPastCap = false;  // more blanks came than fit under the cap
    bool m_inSection = false;
    bool m_found = false;
    bool m_complete = false;
};

// The asked keys of one section of the file at `path`, or the reason the file could not be read
// (then no key is found): EFBIG for a file larger than CProfileFile::kMaxFileSize, the largest
// the writer makes, which is refused without being read. Never throws.
struct ProfileSectionValues {
    FileResult result;
    bool sectionFound = false;
    std::vector<std::optional<std::string>> values;  // one per asked key
};
ProfileSectionValues ReadProfileSection(const std::string& path, std::string_view section,
                                        std::span<const std::string_view> keys, size_t valueCap);

}  // namespace xdsl
