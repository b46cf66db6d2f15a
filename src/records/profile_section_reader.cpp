/*
 * Reads chosen keys of one section in a single pass, without holding the whole file in memory.
 * ReadProfileSection opens and checks the file and feeds it in chunks to CProfileSectionScanner,
 * which works character by character and keeps its state between calls, so a chunk may end
 * anywhere in a line. Reading stops early at the header that follows the wanted section. At the
 * end of the file Finish must be called, or a last line without a line end would be lost.
 */
#include "records/profile_section_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "records/profile_file.h"
#include "records/profile_syntax.h"

namespace xdsl {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

// Closes the descriptor when the read ends, also by an exception.
struct FdGuard {
    // Negative after a failed open, when there is nothing to close.
    int fd;
    ~FdGuard() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Changes A to Z only, whatever the locale; the bytes of UTF-8 letters pass through as they are.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

CProfileSectionScanner::CProfileSectionScanner(std::string_view section, std::span<const std::string_view> keys,
                                               size_t valueCap)
    : m_section(NormalProfileName(section)), m_values(keys.size()), m_valueCap(valueCap) {
    // Names are normalized once here and each line's name while it is read, so that a plain
    // comparison is enough later. A key and its value share the same index.
    for (std::string_view key : keys) {
        m_keys.push_back(NormalProfileName(key));
    }
}

void CProfileSectionScanner::Feed(std::string_view bytes) {
    for (char c : bytes) {
        if (m_complete) {
            return;
        }
        if (c == '\n') {
            m_pendingCr = false;
            EndLine();
            continue;
        }
        if (m_pendingCr) {
            m_pendingCr = false;
            Content('\r');
        }
        if (c == '\r') {
            // A CR is held back until the next character shows whether it belongs to a line end,
            // which may only come with the next chunk. In "x=1\r\r\n" the first CR becomes content
            // and the second is dropped with the LF.
            m_pendingCr = true;
            continue;
        }
        Content(c);
    }
}

void CProfileSectionScanner::Finish() {
    if (m_complete) {
        return;
    }
    // No LF can follow any more, so a held CR counts as content, just as LineAt in the profile
    // file code drops a CR only before an LF.
    if (m_pendingCr) {
        m_pendingCr = false;
        Content('\r');
    }
    EndLine();
}

void CProfileSectionScanner::Content(char c) {
    switch (m_phase) {
        case Phase::LineStart:
            if (IsProfileBlank(c)) {
                return;
            }
            if (c == '[') {
                m_phase = Phase::Header;
                return;
            }
            // The first character that is not blank is already part of the name, so it falls
            // through instead of being consumed. A line that never reaches "=" ends in this phase
            // and yields nothing.
            m_phase = Phase::Name;
            [[fallthrough]];
        case Phase::Name:
            if (c == '=') {
                KeyNamed();
            } else {
                NameChar(c);
            }
            return;
        case Phase::Header:
            if (c == ']') {
                m_phase = Phase::HeaderEnd;
            } else {
                NameChar(c);
            }
            return;
        case Phase::ValueStart:
            if (IsProfileBlank(c)) {
                return;
            }
            m_phase = Phase::Value;
            [[fallthrough]];
        case Phase::Value:
            ValueChar(c);
            return;
        case Phase::HeaderEnd:
        case Phase::Skip:
            return;
    }
}

void CProfileSectionScanner::NameChar(char c) {
    if (m_nameTooLong) {
        return;
    }
    if (IsProfileBlank(c)) {
        // Leading blanks are dropped; inner ones are kept only if more of the name follows.
        if (m_name.empty()) {
            return;
        }
        if (m_name.size() + m_nameBlanks.size() < kMaxName) {
            m_nameBlanks += c;
        } else {
            // Too many blanks do not yet make the name too long, since they may be trailing ones.
            // With a cap of 4, "ab" and nine blanks is still "ab", but a further letter would mark
            // it as too long.
            m_nameBlanksPastCap = true;
        }
        return;
    }
    if (m_nameBlanksPastCap || m_name.size() + m_nameBlanks.size() + 1 > kMaxName) {
        m_nameTooLong = true;
        return;
    }
    m_name += m_nameBlanks;
    m_nameBlanks.clear();
    m_name += LowerAscii(c);
}

void CProfileSectionScanner::KeyNamed() {
    m_target = -1;
    if (m_inSection && !m_nameTooLong) {
        for (size_t i = 0; i < m_keys.size(); ++i) {
            // A key that already has its value is passed over, so the first of duplicate lines
            // wins.
            if (!m_values[i] && m_keys[i] == m_name) {
                m_target = static_cast<int>(i);
                break;
            }
        }
    }
    m_phase = m_target >= 0 ? Phase::ValueStart : Phase::Skip;
}

void CProfileSectionScanner::ValueChar(char c) {
    // Blanks are held back until more of the value follows, so trailing blanks fall away; no more
    // of them are held than could still fit under the cap.
    if (IsProfileBlank(c)) {
        if (m_value.size() + m_valueBlanks.size() < m_valueCap) {
            m_valueBlanks += c;
        } else {
            m_blanksPastCap = true;
        }
        return;
    }
    if (m_blanksPastCap || m_value.size() + m_valueBlanks.size() + 1 > m_valueCap) {
        // The value goes on past the cap: it is cut there, without trimming.
        m_value += m_valueBlanks;
        // With a cap of 5, "ab  cd" is stored as "ab  c" when the "d" arrives. With a cap of 3 it
        // becomes "ab " with its blank, since more text followed. The Skip phase then keeps
        // EndLine from storing it a second time.
        m_values[static_cast<size_t>(m_target)] = std::move(m_value);
        m_target = -1;
        m_phase = Phase::Skip;
        return;
    }
    m_value += m_valueBlanks;
    m_valueBlanks.clear();
    m_value += c;
}

void CProfileSectionScanner::EndLine() {
    // A header counts only once its "]" was seen; a line that ends before that changes nothing.
    if (m_phase == Phase::HeaderEnd) {
        if (m_inSection) {
            m_complete = true;  // the first section of the name wins; later ones are not read
        } else if (!m_nameTooLong && m_name == m_section) {
            m_inSection = m_found = true;
        }
    } else if ((m_phase == Phase::ValueStart || m_phase == Phase::Value) && m_target >= 0) {
        // "x=" also ends up here and stores an empty text, which sets it apart from a key that is
        // missing.
        m_values[static_cast<size_t>(m_target)] = std::move(m_value);
    }
    // Everything about the line is reset, while m_inSection and the values found carry over. The
    // clear also gives m_value a known state after it was moved from.
    m_phase = Phase::LineStart;
    m_name.clear();
    m_nameBlanks.clear();
    m_nameBlanksPastCap = false;
    m_nameTooLong = false;
    m_target = -1;
    m_value.clear();
    m_valueBlanks.clear();
    m_blanksPastCap = false;
}

ProfileSectionValues ReadProfileSection(const std::string& path, std::string_view section,
                                        std::span<const std::string_view> keys, size_t valueCap) {
    ProfileSectionValues out;
    out.result.path = path;
    // Sized before anything can fail, so the caller may index the values by key even when the
    // result is an error.
    out.values.resize(keys.size());
    try {
        CProfileSectionScanner scanner(section, keys, valueCap);
        std::string chunk(kReadChunk, '\0');
        // Non-blocking, so that a named pipe in place of the file cannot hang the open.
        FdGuard file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
        const int fd = file.fd;
        if (fd < 0) {
            // A missing file is reported as ENOENT here, unlike CProfileFile::Load, which takes it
            // for an empty profile.
            out.result.error = errno;
            return out;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            out.result.error = errno;
        } else if (S_ISDIR(st.st_mode)) {
            out.result.error = EISDIR;
        } else if (!S_ISREG(st.st_mode)) {
            out.result.error = EINVAL;
            out.result.cause = kNotRegularFile;
        } else if (static_cast<unsigned long long>(st.st_size) > CProfileFile::kMaxFileSize) {
            out.result.error = EFBIG;  // refused before anything is read: no scan of a huge file
        }
        size_t total = 0;
        while (out.result.Ok() && !scanner.Complete()) {
            ssize_t got = read(fd, chunk.data(), chunk.size());
            if (got < 0) {
                if (errno != EINTR) {
                    out.result.error = errno;
                }
                // An interrupted read is tried again; any other error ends the loop through its
                // condition.
                continue;
            }
            if (got == 0) {
                scanner.Finish();
                break;
            }
            total += static_cast<size_t>(got);
            if (total > CProfileFile::kMaxFileSize) {
                out.result.error = EFBIG;  // it grew past the limit while being read
                break;
            }
            scanner.Feed(std::string_view(chunk.data(), static_cast<size_t>(got)));
        }
        // Values go out only after a read without error, so a failure never leaves part of a
        // section in the result.
        if (out.result.Ok()) {
            out.sectionFound = scanner.SectionFound();
            for (size_t i = 0; i < keys.size(); ++i) {
                out.values[i] = scanner.Value(i);
            }
        }
    } catch (const std::bad_alloc&) {
        // Drops whatever was filled in before memory ran out, then restores one empty value per
        // key.
        out = ProfileSectionValues{};
        out.result = FileResult{path, ENOMEM};
        out.values.resize(keys.size());
    }
    return out;
}

}  // namespace xdsl
