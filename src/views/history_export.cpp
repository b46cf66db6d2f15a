/*
 * Rows are formatted into a block of text that goes to the file writer each time it reaches kBlock
 * bytes. The same callback takes the stored rows and then the extra ones, and its false stops
 * either loop. The outcome is settled after both: a cancel or a reported error discards the file,
 * otherwise the rest is written and Commit decides.
 */
#include "views/history_export.h"

#include "fileio/atomic_file.h"
#include "history/history_store.h"

namespace xdsl {
namespace {

constexpr size_t kBlock = 1 << 16;       // bytes handed to the writer at a time
constexpr int64_t kProgressRows = 4096;  // rows between two progress calls

}  // namespace

ExportOutcome ExportSamplesCsv(const SamplesExport& request, const ExportProgress& progress, std::string& error) {
    CAtomicFileWriter file;
    FileResult opened = file.Open(request.target);
    if (!opened.Ok()) {
        error = opened.Describe();
        return ExportOutcome::Failed;
    }
    const int64_t total = request.storedSamples + static_cast<int64_t>(request.extra.size());
    int64_t done = 0;
    bool cancelled = false;
    std::string block = SamplesCsvHeader(request.header);
    CSamplesCsvRows rows(request.text);
    // With no stored rows this minimum stays, so the extra samples are taken from the first on.
    int64_t lastTime = INT64_MIN;
    // Appends one row; false to stop (a failed write, or the user's Cancel).
    auto add = [&](const LineSample& sample) {
        rows.Append(sample, block);
        lastTime = sample.timeMs;
        ++done;
        if (block.size() >= kBlock) {
            if (!file.Write(block)) {
                return false;
            }
            block.clear();
        }
        // An empty progress function is skipped, as calling one would throw. For 10,000 rows the
        // calls come at 4096 and 8192, then once more at the end.
        if (done % kProgressRows == 0 && progress && !progress(done, total)) {
            cancelled = true;
            return false;
        }
        return true;
    };
    bool ok = true;
    if (request.recordingId != 0) {
        auto store = CHistoryStore::Open(request.database, false, error);
        ok = store && store->ForEachSample(request.recordingId, add);
        if (store && !ok) {
            error = store->Error();
        }
    }
    for (size_t i = 0; ok && !cancelled && i < request.extra.size(); ++i) {
        // Drops samples the database already gave: after a stored row at 5000, extras at 4000,
        // 5000 and 6000 add only the last.
        if (request.extra[i].timeMs > lastTime) {
            ok = add(request.extra[i]);
        }
    }
    if (cancelled || (progress && !progress(done, total))) {
        file.Discard();
        return ExportOutcome::Cancelled;
    }
    if (!ok && !error.empty()) {
        file.Discard();
        return ExportOutcome::Failed;
    }
    // Holds the rows since the last full block, or the header alone when there were no rows.
    file.Write(block);
    FileResult written = file.Commit();
    if (!written.Ok()) {
        error = written.Describe();
        return ExportOutcome::Failed;
    }
    return ExportOutcome::Written;
}

}  // namespace xdsl
