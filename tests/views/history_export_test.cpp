// File > Export's row-by-row writer: the stored samples and then those not stored yet give the
// bytes of the whole export, progress comes as the rows go, and Cancel or a failure leaves the
// file that was there (or none) as it was.
#include "views/history_export.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "history/history_store.h"
#include "support/history_samples.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using test::CTempFolder;

TEST(HistoryExport, RowsStreamToTheFileAndCancelOrAFailureLeavesTheOldOne) {
    CTempFolder folder;
    const std::string database = folder.File("history.sqlite");
    const std::vector<LineSample> samples = test::DayOfSamples(10000);
    {
        std::string error;
        auto store = CHistoryStore::Open(database, true, error);
        ASSERT_NE(store, nullptr) << error;
        ASSERT_NE(test::StoreRecording(*store, std::vector<LineSample>(samples.begin(), samples.end() - 2)), 0);
    }
    SamplesExport request;
    request.database = database;
    request.recordingId = 1;
    request.storedSamples = 9998;
    // Not yet stored: the last stored one again (as the writer may hand it on twice) and two more.
    request.extra = {samples[9997], samples[9998], samples[9999]};
    request.target = folder.File("line.csv");
    request.header = CsvHeader::Labels;
    request.text.guardFormulas = true;

    std::vector<int64_t> seen;
    std::string error;
    auto record = [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, 10001);
        seen.push_back(done);
        return true;
    };
    ASSERT_EQ(ExportSamplesCsv(request, record, error), ExportOutcome::Written) << error;
    EXPECT_TRUE(CTempFolder::Read(request.target) == SamplesCsv(samples, CsvHeader::Labels, {.guardFormulas = true}));
    EXPECT_EQ(seen, (std::vector<int64_t>{4096, 8192, 10000}));

    CTempFolder::Write(request.target, "old");
    int calls = 0;
    EXPECT_EQ(ExportSamplesCsv(
                  request, [&](int64_t, int64_t) { return ++calls < 2; }, error),
              ExportOutcome::Cancelled);
    EXPECT_EQ(CTempFolder::Read(request.target), "old");
    request.target = folder.File("new.csv");
    EXPECT_EQ(ExportSamplesCsv(
                  request, [](int64_t, int64_t) { return false; }, error),
              ExportOutcome::Cancelled);
    std::vector<std::string> others;  // beside the database's files: no new file, no temporary one
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        if (!entry.path().filename().string().starts_with("history.sqlite")) {
            others.push_back(entry.path().filename().string());
        }
    }
    EXPECT_EQ(others, std::vector<std::string>{"line.csv"});

    request.database = folder.File("none.sqlite");
    EXPECT_EQ(ExportSamplesCsv(request, nullptr, error), ExportOutcome::Failed);
    EXPECT_NE(error.find("none.sqlite"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(request.target));
}

}  // namespace
}  // namespace xdsl
