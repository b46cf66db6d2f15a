/*
 * Keeps a profile file as its raw bytes plus a list of edits, so that whatever is not written
 * stays byte for byte the same. Lookup finds a section in m_base and caches its offsets, FindKey
 * locates a key within it, and Write records either a replaced value or an added key. Content
 * merges these edits into a copy of the bytes. Since the offsets refer to m_base, each change of
 * m_base must be followed by Reset, as Assign and Save do.
 */
#include "records/profile_file.h"

#include <algorithm>
#include <cerrno>

#include "fileio/atomic_file.h"
#include "records/profile_syntax.h"

namespace xdsl {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// One line of `text` from `start`: its content ends before "\n" or "\r\n"; the next line starts
// after the line end.
struct LineSpan {
    size_t contentEnd;
    size_t next;
};

// For "a=1\r\nb" from 0 the content ends at 3 and the next line starts at 5. A last line without a
// line end yields the text's size twice, which ends the callers' loops. The comparison with start
// keeps a newline at offset 0 from looking at the character before the text.
LineSpan LineAt(std::string_view text, size_t start) {
    size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
        return {text.size(), text.size()};
    }
    size_t contentEnd = newline > start && text[newline - 1] == '\r' ? newline - 1 : newline;
    return {contentEnd, newline + 1};
}

bool IsBlankLine(std::string_view line) {
    return TrimProfileBlanks(line).empty();
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Empty output gets no line end, so a section written to a new file starts on its first line.
void EndLastLine(std::string& out) {
    if (!out.empty() && out.back() != '\n') {
        out += kLineEnd;
    }
}

void AppendKeyLine(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    out += value;
    out += kLineEnd;
}

}  // namespace

FileResult CProfileFile::Load(const std::string& path) {
    std::string content;
    FileResult result = ReadWholeFile(path, kMaxFileSize, content);
    if (result.error == ENOENT) {
        result.error = 0;  // the first save creates it
    }
    // Also runs after a failure, when the content is empty, so bytes and edits of an earlier file
    // never remain under the new path.
    Assign(path, std::move(content));
    return result;
}

void CProfileFile::Assign(const std::string& path, std::string content) {
    m_path = path;
    m_base = std::move(content);
    Reset();
}

void CProfileFile::Reset() {
    m_sections.clear();
    m_appendOrder.clear();
    m_replaced.clear();
}

// A name that is not in the file is cached too, with inFile false, and Write later fills that same
// entry. The returned reference stays valid while other sections are looked up, because
// unordered_map does not move its elements; Reset ends its life.
CProfileFile::Section& CProfileFile::Lookup(std::string_view name) const {
    std::string normal = NormalProfileName(name);
    auto found = m_sections.find(normal);
    if (found != m_sections.end()) {
        return found->second;
    }
    Section section;
    const std::string_view base = m_base;
    for (size_t start = 0; start < base.size();) {
        LineSpan line = LineAt(base, start);
        ProfileLine parsed = ParseProfileLine(base.substr(start, line.contentEnd - start));
        if (!section.inFile) {
            if (parsed.kind == ProfileLine::Header && SameProfileName(parsed.name, normal)) {
                section.inFile = true;
                // In "[a]\r\nx=1\r\n\r\n[b]\r\n" the body of "a" begins at 5. The line x=1 moves
                // insertAt to 10, the blank line leaves it there, and the header of "b" sets
                // bodyEnd to 12, so a new key lands before the blank line.
                section.bodyBegin = section.insertAt = line.next;
            }
        } else {
            if (parsed.kind == ProfileLine::Header) {
                section.bodyEnd = start;
                break;
            }
            if (!IsBlankLine(base.substr(start, line.contentEnd - start))) {
                section.insertAt = line.next;
            }
        }
        start = line.next;
        section.bodyEnd = start;
    }
    return m_sections.emplace(std::move(normal), std::move(section)).first->second;
}

// The file's own lines are searched before the added keys, and the first match wins. Write adds a
// key only when both searches fail, so a key never has two places.
CProfileFile::KeyPlace CProfileFile::FindKey(const Section& section, std::string_view key) const {
    KeyPlace place;
    if (section.inFile) {
        const std::string_view base = m_base;
        for (size_t start = section.bodyBegin; start < section.bodyEnd;) {
            LineSpan line = LineAt(base, start);
            ProfileLine parsed = ParseProfileLine(base.substr(start, line.contentEnd - start));
            if (parsed.kind == ProfileLine::Key && SameProfileName(parsed.name, key)) {
                place.where = KeyPlace::InFile;
                // The parser counts from the start of the line; adding start gives the offset in
                // m_base that also serves as the key of m_replaced.
                place.valueStart = start + parsed.valueStart;
                place.valueEnd = line.contentEnd;
                return place;
            }
            start = line.next;
        }
    }
    for (size_t i = 0; i < section.added.size(); ++i) {
        if (SameProfileName(section.added[i].key, key)) {
            place.where = KeyPlace::Added;
            place.addedIndex = i;
            return place;
        }
    }
    return place;
}

