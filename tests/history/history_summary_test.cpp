// The charts' summary: for sequences of samples that a line gives (steady, with drops and
// silences, a counter reset, samples arriving out of order at a bucket's edge) every bucket the
// store keeps as it writes, the one a writer builds for a recording without a summary, and the one
// the database works out from the samples equal min, max and last worked out here straight from
// the samples; pruning keeps it so.
#include "history/history_summary.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

#include "history/counter_deltas.h"
#include "history/history_store.h"
#include "support/history_samples.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using test::CTempFolder;
using test::IdleSample;
using test::kDayStartMs;
using test::kPollMs;
using test::ShowtimeSample;

// The first edge of the widest bucket after the day's start, so that the cases cross every width's edge.
const int64_t kEdgeMs = (kDayStartMs / kSummaryWidthsMs.back() + 1) * kSummaryWidthsMs.back();

std::string Describe(const SummaryBucket& b) {
    std::string text = "bucket " + std::to_string(b.index) + " n=" + std::to_string(b.samples) + " " +
                       std::to_string(b.firstMs) + ".." + std::to_string(b.lastMs) +
                       " show=" + (b.showLastMs ? std::to_string(*b.showLastMs) : "-") +
                       " gap=" + (b.gapFromMs ? std::to_string(*b.gapFromMs) + ".." + std::to_string(*b.gapToMs) : "-");
    for (size_t k = 0; k < kTraceCount; ++k) {
        text += " " + std::string(kTraceColumns[k]) + "=" + std::to_string(b.min[k]) + "/" + std::to_string(b.max[k]) +
                "/" + std::to_string(b.last[k]);
    }
    return text;
}

// The buckets of width `width` worked out straight from the samples (sorted by time here): the
// gauges from their numbers in showtime, the counters by CounterDeltas, the gaps from neighbours.
std::vector<SummaryBucket> Expected(std::vector<LineSample> samples, size_t width) {
    std::sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
    const auto deltas = SampleCounterDeltas(samples);
    // kCounterKeys is up, down per counter; the traces are down, up.
    auto counter = [&](size_t trace, size_t i) {
        const size_t c = trace - static_cast<size_t>(Trace::HecDn);
        const std::optional<uint64_t>& d = deltas[(c / 2) * 2 + (c % 2 == 0 ? 1 : 0)][i];
        return d ? static_cast<double>(*d) : NAN;
    };
    auto number = [&](const LineSample& s, std::string_view key) {
        return LineNumber(s.values[static_cast<size_t>(KeyIndex(key))]).value_or(NAN);
    };
    std::map<int64_t, SummaryBucket> buckets;
    for (size_t i = 0; i < samples.size(); ++i) {
        const LineSample& s = samples[i];
        const bool up = IsShowtime(s.values);
        const bool gap =
            !up || (i > 0 && (!IsShowtime(samples[i - 1].values) || s.timeMs - samples[i - 1].timeMs > kTraceGapMs));
        const auto rate = [&](const char* a, const char* b) {
            const double x = number(s, a);
            const double y = number(s, b);
            return std::isnan(x) && std::isnan(y) ? NAN : (std::isnan(x) ? 0 : x) + (std::isnan(y) ? 0 : y);
        };
        const TraceValues gauges = {number(s, "zaosheng_dn"),
                                    number(s, "zaosheng_up"),
                                    number(s, "shuaijian_dn"),
                                    number(s, "shuaijian_up"),
                                    rate("jiaozhi_dn", "kuaisu_dn"),
                                    rate("jiaozhi_up", "kuaisu_up"),
                                    number(s, "max_dn"),
                                    number(s, "max_up"),
                                    number(s, "power_dn"),
                                    number(s, "power_up")};
        const int64_t index = s.timeMs / kSummaryWidthsMs[width];
        auto [it, added] = buckets.try_emplace(index);
        SummaryBucket& b = it->second;
        if (added) {
            b.index = index;
            b.firstMs = s.timeMs;
        }
        ++b.samples;
        b.lastMs = s.timeMs;
        if (up) {
            b.showLastMs = s.timeMs;
        }
        if (gap) {
            const int64_t from = i > 0 ? samples[i - 1].timeMs : s.timeMs;
            b.gapFromMs = std::min(b.gapFromMs.value_or(from), from);
            b.gapToMs = s.timeMs;
        }
        for (size_t k = 0; k < kTraceCount; ++k) {
            const double v = !up ? NAN : k < static_cast<size_t>(Trace::HecDn) ? gauges[k] : counter(k, i);
            if (!std::isnan(v)) {
                b.min[k] = std::isnan(b.min[k]) ? v : std::min(b.min[k], v);
                b.max[k] = std::isnan(b.max[k]) ? v : std::max(b.max[k], v);
                b.last[k] = v;
            }
        }
    }
    std::vector<SummaryBucket> result;
    for (auto& [index, bucket] : buckets) {
        result.push_back(bucket);
    }
    return result;
}

