#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "random_source.h"

namespace xdsltm::sim {

inline constexpr int kToneCount = 512;
inline constexpr int kMaxToneLines = 4096;

// A DSL standard the simulated modem can train in, with the band and rate limits it imposes.
struct DslStandard {
    const char* name;
    int lastDownTone;
    int lastUpTone;
    int capDownKbps;
    int capUpKbps;
};

// The standards the modem knows, in the order the cycling line uses them.
std::span<const DslStandard> Standards();

// One trained connection: figures fixed while it lasts, a noise margin that wanders and counters that grow.
struct Session {
    const DslStandard* standard = nullptr;
    bool fast = false;
    std::array<std::uint8_t, kToneCount> bits{};
    double attnDn = 0, attnUp = 0, pwrDn = 0, pwrUp = 0;
    double snrBaseDn = 0, snrBaseUp = 0, snrDn = 0, snrUp = 0;
    int maxBaseDn = 0, maxBaseUp = 0, maxDn = 0, maxUp = 0;
    int rateDn = 0, rateUp = 0;
    double inpDn = 0, inpUp = 0, delayDn = 0, delayUp = 0;
    std::uint64_t seconds = 0, superframesDn = 0, superframesUp = 0;
    std::uint64_t rsCorrDn = 0, rsCorrUp = 0, rsUncorrDn = 0, rsUncorrUp = 0;
    std::uint64_t hecDn = 0, hecUp = 0, ocdDn = 0, ocdUp = 0, lcdDn = 0, lcdUp = 0;
    std::uint64_t cellsDn = 0, cellsUp = 0, dataCellsDn = 0, dataCellsUp = 0, bitErrorsDn = 0, bitErrorsUp = 0;
    std::uint64_t esDn = 0, esUp = 0, sesDn = 0, sesUp = 0;
};

// Trains a new connection on a line of random length: bit loading, rates and line figures that fit together.
Session TrainSession(RandomSource& rng, const DslStandard& standard, bool fast);

// Lets one poll interval (about 3 s) pass: the noise margin and attainable rate drift, counters grow.
void AgeSession(RandomSource& rng, Session& session);

// How the simulated line behaves over the polls.
enum class LinePlan { kShowtimeFast, kShowtimeInterleaved, kIdle, kTraining, kCycle };

std::optional<LinePlan> ParseLinePlan(std::string_view text);

// The modem's line as the console reports it: moves on by one step per poll and prints the statistics and
// bit-allocation texts for its current state.
class LineModel {
  public:
    LineModel(LinePlan plan, std::uint64_t seed);

    // One poll of the console: the line state and the figures move on.
    void Advance();

    // Puts `text` (any bytes) in place of the standard's name on the Mode line in showtime, so that
    // tests can send hostile text; empty keeps the name.
    void SetModeText(std::string text) { m_modeText = std::move(text); }

    // Statistics text after the echoed command, up to (not including) the prompt.
    std::string StatsText() const;

    // Bit-allocation text after the echoed command, up to (not including) the prompt: one line for
    // each of the first `tones` tones (1 to kMaxToneLines); tones past the 512 the modem has carry 0.
    std::string BitsText(int tones = kToneCount) const;

  private:
    enum class State { kIdle, kHandshake, kTraining, kShowtime };
    // One stage of the "cycle" plan and how many polls it lasts.
    struct CycleStep {
        State state;
        int polls;
    };
    static const CycleStep kCycle[4];

    void Enter(State state);
    static const char* StatusText(State state);

    LinePlan m_plan;
    std::string m_modeText;
    RandomSource m_rng;
    State m_state = State::kIdle;
    int m_pollsInState = 0;
    std::size_t m_cycleStep = 0;
    int m_sessionsTrained = 0;
    Session m_session;
};

}  // namespace xdsltm::sim
