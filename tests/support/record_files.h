// Record files for the record browser's tests, written by the record-file code itself: a few
// chosen keys per record, or the 50 records of the simulated tester's upload.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "records/profile_file.h"
#include "records/record_format.h"

namespace xdsl::test {

using RecordKeys = std::vector<std::pair<std::string, std::string>>;

// Writes the keys of each record into the file at `path` (created or added to); false when it
// could not be saved.
inline bool WriteRecords(const std::string& path, const std::map<int, RecordKeys>& records) {
    CProfileFile file;
    if (!file.Load(path).Ok()) {
        return false;
    }
    for (const auto& [number, keys] : records) {
        for (const auto& [key, value] : keys) {
            if (!file.Write(RecordSection(number), key, value)) {
                return false;
            }
        }
    }
    return file.Save().Ok();
}

// A `channelbits` value: each text followed by a comma.
inline std::string ChannelBitsOf(const std::vector<std::string>& tokens) {
    std::string value;
    for (const std::string& token : tokens) {
        value += token;
        value += ',';
    }
    return value;
}

// The record file an upload of all 50 records from `xdsltm-sim --seed 1` writes.
inline std::string UploadedRecordFile() {
    return XDSLTM_RECORDS_DATA "/sim_seed1_records.dsl";
}

}  // namespace xdsl::test
