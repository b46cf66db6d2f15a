// The recorder: one recording per connection, begun by its first refresh and ended with it;
// sample times that only grow; refreshes that changed nothing kept once; bit tables at most one a
// minute.
#include "history/line_recorder.h"

#include <gtest/gtest.h>

#include "support/history_samples.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

class LineRecorderTest : public ::testing::Test {
  protected:
    // Stops the writer, so that everything is committed, and opens the database.
    CHistoryStore& Stored() {
        m_writer.Stop();
        std::string error;
        m_store = CHistoryStore::Open(m_path, false, error);
        EXPECT_NE(m_store, nullptr) << error;
        return *m_store;
    }
    std::vector<RecordingInfo> Recordings() { return Stored().ListRecordings().value_or(std::vector<RecordingInfo>{}); }

    test::CTempFolder m_folder;
    std::string m_path = m_folder.File("history.sqlite");
    CHistoryWriter m_writer{{m_path, 10ms, {}}, nullptr};
    int64_t m_now = test::kDayStartMs;
    CLineRecorder m_recorder{m_writer, [this] { return m_now; }};
    std::unique_ptr<CHistoryStore> m_store;
};

TEST_F(LineRecorderTest, EachPolledConnectionIsOneRecordingFromConnectToDisconnect) {
    const LineValues values = test::ShowtimeSample(0, 1).values;
    m_recorder.BeginConnection("/dev/ttyUSB0");
    m_now += 5000;
    m_recorder.RecordStats(values);
    m_now += 3000;
    m_recorder.RecordStats(values);
    m_now += 1000;
    m_recorder.EndConnection();
    // A connection without a poll leaves nothing.
    m_recorder.BeginConnection("/dev/ttyUSB1");
    m_now += 60000;
    m_recorder.BeginConnection("/dev/ttyS0");
    m_now += 3000;
    m_recorder.RecordStats(values);
    m_now += 500;
    m_recorder.EndConnection();
    // Refreshes outside any connection (a view on its own) still make one recording.
    m_now += 10000;
    m_recorder.RecordStats(values);
    m_recorder.RecordStats(values);

    CHistoryStore& store = Stored();
    auto recordings = store.ListRecordings();
    ASSERT_TRUE(recordings);
    ASSERT_EQ(recordings->size(), 3u);
    const int64_t t0 = test::kDayStartMs;
    EXPECT_EQ((*recordings)[0], (RecordingInfo{(*recordings)[0].id, t0, t0 + 9000, "/dev/ttyUSB0", 2}));
    EXPECT_EQ((*recordings)[1], (RecordingInfo{(*recordings)[1].id, t0 + 69000, t0 + 72500, "/dev/ttyS0", 1}));
    EXPECT_EQ((*recordings)[2].port, "");
    EXPECT_EQ((*recordings)[2].samples, 2);
    auto samples = store.ReadSamples((*recordings)[0].id);
    ASSERT_TRUE(samples);
    EXPECT_EQ((*samples)[1], (LineSample{t0 + 8000, values}));
    // Two refreshes in the same millisecond get times one apart.
    samples = store.ReadSamples((*recordings)[2].id);
    ASSERT_TRUE(samples);
    EXPECT_EQ((*samples)[0].timeMs + 1, (*samples)[1].timeMs);
}

TEST_F(LineRecorderTest, SampleTimesOnlyGrowWhenTheClockIsSetBack) {
    m_recorder.BeginConnection("/dev/ttyUSB0");
    m_recorder.RecordStats({});
    m_now -= 3600000;
    m_recorder.RecordStats({});
    m_now += 3600000 + 3000;
    m_recorder.RecordStats({});
    m_recorder.EndConnection();
    auto recordings = Recordings();
    ASSERT_EQ(recordings.size(), 1u);
    auto samples = m_store->ReadSamples(recordings[0].id);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 3u);
    EXPECT_EQ((*samples)[0].timeMs, test::kDayStartMs);
    EXPECT_EQ((*samples)[1].timeMs, test::kDayStartMs + 1);
    EXPECT_EQ((*samples)[2].timeMs, test::kDayStartMs + 3000);
}

TEST_F(LineRecorderTest, ARefreshThatLeftTheValuesAloneIsNotStoredAgain) {
    const LineValues values = test::ShowtimeSample(0, 1).values;
    // The map's change number at the connection: what the previous connection left.
    m_recorder.BeginConnection("/dev/ttyUSB0", 41);
    m_recorder.RecordStats(values, 41);
    m_recorder.RecordStats(values, 42);
    m_recorder.RecordStats(values, 42);  // a line in training: the reply changed nothing
    m_recorder.RecordStats(values, 43);
    m_recorder.EndConnection();
    auto recordings = Recordings();
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(recordings[0].samples, 2);
}

TEST_F(LineRecorderTest, BitTablesAreKeptAtMostOnceAMinutePerRecording) {
    m_recorder.BeginConnection("/dev/ttyUSB0");
    for (int i = 0; i < 45; ++i) {  // 45 refreshes 3 s apart: at 0, 60 and 120 s
        m_recorder.RecordBits({static_cast<uint16_t>(i)});
        m_now += 3000;
    }
    // A new connection keeps its first table at once.
    m_recorder.BeginConnection("/dev/ttyUSB0");
    m_recorder.RecordBits({99});
    m_recorder.EndConnection();
    auto recordings = Recordings();
    ASSERT_EQ(recordings.size(), 2u);
    auto first = m_store->ReadBits(recordings[0].id);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 3u);
    EXPECT_EQ((*first)[1], (BitTable{test::kDayStartMs + 60000, {20}}));
    EXPECT_EQ((*first)[2].bits, std::vector<uint16_t>{40});
    EXPECT_EQ(m_store->ReadBits(recordings[1].id), (std::vector<BitTable>{{test::kDayStartMs + 135000, {99}}}));
}

}  // namespace
}  // namespace xdsl
