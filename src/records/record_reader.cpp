/*
 * Answers lookups in one record from values gathered once, at construction. The constructors fill
 * the values in kRecordKeys order, either from a path or from bytes already in memory. Read finds
 * a key by its index in that order, and the page and report methods call it with their own
 * defaults and buffer sizes.
 */
#include "records/record_reader.h"

#include <cerrno>

#include "records/profile_section_reader.h"
#include "records/profile_syntax.h"

namespace xdsl {

CRecordReader::CRecordReader(const std::string& path, int number) {
    // The cap is what the largest buffer can hold, so a stored value has at most 4095 bytes.
    ProfileSectionValues section = ReadProfileSection(path, RecordSection(number), kRecordKeys, kChannelBitsBuffer - 1);
    m_status = std::move(section.result);
    m_found = section.sectionFound;
    m_values = std::move(section.values);
}

CRecordReader::CRecordReader(const FileResult& read, std::string_view content, int number)
    : m_status(read), m_values(kRecordKeys.size()) {
    // m_values already has one empty slot per key, so after a failed read each lookup falls to its
    // default.
    if (!m_status.Ok()) {
        return;
    }
    CProfileSectionScanner scanner(RecordSection(number), kRecordKeys, kChannelBitsBuffer - 1);
    scanner.Feed(content);
    // Must come before the results are taken: content may end without a line end, and its last
    // line is closed only here.
    scanner.Finish();
    m_found = scanner.SectionFound();
    for (size_t i = 0; i < kRecordKeys.size(); ++i) {
        m_values[i] = scanner.Value(i);
    }
}

std::string CRecordReader::DescribeStatus() const {
    return m_status.error == EFBIG ? m_status.path + " is too large for a record file" : m_status.Describe();
}

std::string CRecordReader::Read(std::string_view key, std::string_view defaultValue, size_t bufferSize) const {
    for (size_t i = 0; i < kRecordKeys.size(); ++i) {
        // The size test makes a list shorter than the keys read as absent values. An unknown key
        // also ends at the default.
        if (kRecordKeys[i] == key && i < m_values.size() && m_values[i]) {
            return CutToBuffer(*m_values[i], bufferSize);
        }
    }
    return CutToBuffer(defaultValue, bufferSize);
}

std::array<std::string, kRecordTextKeyCount> CRecordReader::PhysicalPageTexts() const {
    std::array<std::string, kRecordTextKeyCount> texts;
    // `channelbits` is the last of kRecordKeys and texts is one shorter, so the loop stops before
    // it.
    for (size_t i = 0; i < texts.size(); ++i) {
        const bool named = kRecordKeys[i] == "status" || kRecordKeys[i] == "mode";
        texts[i] = Read(kRecordKeys[i], named ? "-" : "", kPhysicalPageBuffer);
    }
    return texts;
}

std::string CRecordReader::ChannelPageBits() const {
    return Read(kChannelBitsKey, " ", kChannelBitsBuffer);
}

std::array<std::string, kRecordTextKeyCount> CRecordReader::ReportTexts() const {
    std::array<std::string, kRecordTextKeyCount> texts;
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i] = Read(kRecordKeys[i], "", kReportTextBuffer);
    }
    return texts;
}

std::string CRecordReader::ReportBits() const {
    return Read(kChannelBitsKey, "", kChannelBitsBuffer);
}

}  // namespace xdsl
