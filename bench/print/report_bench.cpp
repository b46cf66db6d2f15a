// A test report of all 50 records of an uploaded record file into a PDF (target: under 3 s):
// through the layout code in memory, and through `xdsltm-cli report --all` as a process, start-up,
// reading and writing the file included.
#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

#include "print/report_device.h"
#include "print/test_report.h"
#include "support/record_files.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace {

void BM_ReportAllRecordsIntoPdf(benchmark::State& state) {
    const std::vector<int> records = xdsl::RecordsToPrint(xdsl::PrintAllRecords, 1, 1, 1);
    const std::string file = xdsl::test::UploadedRecordFile();
    for (auto _ : state) {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&pdf);
            xdsl::CPdfReportDevice device(writer);
            if (!xdsl::PrintTestReport(device, file, records, xdsl::EnglishReportLabels())) {
                state.SkipWithError("the report was not printed");
            }
        }
        state.counters["bytes"] = static_cast<double>(pdf.size());
    }
}
BENCHMARK(BM_ReportAllRecordsIntoPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CliReportAllRecords(benchmark::State& state) {
    xdsl::test::CTempFolder folder;
    const std::string pdf = folder.File("report.pdf");
    for (auto _ : state) {
        const auto result = xdsl::test::RunProcess(
            XDSLTM_CLI_PATH, {"report", xdsl::test::UploadedRecordFile(), "--all", "--pdf", pdf}, 60);
        if (result.status != 0) {
            state.SkipWithError(result.err.c_str());
        }
    }
}
BENCHMARK(BM_CliReportAllRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