void ExpectBuckets(const std::optional<std::vector<SummaryBucket>>& actual, const std::vector<SummaryBucket>& expected,
                   const std::string& what) {
    ASSERT_TRUE(actual) << what;
    ASSERT_EQ(actual->size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*actual)[i], expected[i])
            << what << "\n got  " << Describe((*actual)[i]) << "\n want " << Describe(expected[i]);
    }
}

struct Case {
    const char* name;
    std::vector<LineSample> samples;  // in the order they arrive
};

std::vector<LineSample> Polls(int64_t from, int count, int first = 0) {
    std::vector<LineSample> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back(ShowtimeSample(from + i * kPollMs, first + i));
    }
    return samples;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Four and a half hours of steady polls across the edge of every width.
    cases.push_back({"steady", Polls(kEdgeMs - 2 * 3600 * 1000, 5400)});
    // A link drop (idle polls), a silence of a minute and one of an hour, a poll without numbers.
    std::vector<LineSample> gaps = Polls(kEdgeMs - 600 * 1000, 150);
    for (int i = 0; i < 20; ++i) {
        gaps.push_back(IdleSample(gaps.back().timeMs + kPollMs));
    }
    for (LineSample s : Polls(gaps.back().timeMs + kPollMs, 100, 3)) {
        gaps.push_back(s);
    }
    for (LineSample s : Polls(gaps.back().timeMs + 60000, 50, 7)) {
        gaps.push_back(s);
    }
    LineSample blank = ShowtimeSample(gaps.back().timeMs + kPollMs, 9);
    for (std::string_view key : {"zaosheng_dn", "hec_dn", "jiaozhi_dn", "kuaisu_dn"}) {
        blank.values[static_cast<size_t>(KeyIndex(key))] = "";
    }
    gaps.push_back(blank);
    for (LineSample s : Polls(gaps.back().timeMs + 3600 * 1000, 50, 11)) {
        gaps.push_back(s);
    }
    cases.push_back({"gaps", gaps});
    // The counters go down once (a resync) in showtime, just after an edge.
    std::vector<LineSample> reset = Polls(kEdgeMs - 300 * kPollMs, 300, 2000);
    for (LineSample s : Polls(kEdgeMs, 300, 0)) {
        reset.push_back(s);
    }
    cases.push_back({"counter reset", reset});
    // Around the edge the samples arrive out of time order, one of them a drop.
    std::vector<LineSample> shuffled = Polls(kEdgeMs - 40 * kPollMs, 80);
    shuffled[40] = IdleSample(shuffled[40].timeMs);
    std::swap(shuffled[39], shuffled[41]);
    std::swap(shuffled[38], shuffled[42]);
    std::rotate(shuffled.begin() + 30, shuffled.begin() + 45, shuffled.begin() + 50);
    cases.push_back({"out of order at an edge", shuffled});
    return cases;
}

// Writes `samples` as one recording in batches of `batch`, as the writer does; its id.
int64_t Write(CHistoryStore& store, const std::vector<LineSample>& samples, size_t batch) {
    int64_t id = 0;
    for (size_t i = 0; i < samples.size(); i += batch) {
        EXPECT_TRUE(store.BeginWrite()) << store.Error();
        if (id == 0) {
            id = store.AddRecording("/dev/ttyUSB0", samples.front().timeMs).value_or(0);
        }
        for (size_t j = i; j < std::min(samples.size(), i + batch); ++j) {
            EXPECT_TRUE(store.AddSample(id, samples[j])) << store.Error();
        }
        EXPECT_TRUE(store.UpdateRecording(id, samples.back().timeMs, 0));
        EXPECT_TRUE(store.CommitWrite()) << store.Error();
    }
    return id;
}

std::unique_ptr<CHistoryStore> Open(const std::string& path, bool write) {
    std::string error;
    auto store = CHistoryStore::Open(path, write, error);
    EXPECT_NE(store, nullptr) << error;
    return store;
}

