// Any bytes as a record file: reading the 25 keys of a few records must give the same result from
// the in-memory profile and from the one-pass section reader (fed in two pieces and from a file),
// each value trimmed, cut to its buffer and found in the input; loading and saving without writes
// gives the bytes back; and after writing a record every key reads back as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_check.h"
#include "records/profile_file.h"
#include "records/profile_section_reader.h"
#include "records/profile_syntax.h"
#include "records/record_format.h"
#include "records/record_reader.h"

namespace {

constexpr size_t kBuffers[] = {30, 100, xdsl::kChannelBitsBuffer};

// A value read from the file: a trimmed piece of the input, or a trimmed piece cut at its buffer.
void CheckValue(std::string_view input, const std::string& value, size_t buffer) {
    Check(value.size() <= buffer - 1);
    Check(input.find(value) != std::string_view::npos);
    Check(value.empty() || !xdsl::IsProfileBlank(value.front()));
    Check(value.empty() || value.size() == buffer - 1 || !xdsl::IsProfileBlank(value.back()));
}

// The record file as a path, without touching the disk.
std::string MemoryFile(std::string_view bytes) {
    static int fd = memfd_create("profile", 0);
    Check(fd >= 0 && ftruncate(fd, 0) == 0);
    Check(pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    xdsl::CProfileFile file;
    file.Assign("unused", std::string(input));
    Check(file.Content() == input);

    const std::string path = MemoryFile(input);
    const size_t split = size > 0 ? data[0] % (size + 1) : 0;
    for (int number : {1, 2, 50}) {
        const std::string section = xdsl::RecordSection(number);
        xdsl::CProfileSectionScanner scanner(section, xdsl::kRecordKeys, xdsl::kChannelBitsBuffer - 1);
        scanner.Feed(input.substr(0, split));
        scanner.Feed(input.substr(split));
        scanner.Finish();
        const xdsl::CRecordReader reader(path, number);
        Check(reader.Status().Ok());
        for (size_t k = 0; k < xdsl::kRecordKeys.size(); ++k) {
            // The scanner keeps no more than its cap: the whole value's first 4095 bytes.
            if (const auto& scanned = scanner.Value(k)) {
                const std::string whole = file.Read(section, xdsl::kRecordKeys[k], " ", input.size() + 2);
                Check(scanned->size() <= xdsl::kChannelBitsBuffer - 1);
                Check(*scanned == xdsl::CutToBuffer(whole, xdsl::kChannelBitsBuffer));
            }
            for (size_t buffer : kBuffers) {
                const std::string fromMemory = file.Read(section, xdsl::kRecordKeys[k], " ", buffer);
                const auto& scanned = scanner.Value(k);
                Check(xdsl::CutToBuffer(scanned ? *scanned : " ", buffer) == fromMemory);
                Check(reader.Read(xdsl::kRecordKeys[k], " ", buffer) == fromMemory);
                if (scanned) {
                    CheckValue(input, fromMemory, buffer);
                }
            }
        }
    }

    // A record written over whatever is there reads back, from the saved bytes, as written.
    uint8_t frame[xdsl::kRecordFrameLength] = {};
    for (size_t i = 0; i < sizeof frame; ++i) {
        frame[i] = size > 0 ? data[(i * 31) % size] : 0;
    }
    const auto entries = xdsl::DecodeRecordFrame(frame);
    Check(entries.has_value());
    for (const xdsl::RecordEntry& entry : *entries) {
        Check(file.Write("Rec 2", entry.key, entry.value));
    }
    xdsl::CProfileFile saved;
    saved.Assign("unused", file.Content());
    for (const xdsl::RecordEntry& entry : *entries) {
        const std::string_view expected = xdsl::TrimProfileBlanks(entry.value);
        Check(saved.Read("Rec 2", entry.key, "-", xdsl::kChannelBitsBuffer) == expected);
    }
    return 0;
}
