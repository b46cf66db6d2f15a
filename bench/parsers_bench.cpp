// Speed of the two console-reply parsers on replies of the size the tester sends: a showtime
// statistics reply (target under 5 us) and a 512-tone bit-allocation reply (target under 40 us).
#include <benchmark/benchmark.h>
#include <string>

#include "link/bits_parser.h"
#include "link/stats_parser.h"
#include "support/sample_replies.h"

namespace {

void BM_ParseStatsText(benchmark::State& state) {
    const std::string reply = xdsl::test::ShowtimeReply();
    for (auto _ : state) {
        xdsl::StatsParseResult result = xdsl::ParseStatsText(reply);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ParseStatsText);

void BM_ParseBitsText(benchmark::State& state) {
    const std::string reply = xdsl::test::BitsReply();
    for (auto _ : state) {
        auto bits = xdsl::ParseBitsText(reply);
        benchmark::DoNotOptimize(bits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ParseBitsText);

}  // namespace
