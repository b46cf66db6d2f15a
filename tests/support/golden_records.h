// The record file that an upload of all 50 records from `xdsltm-sim --seed 1` must give, made once
// outside the program (tests/records/data/README.md), its sections, and a whole-file comparison
// that says where two files part instead of printing both.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "support/temp_folder.h"

namespace xdsl::test {

inline std::string GoldenRecords() {
    return CTempFolder::Read(XDSLTM_RECORDS_DATA "/sim_seed1_records.dsl");
}

// The golden file's section of record `number`, header and line ends included.
inline std::string GoldenSection(int number) {
    const std::string golden = GoldenRecords();
    const size_t begin = golden.find("[Rec " + std::to_string(number) + "]\r\n");
    const size_t end = golden.find("[Rec " + std::to_string(number + 1) + "]\r\n");
    return begin == std::string::npos ? "" : golden.substr(begin, end == std::string::npos ? end : end - begin);
}

inline std::string GoldenSections(int first, int last) {
    std::string sections;
    for (int number = first; number <= last; ++number) {
        sections += GoldenSection(number);
    }
    return sections;
}

inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at " << at << ": \""
                                         << actual.substr(at > 40 ? at - 40 : 0, 80) << "\" instead of \""
                                         << expected.substr(at > 40 ? at - 40 : 0, 80) << "\"";
}

}  // namespace xdsl::test
