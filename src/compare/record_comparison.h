// Two records of a technician's before and after, compared: for each of the 24 values the
// difference B - A and whether the line got better or worse, and for the bit loadings the tones
// and bits each carries and the tones that changed. Plain values and pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_format.h"
#include "records/report_labels.h"

namespace xdsl {

class CRecordReader;

// How a difference reads for the line.
enum class Verdict {
    None,       // no difference (a value that is not a number), or a value that is not judged
    Unchanged,  // a difference of 0
    Better,
    Worse,
};

// The text of B - A when both texts are plain decimals (the rule the line history reads numbers
// by), with as many decimals as the more precise of the two; a zero is never signed. None when
// either is not a number.
std::optional<std::string> DifferenceText(std::string_view a, std::string_view b);

// Whether the line got better from `a` to `b` at `key` (one of kRecordKeys): rates, attainable
// rates and noise margin up is better; attenuation, error counters and delay down is better;
// status, mode, power and INP are not judged.
Verdict JudgeDifference(std::string_view key, std::string_view a, std::string_view b);

// The bits of each tone of a `channelbits` value as the record reading rules give them.
std::vector<uint16_t> ChannelBitCounts(std::string_view channelBits);

// Tones and bits of two bit loadings; a tone past the end of one list counts as 0 bits there.
struct ToneCounts {
    int tonesA = 0;  // tones with bits above 0
    int tonesB = 0;
    uint64_t bitsA = 0;  // total bits
    uint64_t bitsB = 0;
    int changed = 0;  // tones whose bits differ
    int lost = 0;     // bits in A, none in B
    int gained = 0;   // none in A, bits in B
};
ToneCounts CountTones(std::span<const uint16_t> a, std::span<const uint16_t> b);

// The capacity a bit loading carries: one DMT symbol of `bits` bits 4000 times a second.
inline constexpr uint64_t kKbpsPerBit = 4;
inline uint64_t CapacityKbps(uint64_t bits) {
    return bits * kKbpsPerBit;
}

// One line of a comparison: the key, both values as the record's physical-info page reads them,
// and their difference.
struct ValueComparison {
    std::string_view key;
    std::string a;
    std::string b;
    std::optional<std::string> difference;
    Verdict verdict = Verdict::None;
};

// Two records compared as the record pages read them.
struct RecordComparison {
    std::array<ValueComparison, kRecordTextKeyCount> values;
    std::vector<uint16_t> bitsA;
    std::vector<uint16_t> bitsB;
    ToneCounts tones;
};
RecordComparison CompareRecords(const CRecordReader& a, const CRecordReader& b);

// The row label of `key` (one of the 24) in a comparison, from the report's labels: "State",
// "Standard", then the quantity and its direction ("MaxRate Down", "HEC Up").
std::string ValueLabel(const ReportLabels& labels, std::string_view key);
// The quantity alone ("MaxRate", "HEC"), as the report's table of Up and Down columns labels it.
std::string QuantityLabel(const ReportLabels& labels, std::string_view key);

// "file · No.N": how a comparison names a record, the file by its name without its folder (bytes
// as they are; UTF-8 for the middle dot).
std::string RecordName(std::string_view path, int number);

}  // namespace xdsl
