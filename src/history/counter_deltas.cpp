/*
 * Turns running totals into increases: the second function gathers each counter's totals from the
 * samples and hands them to the first, which works in one pass.
 */
#include "history/counter_deltas.h"

namespace xdsl {

std::vector<std::optional<uint64_t>> CounterDeltas(std::span<const std::optional<uint64_t>> totals) {
    std::vector<std::optional<uint64_t>> deltas(totals.size());
    std::optional<uint64_t> baseline;
    for (size_t i = 0; i < totals.size(); ++i) {
        if (!totals[i]) {
            continue;
        }
        // Totals of 5, none, 9, 2, 4 give none, none, 4, none, 2.
        if (baseline && *totals[i] >= *baseline) {
            deltas[i] = *totals[i] - *baseline;
        }
        baseline = totals[i];
    }
    return deltas;
}

std::array<std::vector<std::optional<uint64_t>>, kCounterKeys.size()> SampleCounterDeltas(
    std::span<const LineSample> samples) {
    std::array<std::vector<std::optional<uint64_t>>, kCounterKeys.size()> deltas;
    // One buffer serves all the counters, since each pass overwrites every element.
    std::vector<std::optional<uint64_t>> totals(samples.size());
    for (size_t k = 0; k < kCounterKeys.size(); ++k) {
        const auto index = static_cast<size_t>(KeyIndex(kCounterKeys[k]));
        for (size_t i = 0; i < samples.size(); ++i) {
            totals[i] = CounterValue(samples[i].values[index]);
        }
        deltas[k] = CounterDeltas(totals);
    }
    return deltas;
}

}  // namespace xdsl
