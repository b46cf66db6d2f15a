// One record of a record file as the record pages and the test report read it: the section read
// once, then each key by the reader's buffer size and default.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_result.h"
#include "records/record_format.h"

namespace xdsl {

// Buffer sizes of the readers. `channelbits` is read whole (a full 512-tone value is up to 1536
// bytes), up to a few kilobytes so that a damaged file cannot make it large.
inline constexpr size_t kPhysicalPageBuffer = 30;
inline constexpr size_t kReportTextBuffer = 100;
inline constexpr size_t kChannelBitsBuffer = 4096;

// Built on the UI thread (or in the command-line tool) for each record shown or printed; holds no
// file open. It never throws: a file that is missing or cannot be read, or a record it lacks,
// gives every key its default, and Status() tells why so that the command-line tool can say it.
class CRecordReader {
  public:
    CRecordReader(const std::string& path, int number);
    // The record from the bytes of a file read once before (`read` says how that went), so that
    // a job over many records reads the file once.
    CRecordReader(const FileResult& read, std::string_view content, int number);

    // Whether the file could be read (ENOENT for a missing file, EISDIR for a folder, EFBIG for a
    // file larger than a record file can be, ...).
    const FileResult& Status() const { return m_status; }
    // "<file> is too large for a record file" for EFBIG, else "<file>: <reason>".
    std::string DescribeStatus() const;
    bool HasRecord() const { return m_found; }

    // The value of `key` (one of kRecordKeys) trimmed and cut to bufferSize - 1 bytes, or the
    // default, cut the same way but not trimmed.
    std::string Read(std::string_view key, std::string_view defaultValue, size_t bufferSize) const;

    // The physical-info page: rows 1 to 24 (in kRecordKeys order), 30-byte buffer, "-" for an
    // absent `status` or `mode`, empty for the others.
    std::array<std::string, kRecordTextKeyCount> PhysicalPageTexts() const;
    // The channel-bits page: `channelbits`, or a single blank when absent.
    std::string ChannelPageBits() const;
    // The test report: rows 1 to 24 with a 100-byte buffer, empty when absent.
    std::array<std::string, kRecordTextKeyCount> ReportTexts() const;
    // The test report: `channelbits`, empty when absent.
    std::string ReportBits() const;

  private:
    FileResult m_status;
    bool m_found = false;
    std::vector<std::optional<std::string>> m_values;  // one per kRecordKeys entry
};

}  // namespace xdsl