TEST(HistorySummary, EachBucketHoldsTheMinMaxAndLastOfItsSamplesWrittenBuiltOrWorkedOutBySql) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        CTempFolder folder;
        const std::string path = folder.File("history.sqlite");
        auto writer = Open(path, true);
        ASSERT_NE(writer, nullptr);
        const int64_t id = Write(*writer, c.samples, 7);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(writer->SummaryComplete(id));
        const int64_t from = c.samples.front().timeMs - 3600 * 1000 * 8;
        const int64_t to = c.samples.back().timeMs + 3600 * 1000 * 8;
        std::map<size_t, std::vector<SummaryBucket>> written;
        for (size_t w = 0; w < kSummaryWidthsMs.size(); ++w) {
            const std::string what = " width " + std::to_string(kSummaryWidthsMs[w]);
            const std::vector<SummaryBucket> expected = Expected(c.samples, w);
            written[w] = writer->ReadSummary(id, w, from, to).value_or(std::vector<SummaryBucket>{});
            ExpectBuckets(written[w], expected, std::string("written") + what);
            ExpectBuckets(writer->ReduceSamples(id, w, from, to), expected, std::string("by SQL") + what);
        }

        // As a database of an older version has it: the samples without their summary. A reader
        // finds no whole summary and builds none; a writer builds the same one.
        CSqliteDb db;
        writer.reset();
        ASSERT_TRUE(db.Open(path, false));
        ASSERT_TRUE(db.Exec("DELETE FROM summary; DELETE FROM summarized"));
        auto reader = Open(path, false);
        ASSERT_NE(reader, nullptr);
        EXPECT_FALSE(reader->SummaryComplete(id));
        EXPECT_FALSE(reader->BuildSummaries());
        reader.reset();
        writer = Open(path, true);
        EXPECT_FALSE(writer->SummaryComplete(id));
        ASSERT_TRUE(writer->BuildSummaries()) << writer->Error();
        EXPECT_TRUE(writer->SummaryComplete(id));
        for (size_t w = 0; w < kSummaryWidthsMs.size(); ++w) {
            ExpectBuckets(writer->ReadSummary(id, w, from, to), written[w], "built, width " + std::to_string(w));
        }
    }
}

TEST(HistorySummary, ABuildingBrokenOffLeavesNoSummaryToUseAndTheNextOneFinishesIt) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    auto store = Open(path, true);
    const std::vector<LineSample> samples = test::DayOfSamples(20000);
    const int64_t id = test::StoreRecording(*store, samples);
    ASSERT_TRUE(store->BeginWrite());
    ASSERT_TRUE(store->CommitWrite());
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(path, false));
        ASSERT_TRUE(db.Exec("DELETE FROM summary; DELETE FROM summarized"));
    }
    int asked = 0;
    EXPECT_TRUE(store->BuildSummaries([&] { return ++asked < 2; }));
    EXPECT_FALSE(store->SummaryComplete(id));
    EXPECT_EQ(store->ReadSummary(id, 0, 0, samples.back().timeMs)->size(), 0u);
    ASSERT_TRUE(store->BuildSummaries());
    ExpectBuckets(store->ReadSummary(id, 0, 0, samples.back().timeMs), Expected(samples, 0), "finished");
}

TEST(HistorySummary, PruneDropsTheBucketsOfRemovedSamplesAndAStraddlingRecordingsFollowItsNewerOnes) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    auto store = Open(path, true);
    const int64_t day = 24 * 3600 * 1000;
    const std::vector<LineSample> old = Polls(kEdgeMs - 3 * day, 400);
    std::vector<LineSample> straddling = Polls(kEdgeMs - 1000 * kPollMs, 2000, 100);
    straddling[1003] = IdleSample(straddling[1003].timeMs);
    const std::vector<LineSample> newer = Polls(kEdgeMs + day, 300);
    const int64_t oldId = Write(*store, old, 50);
    const int64_t straddlingId = Write(*store, straddling, 50);
    const int64_t newerId = Write(*store, newer, 50);
    // The cutoff is in the middle of a bucket of every width, a poll before a drop.
    const int64_t cutoff = kEdgeMs + 1000;
    ASSERT_TRUE(store->Prune(cutoff)) << store->Error();
    const std::vector<LineSample> kept(straddling.begin() + 1001, straddling.end());
    for (size_t w = 0; w < kSummaryWidthsMs.size(); ++w) {
        EXPECT_EQ(store->ReadSummary(oldId, w, 0, kEdgeMs * 2)->size(), 0u);
        ExpectBuckets(store->ReadSummary(straddlingId, w, 0, kEdgeMs * 2), Expected(kept, w), "straddling");
        ExpectBuckets(store->ReadSummary(newerId, w, 0, kEdgeMs * 2), Expected(newer, w), "newer");
    }
    EXPECT_TRUE(store->SummaryComplete(straddlingId));
    // Samples written after the prune go on from the summary it left.
    std::vector<LineSample> more = Polls(straddling.back().timeMs + kPollMs, 100, 5000);
    ASSERT_TRUE(store->BeginWrite());
    for (const LineSample& sample : more) {
        ASSERT_TRUE(store->AddSample(straddlingId, sample));
    }
    ASSERT_TRUE(store->CommitWrite());
    std::vector<LineSample> all = kept;
    all.insert(all.end(), more.begin(), more.end());
    ExpectBuckets(store->ReadSummary(straddlingId, 0, 0, kEdgeMs * 2), Expected(all, 0), "after the prune");
}

}  // namespace
}  // namespace xdsl
