// One recording's samples written to a CSV file row by row, for the History view's File > Export
// on a worker thread: the stored samples are read from the database a row at a time, then the
// samples not stored yet (the recording going on) follow, through the atomic writer, so that a
// recording of any length takes little memory and a failed or cancelled export leaves the old
// file (or none) as it was. Any one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "history/history_csv.h"
#include "history/line_sample.h"

namespace xdsl {

struct SamplesExport {
    std::string database;  // read-only; none needed when recordingId is 0
    int64_t recordingId = 0;
    int64_t storedSamples = 0;      // for the progress: how many rows the recording holds
    std::vector<LineSample> extra;  // after the stored ones, those newer than the last of them
    std::string target;
    CsvHeader header = CsvHeader::Keys;
    CsvTextOptions text;
};

// Called now and then with the rows written and the rows expected; false cancels.
using ExportProgress = std::function<bool(int64_t done, int64_t total)>;

enum class ExportOutcome { Written, Cancelled, Failed };

// Writes the file; `error` says why on Failed.
ExportOutcome ExportSamplesCsv(const SamplesExport& request, const ExportProgress& progress, std::string& error);

}  // namespace xdsl
