// promtool, Prometheus's checker, run on an exposition or on alert rules for the tests that find it
// installed (its path in XDSLTM_PROMTOOL).
#pragma once

#include <string>

#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl::test {

// What `promtool check metrics` finds wrong with `exposition`; empty when nothing. Its linter's
// advice to count bytes rather than bits is left out for the rate and tone-loading metrics, which a
// line tester counts in bits.
inline std::string PromtoolMetricsProblems(const std::string& promtool, const std::string& exposition) {
    CTempFolder folder;
    const std::string file = folder.File("metrics.txt");
    CTempFolder::Write(file, exposition);
    ProcessResult result = RunProcess("/bin/sh", {"-c", "exec \"$0\" check metrics < \"$1\"", promtool, file}, 60);
    std::string problems;
    for (const std::string& line : Lines(result.out + result.err)) {
        const bool bits = line == "xdsl_rate_bits_per_second use base unit \"bytes\" instead of \"bits\"" ||
                          line == "xdsl_attainable_rate_bits_per_second use base unit \"bytes\" instead of \"bits\"" ||
                          line == "xdsl_tone_bits use base unit \"bytes\" instead of \"bits\"";
        if (!bits) {
            problems += line + "\n";
        }
    }
    // 3: the text was read and only the linter found something, each finding on a line of its own.
    if (result.status != 0 && result.status != 3) {
        problems += "promtool ended with status " + std::to_string(result.status) + "\n";
    }
    return problems;
}

}  // namespace xdsl::test
