#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line_model.h"
#include "record_store.h"

namespace xdsltm::sim {

inline constexpr std::size_t kSettingsSize = 94;

// How the simulated tester is set up at start.
struct TesterConfig {
    LinePlan line = LinePlan::kShowtimeInterleaved;
    std::uint64_t seed = 1;
    std::string keepAliveWord = "tulep";
    int notReadyAtStart = 0;  // handshake requests answered "not ready" after start
    int filledRecords = kRecordCount;
    std::set<int> withheldRecords;     // record numbers whose requests are never answered
    std::set<std::string> mutedLines;  // console lines that are logged but never answered
    int tones = kToneCount;            // tone lines of the bit-allocation reply
    bool marksInside = false;          // end marks inside records' bits and checksums and settings texts
    std::string modeText;              // bytes of the statistics' Mode line in showtime; empty: the standard
    // Settings read requests after start that get no answer; kEveryRequest: none is answered.
    int unansweredSettingsReads = 0;
};

inline constexpr int kEveryRequest = std::numeric_limits<int>::max();

// One reply the tester sends: console text ending in the prompt, or a device frame.
struct Reply {
    enum class Kind { kText, kFrame };
    Kind kind;
    std::vector<std::uint8_t> bytes;
};

// Protocol engine of the simulated tester: consumes the bytes the program sends (console lines and device
// frames, in any split) and produces the replies. It keeps the line, the stored records and the settings.
class Tester {
  public:
    // Receives one log entry per received item, without time stamp ("RX LINE tulep").
    using LogSink = std::function<void(std::string_view entry)>;

    explicit Tester(TesterConfig config, LogSink log = {});

    // Takes the next received bytes and returns the replies they complete, in order.
    std::vector<Reply> Consume(std::span<const std::uint8_t> bytes);

  private:
    void ProcessPending(std::vector<Reply>& replies);
    bool TakeFrame(std::vector<Reply>& replies);
    void TakeLine(std::string_view line, std::vector<Reply>& replies);
    void DropGarbage(std::string_view bytes);
    void FlushGarbage();
    void HandleFrame(std::span<const std::uint8_t> frame, std::vector<Reply>& replies);
    void HandleSettingsWrite(std::span<const std::uint8_t> record, std::vector<Reply>& replies);
    // Replaces end marks in the stored settings and keeps them out of the checksum.
    void SanitiseSettings();
    Reply TextReply(std::string_view echo, std::string_view answer) const;
    void Log(std::string_view entry) const;

    TesterConfig m_config;
    LogSink m_log;
    LineModel m_line;
    RecordStore m_records;
    std::array<std::uint8_t, kSettingsSize> m_settings{};
    int m_notReadyLeft = 0;
    int m_settingsReadsToIgnore = 0;
    std::string m_pending;  // received bytes not yet understood
    std::string m_garbage;  // start of the dropped bytes, logged as one entry
    std::size_t m_garbageCount = 0;
};

}  // namespace xdsltm::sim
