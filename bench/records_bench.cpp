// CPU cost of writing the 50 records of an upload, each one decoded from its frame, written key by
// key and saved atomically: into a new file (target under 50 ms in all) and into an existing
// 1 MB file with foreign sections (target under 500 ms in all). The waits for the disk in fsync
// are wall time, not CPU time; compare the CPU column with the targets.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

#include "records/profile_file.h"
#include "records/record_format.h"
#include "support/temp_folder.h"

namespace {

void Put(std::vector<uint8_t>& frame, size_t offset, const std::string& text) {
    std::copy(text.begin(), text.end(), frame.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A record frame with a full set of figures and a varied bit loading, as a tester sends it.
std::vector<uint8_t> SampleFrame(int number) {
    std::vector<uint8_t> frame(xdsl::kRecordFrameLength, 0);
    frame[0] = 0x7E;
    frame[1] = 0x10;
    frame[2] = 0x02;
    frame[3] = static_cast<uint8_t>(number);
    std::fill(frame.begin() + 6, frame.begin() + 180, ' ');
    Put(frame, 6, "Connected");
    Put(frame, 25, "G.992.5");
    Put(frame, 38, std::to_string(800 + number));
    Put(frame, 43, std::to_string(16000 + 37 * number));
    const size_t offsets[] = {48, 53, 58, 65, 72, 79, 86, 93, 100, 108, 116, 124, 132, 140, 148, 156, 164, 172};
    for (size_t i = 0; i < std::size(offsets); ++i) {
        Put(frame, offsets[i], std::to_string(number * 13 + static_cast<int>(i)) + ".5");
    }
    for (size_t k = 0; k < xdsl::kBitLoadingBytes; ++k) {
        frame[180 + k] = static_cast<uint8_t>(((k + number) * 37) & 0xEE);
    }
    frame[436] = static_cast<uint8_t>(number % 3 == 0);
    frame[439] = 0x0D;
    frame[440] = 0x3E;
    return frame;
}

// About 1 MB of sections that the upload never writes, and an older upload's records 1 to 20.
std::string ExistingFile() {
    std::string content;
    for (int section = 0; content.size() < (1 << 20); ++section) {
        content += "[Site " + std::to_string(section) + "]\r\n";
        for (int key = 0; key < 10; ++key) {
            content += "note" + std::to_string(key) + "=line checked by the technician on duty, pair " +
                       std::to_string(section * 10 + key) + "\r\n";
        }
    }
    for (int number = 1; number <= 20; ++number) {
        content += "[Rec " + std::to_string(number) + "]\r\nstatus=old\r\nmode=old\r\n";
    }
    return content;
}

void UploadAll(const std::string& path, const std::vector<std::vector<uint8_t>>& frames, benchmark::State& state) {
    xdsl::CProfileFile file;
    if (!file.Load(path).Ok()) {
        state.SkipWithError("load failed");
        return;
    }
    for (int number = 1; number <= xdsl::kRecordCount; ++number) {
        auto entries = xdsl::DecodeRecordFrame(frames[static_cast<size_t>(number - 1)]);
        if (!entries || !xdsl::WriteRecord(file, number, *entries).Ok()) {
            state.SkipWithError("write failed");
            return;
        }
    }
}

std::vector<std::vector<uint8_t>> Frames() {
    std::vector<std::vector<uint8_t>> frames;
    for (int number = 1; number <= xdsl::kRecordCount; ++number) {
        frames.push_back(SampleFrame(number));
    }
    return frames;
}

void BM_UploadIntoNewFile(benchmark::State& state) {
    xdsl::test::CTempFolder folder;
    const std::string path = folder.File("new.dsl");
    const auto frames = Frames();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
        UploadAll(path, frames, state);
    }
}
BENCHMARK(BM_UploadIntoNewFile)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_UploadIntoExistingMegabyteFile(benchmark::State& state) {
    xdsl::test::CTempFolder folder;
    const std::string path = folder.File("old.dsl");
    const std::string existing = ExistingFile();
    const auto frames = Frames();
    for (auto _ : state) {
        state.PauseTiming();
        xdsl::test::CTempFolder::Write(path, existing);
        state.ResumeTiming();
        UploadAll(path, frames, state);
    }
    state.counters["file_bytes"] = static_cast<double>(existing.size());
}
BENCHMARK(BM_UploadIntoExistingMegabyteFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
