// A profile file (section headers in brackets, key=value lines) held in memory: read once, then
// read and written key by key, and saved all or nothing.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fileio/file_result.h"

namespace xdsl {

// Owned by whoever writes a file (the upload), used on one thread. Loading keeps the file's bytes
// as they are; writing changes only what it must: a key that exists gets its new value on its
// own line (keeping the spelling of the name and the line end the file has), a new key goes after
// the last non-blank line of its section, a new section at the end of the file without a blank
// line before it. New lines end in CR LF; a last line without a line end gets one before anything
// is added after it. Names are compared ignoring ASCII case and the blanks around them; of
// duplicate sections or keys the first wins. Nothing reaches the disk before Save.
class CProfileFile {
  public:
    // Larger files are refused with EFBIG: every save rewrites the whole file.
    static constexpr size_t kMaxFileSize = size_t{16} << 20;

    // Reads the file at `path`; a missing file is an empty profile (and a success). On any other
    // failure the profile is empty and the result names the file and the reason.
    FileResult Load(const std::string& path);
    // Takes `content` as the file's bytes, as if loaded from `path`.
    void Assign(const std::string& path, std::string content);

    // The value with the blanks around it removed, cut to bufferSize - 1 bytes; `defaultValue`,
    // cut the same way but not trimmed, when the section or the key does not exist.
    std::string Read(std::string_view section, std::string_view key, std::string_view defaultValue,
                     size_t bufferSize) const;
    // Sets the value exactly as given. False, changing nothing, for what cannot stand on one line:
    // a line break anywhere, an empty name, "]" in the section name, "=" in the key name or a key
    // name starting with "[".
    bool Write(std::string_view section, std::string_view key, std::string_view value);

    // The file's bytes with every write so far.
    std::string Content() const;
    // Writes Content() to the path atomically; on success it becomes the loaded content.
    FileResult Save();

    const std::string& Path() const { return m_path; }

  private:
    struct AddedKey {
        std::string key;
        std::string value;
    };
    // What is known of one section name, found on first use by one pass over the file.
    struct Section {
        bool inFile = false;    // a header of this name is in the loaded content
        bool appended = false;  // not in the file; written at its end
        size_t bodyBegin = 0;   // loaded content: the lines after the header, up to the next header
        size_t bodyEnd = 0;
        size_t insertAt = 0;  // after the last non-blank line of the section
        std::string name;     // spelling of an appended section
        std::vector<AddedKey> added;
    };
    struct Replacement {
        size_t valueEnd;  // end of the line's content, before its line end
        std::string value;
    };
    struct KeyPlace {
        enum Where { None, InFile, Added };
        Where where = None;
        size_t valueStart = 0;
        size_t valueEnd = 0;
        size_t addedIndex = 0;
    };

    Section& Lookup(std::string_view name) const;
    KeyPlace FindKey(const Section& section, std::string_view key) const;
    void Reset();

    std::string m_path;
    std::string m_base;  // the loaded (or last saved) bytes
    // Sections looked up so far by their normal name; filled lazily, hence mutable.
    mutable std::unordered_map<std::string, Section> m_sections;
    std::vector<std::string> m_appendOrder;    // normal names of appended sections, in order
    std::map<size_t, Replacement> m_replaced;  // by the offset of the value in m_base
};

}  // namespace xdsl