std::string CProfileFile::Read(std::string_view section, std::string_view key, std::string_view defaultValue,
                               size_t bufferSize) const {
    const Section& found = Lookup(section);
    KeyPlace place = FindKey(found, key);
    switch (place.where) {
        case KeyPlace::InFile: {
            // The loaded bytes still hold the old value after a Write, so a replacement for this
            // offset must take precedence.
            auto replaced = m_replaced.find(place.valueStart);
            std::string_view value =
                replaced != m_replaced.end()
                    ? std::string_view(replaced->second.value)
                    : std::string_view(m_base).substr(place.valueStart, place.valueEnd - place.valueStart);
            return CutToBuffer(TrimProfileBlanks(value), bufferSize);
        }
        case KeyPlace::Added:
            return CutToBuffer(TrimProfileBlanks(found.added[place.addedIndex].value), bufferSize);
        case KeyPlace::None:
            break;
    }
    return CutToBuffer(defaultValue, bufferSize);
}

bool CProfileFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    // These characters would change how the line reads back: "]" ends a header early, "=" ends a
    // key name early, and a leading "[" makes a key line look like a header.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        TrimProfileBlanks(section).empty() || TrimProfileBlanks(key).empty() || TrimProfileBlanks(key).front() == '[') {
        return false;
    }
    Section& found = Lookup(section);
    // The appended flag lets only the first write to a new section enter it in m_appendOrder,
    // which keeps the order of writing that the hash map does not.
    if (!found.inFile && !found.appended) {
        found.appended = true;
        found.name = std::string(section);
        m_appendOrder.push_back(NormalProfileName(section));
    }
    KeyPlace place = FindKey(found, key);
    switch (place.where) {
        case KeyPlace::InFile:
            // Keyed by offset, so a second write to the same key overwrites the first and valueEnd
            // still marks the end of the loaded value.
            m_replaced[place.valueStart] = Replacement{place.valueEnd, std::string(value)};
            break;
        case KeyPlace::Added:
            found.added[place.addedIndex].value = std::string(value);
            break;
        case KeyPlace::None:
            found.added.push_back(AddedKey{std::string(key), std::string(value)});
            break;
    }
    return true;
}

std::string CProfileFile::Content() const {
    // The edits inside the loaded bytes, in file order; at one offset a replaced value (which
    // ends its line) comes before the lines inserted after that line.
    struct Edit {
        size_t offset;
        // In "[a]\nx=" the empty value and the insertion point both lie at offset 6. With x set to
        // 5 and y added, the value must come first to give x=5, a line end and then y.
        int order;
        const Replacement* replacement;
        const Section* section;
    };
    std::vector<Edit> edits;
    size_t extra = 0;
    for (const auto& [offset, replacement] : m_replaced) {
        edits.push_back(Edit{offset, 0, &replacement, nullptr});
        extra += replacement.value.size();
    }
    for (const auto& [name, section] : m_sections) {
        if (!section.added.empty()) {
            if (section.inFile) {
                edits.push_back(Edit{section.insertAt, 1, nullptr, &section});
            }
            for (const AddedKey& added : section.added) {
                // The 3 is "=" and CR LF; the 4 for a section below is its brackets and CR LF.
                extra += added.key.size() + added.value.size() + 3;
            }
        }
        extra += section.name.size() + 4;
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
    });

    std::string out;
    out.reserve(m_base.size() + extra + 2);
    size_t copied = 0;
    for (const Edit& edit : edits) {
        out.append(m_base, copied, edit.offset - copied);
        copied = edit.offset;
        if (edit.replacement) {
            out += edit.replacement->value;
            // Skips the old value only; the line end after it is copied with the next stretch of
            // loaded bytes.
            copied = edit.replacement->valueEnd;
        } else {
            EndLastLine(out);
            for (const AddedKey& added : edit.section->added) {
                AppendKeyLine(out, added.key, added.value);
            }
        }
    }
    out.append(m_base, copied, std::string::npos);
    for (const std::string& normal : m_appendOrder) {
        const Section& section = m_sections.at(normal);
        EndLastLine(out);
        out += '[';
        out += section.name;
        out += ']';
        out += kLineEnd;
        for (const AddedKey& added : section.added) {
            AppendKeyLine(out, added.key, added.value);
        }
    }
    return out;
}

FileResult CProfileFile::Save() {
    std::string content = Content();
    FileResult result = WriteFileAtomically(m_path, content);
    // After a failed write the edits stay in place, so Save can be called again. After a success
    // the merged text is the new base, and the old offsets must go.
    if (result.Ok()) {
        m_base = std::move(content);
        Reset();
    }
    return result;
}

}  // namespace xdsl
