/*
 * Simulates a DSL line that is read by polling and prints its state as driver-style text. The
 * LineModel constructor enters the plan's first state, and Enter either clears the session or has
 * TrainSession draw a new one: attenuation, then bits per tone, then attainable and actual rates,
 * then margins. Each Advance call counts one poll, moves the cycle plan along and, in showtime,
 * lets AgeSession drift the margins and raise the counters. StatsText and BitsText only read that
 * session. LineModel passes one seeded random source throughout, so the order of the draws decides
 * the results.
 */
#include "line_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "text_format.h"

namespace xdsltm::sim {
namespace {

// Order matters: the first entry serves both fixed showtime plans, and the cycle plan walks the
// table from top to bottom. The rate caps are multiples of kRateStepKbps, so a capped rate still
// lies on a step.
constexpr DslStandard kStandards[] = {
    {"ADSL2+", 511, 31, 24544, 1184},       {"G.DMT", 255, 31, 8128, 896},  {"ADSL2", 255, 31, 12032, 1184},
    {"ADSL2+AnnexM", 511, 63, 24544, 3296}, {"T1.413", 255, 31, 8128, 640}, {"G.lite", 127, 31, 1536, 512},
};

constexpr int kFirstUpTone = 6;
constexpr int kGuardTones = 6;         // unloaded tones between the upstream and downstream bands
constexpr double kSymbolsPerMs = 4.0;  // DMT symbol rate: one bit per tone and symbol is 4 kbps
constexpr double kCodingGapDb = 9.8;
constexpr int kRateStepKbps = 32;

int RoundDownToStep(double kbps) {
    // The cast drops the fraction, so 100 kbps becomes 96. The lower bound of one step keeps rates
    // above zero, which MarginFor needs for its division and logarithm.
    return std::max(kRateStepKbps, static_cast<int>(kbps / kRateStepKbps) * kRateStepKbps);
}

// Bits a tone carries at the given signal-to-noise ratio and target margin; a tone below two bits stays unloaded.
int BitsForSnr(double snrDb, double marginDb) {
    // Each further bit costs 3.01 dB. At 40 dB and a 6 dB margin, 24.2 / 3.01 gives 8 bits; at
    // that margin a tone needs about 21.8 dB to be loaded at all.
    const int bits = static_cast<int>(std::floor((snrDb - kCodingGapDb - marginDb) / 3.01));
    return bits < 2 ? 0 : std::min(bits, 15);
}

void FillDownstreamBits(RandomSource& rng, Session& session, int firstTone) {
    const int lastTone = session.standard->lastDownTone;
    for (int tone = firstTone; tone <= lastTone; ++tone) {
        // Loss grows with the square root of the tone number, so attnDn is the loss at tone 96 and
        // tone 384 loses twice as much.
        const double loss = session.attnDn * std::sqrt(tone / 96.0);
        // The penalty at the lower band edge starts at 14 dB and fades to about 5 dB five tones
        // further up.
        const double bandEdge = 14.0 * std::exp(-(tone - firstTone) / 5.0);
        const double snr = 85.0 - loss - bandEdge + rng.Real(-1.5, 1.5);
        session.bits[tone] = static_cast<std::uint8_t>(BitsForSnr(snr, 6.0));
    }
    // Narrow-band radio interference knocks out a few tones.
    const int notches = rng.Between(1, 3);
    // The width test leaves room for the centre range below, whose distance from both band ends
    // exceeds the largest half width, so a notch stays inside the band.
    for (int n = 0; n < notches && lastTone - firstTone > 40; ++n) {
        const int centre = rng.Between(firstTone + 20, lastTone - 10);
        const int halfWidth = rng.Between(1, 3);
        for (int tone = centre - halfWidth; tone <= centre + halfWidth; ++tone) {
            session.bits[tone] = tone == centre ? 0 : static_cast<std::uint8_t>(session.bits[tone] / 3);
        }
    }
}

// Returns only a total and leaves session.bits alone. That array therefore holds downstream bits
// only, and TrainSession can sum all of it for the downstream rate.
int UpstreamBitSum(RandomSource& rng, const Session& session) {
    int sum = 0;
    for (int tone = kFirstUpTone; tone <= session.standard->lastUpTone; ++tone) {
        const double snr = 66.0 - session.attnUp * std::sqrt(tone / 20.0) + rng.Real(-1.5, 1.5);
        sum += BitsForSnr(snr, 6.0);
    }
    return sum;
}

// Gives 6 dB when the line runs at its attainable rate and more as the rate drops: at 80 percent
// of the maximum, 30 * log10(1.25) adds about 2.9 dB.
double MarginFor(int maxKbps, int rateKbps) {
    return 6.0 + 30.0 * std::log10(static_cast<double>(maxKbps) / rateKbps);
}

}  // namespace

std::span<const DslStandard> Standards() {
    return kStandards;
}

// The "cycle" plan: the states it passes through and how many polls each lasts.
const LineModel::CycleStep LineModel::kCycle[] = {
    {State::kHandshake, 1}, {State::kTraining, 1}, {State::kShowtime, 8}, {State::kIdle, 1}};

// The session keeps a pointer to the standard, so the standard must outlive it; the entries of
// kStandards do. Adding or moving a random draw changes every value drawn after it for the same
// seed.
Session TrainSession(RandomSource& rng, const DslStandard& standard, bool fast) {
    Session session;
    session.standard = &standard;
    session.fast = fast;
    session.attnDn = std::round(rng.Real(4.0, 52.0) * 10.0) / 10.0;
    session.attnUp = std::round((session.attnDn * 0.45 + rng.Real(0.5, 2.0)) * 10.0) / 10.0;
    session.pwrDn = rng.Real(19.0, 20.4) - (session.attnDn < 12.0 ? 2.5 : 0.0);
    session.pwrUp = rng.Real(11.6, 12.7);

    // With upstream ending at tone 31, downstream starts at 38.
    FillDownstreamBits(rng, session, standard.lastUpTone + 1 + kGuardTones);
    int downBits = 0;
    for (const std::uint8_t bits : session.bits) {
        downBits += bits;
    }
    const int upBits = UpstreamBitSum(rng, session);
    // For example, 5000 bits give 19000 kbps after the 5 percent deduction, rounded down to 18976.
    // A standard capped at 8128 would report 8128 instead.
    session.maxBaseDn = std::min(standard.capDownKbps, RoundDownToStep(downBits * kSymbolsPerMs * 0.95));
    session.maxBaseUp = std::min(standard.capUpKbps, RoundDownToStep(upBits * kSymbolsPerMs * 0.95));
    session.maxDn = session.maxBaseDn;
    session.maxUp = session.maxBaseUp;
    // The factors stay below one, so the rate does not exceed the attainable maximum or the cap.
    // AgeSession relies on this for the bounds of its clamp.
    session.rateDn = RoundDownToStep(session.maxBaseDn * rng.Real(0.78, 0.97));
    session.rateUp = RoundDownToStep(session.maxBaseUp * rng.Real(0.85, 0.99));
    // The base margins stay fixed for the life of the session; AgeSession moves snrDn and snrUp
    // around them.
    session.snrBaseDn = std::round((MarginFor(session.maxBaseDn, session.rateDn) + rng.Real(-0.4, 0.4)) * 10) / 10;
    session.snrBaseUp = std::round((MarginFor(session.maxBaseUp, session.rateUp) + rng.Real(-0.4, 0.4)) * 10) / 10;
    session.snrDn = session.snrBaseDn;
    session.snrUp = session.snrBaseUp;

    if (fast) {
        session.delayDn = session.delayUp = 0.25;
    } else {
        // The delays are picked so that the depths StatsText derives come out whole: four times 4,
        // 8 or 16 is 16, 32 or 64. Upstream draws use only the first two entries of each table.
        static constexpr double kInpChoices[] = {0.5, 1.0, 2.0};
        static constexpr double kDelayChoices[] = {4.0, 8.0, 16.0};
        session.inpDn = kInpChoices[rng.Between(0, 2)];
        session.inpUp = kInpChoices[rng.Between(0, 1)];
        session.delayDn = kDelayChoices[rng.Between(0, 2)];
        session.delayUp = kDelayChoices[rng.Between(0, 1)];
    }
    return session;
}

// Advances the session by one poll, which stands for three seconds of line time. It needs a
// session made by TrainSession, because it reads the standard's cap.
void AgeSession(RandomSource& rng, Session& session) {
    constexpr int kSeconds = 3;
    // A random walk in tenths of a dB, held within 0.8 dB of the trained margin so that it cannot
    // wander off over a long run.
    session.snrDn =
        std::clamp(session.snrDn + 0.1 * rng.Between(-2, 2), session.snrBaseDn - 0.8, session.snrBaseDn + 0.8);
    session.snrUp =
        std::clamp(session.snrUp + 0.1 * rng.Between(-1, 1), session.snrBaseUp - 0.5, session.snrBaseUp + 0.5);
    // The attainable rate follows the margin: about one rate step per tenth of a dB.
    const int stepsDn = static_cast<int>(std::lround((session.snrDn - session.snrBaseDn) * 10.0));
    // A margin 0.3 dB above its base adds three steps, 96 kbps. The result never falls below the
    // running rate or rises above the standard's cap. The upstream maximum stays as trained.
    session.maxDn =
        std::clamp(session.maxBaseDn + stepsDn * kRateStepKbps, session.rateDn, session.standard->capDownKbps);

    session.seconds += kSeconds;
    // Integer division: 12000 / 68 adds 176 per poll.
    session.superframesDn += kSeconds * 4000 / 68;
    session.superframesUp += kSeconds * 4000 / 68;
    // A cell is 53 bytes, or 424 bits, so 8000 kbps over three seconds adds 56603 cells.
    session.cellsDn += static_cast<std::uint64_t>(session.rateDn) * 1000 * kSeconds / 424;
    session.cellsUp += static_cast<std::uint64_t>(session.rateUp) * 1000 * kSeconds / 424;
    // The draw tops out at a quarter of the rate, so data cells grow by far less than total cells:
    // at 8000 kbps at most 3000 per poll.
    session.dataCellsDn += static_cast<std::uint64_t>(rng.Between(0, session.rateDn / 4)) * kSeconds / 2;
    session.dataCellsUp += static_cast<std::uint64_t>(rng.Between(0, session.rateUp / 4)) * kSeconds / 2;

    // Errors come more often on a line that trained with little margin.
    const double errorChance = session.snrDn < 7.5 ? 0.5 : 0.12;
    session.rsCorrDn += static_cast<std::uint64_t>(rng.Between(0, session.fast ? 2 : 40));
    session.rsCorrUp += static_cast<std::uint64_t>(rng.Between(0, 3));
    // One burst feeds several counters together, so header errors, bit errors and errored seconds
    // rise in the same poll. It counts as one errored second whatever its size.
    if (rng.Chance(errorChance)) {
        const auto burst = static_cast<std::uint64_t>(rng.Between(1, 6));
        session.hecDn += burst;
        session.bitErrorsDn += burst * static_cast<std::uint64_t>(rng.Between(3, 30));
        session.rsUncorrDn += static_cast<std::uint64_t>(rng.Between(0, 2));
        session.esDn += 1;
    }
    // Upstream errors also depend on the downstream margin, at a quarter of the chance: 0.125 or
    // 0.03.
    if (rng.Chance(errorChance / 4)) {
        session.hecUp += 1;
        session.bitErrorsUp += static_cast<std::uint64_t>(rng.Between(1, 12));
        session.esUp += 1;
    }
    if (rng.Chance(0.01)) {
        session.ocdDn += 1;
        session.sesDn += 1;
    }
    if (rng.Chance(0.003)) {
        session.lcdDn += 1;
    }
}

// Matches the whole text, including case; anything else, even an empty string, gives nullopt.
std::optional<LinePlan> ParseLinePlan(std::string_view text) {
    if (text == "showtime-fast") {
        return LinePlan::kShowtimeFast;
    }
    if (text == "showtime-interleaved") {
        return LinePlan::kShowtimeInterleaved;
    }
    if (text == "idle") {
        return LinePlan::kIdle;
    }
    if (text == "training") {
        return LinePlan::kTraining;
    }
    if (text == "cycle") {
        return LinePlan::kCycle;
    }
    return std::nullopt;
}

// Enter runs in the body because it reads m_plan and may draw from m_rng, which must both be set
// by then.
LineModel::LineModel(LinePlan plan, std::uint64_t seed) : m_plan(plan), m_rng(seed) {
    switch (plan) {
        case LinePlan::kShowtimeFast:
        case LinePlan::kShowtimeInterleaved:
            Enter(State::kShowtime);
            break;
        case LinePlan::kIdle:
            Enter(State::kIdle);
            break;
        case LinePlan::kTraining:
            Enter(State::kTraining);
            break;
        case LinePlan::kCycle:
            Enter(kCycle[0].state);
            break;
    }
}

// Restarts the poll count and replaces the whole session, so rates and counters never carry over
// from one state to the next.
void LineModel::Enter(State state) {
    m_state = state;
    m_pollsInState = 0;
    if (state != State::kShowtime) {
        m_session = Session{};
        return;
    }
    const auto standards = Standards();
    // In the cycle plan an odd session count trains fast and an even one interleaved. As the table
    // has six entries, each standard keeps the same path on every round: counts 1 and 7 both give
    // G.DMT, fast.
    const bool fast = m_plan == LinePlan::kShowtimeFast || (m_plan == LinePlan::kCycle && m_sessionsTrained % 2 == 1);
    const DslStandard& standard = m_plan == LinePlan::kCycle
                                      ? standards[static_cast<std::size_t>(m_sessionsTrained) % standards.size()]
                                      : standards[0];
    m_session = TrainSession(m_rng, standard, fast);
    // Counted only after the path and the standard have been chosen from the old value.
    ++m_sessionsTrained;
}

// Call once per poll. A step with one poll survives the first call and is left on the second; a
// session that has just been trained is aged in the same call.
void LineModel::Advance() {
    ++m_pollsInState;
    if (m_plan == LinePlan::kCycle && m_pollsInState > kCycle[m_cycleStep].polls) {
        m_cycleStep = (m_cycleStep + 1) % std::size(kCycle);
        Enter(kCycle[m_cycleStep].state);
        // Enter reset the count to zero, but this call is already the new state's first poll.
        // Without this line each later step would last one poll too long.
        m_pollsInState = 1;
    }
    if (m_state == State::kShowtime) {
        AgeSession(m_rng, m_session);
    }
}

const char* LineModel::StatusText(State state) {
    switch (state) {
        case State::kIdle:
            return "Idle";
        case State::kHandshake:
            return "G.994 Handshake";
        case State::kTraining:
            return "Training";
        case State::kShowtime:
            return "Showtime";
    }
    // Reached only for a value outside the enumerators.
    return "Idle";
}

std::string LineModel::StatsText() const {
    const Session& s = m_session;
    const bool up = m_state == State::kShowtime;
    // At 8000 kbps this is 250 + 1 = 251, and the K line then prints 251(252). Outside showtime
    // the derived framing values are zero.
    const int kDn = up ? s.rateDn / 32 + 1 : 0;
    const int kUp = up ? s.rateUp / 32 + 1 : 0;
    const int rDn = up ? (s.fast ? 0 : 16) : 0;
    const int rUp = up ? (s.fast ? 0 : 8) : 0;
    const int dDn = up ? (s.fast ? 1 : static_cast<int>(s.delayDn * 4)) : 0;
    const int dUp = up ? (s.fast ? 1 : static_cast<int>(s.delayUp * 2)) : 0;
    std::string text;
    text += "adsl: ADSL driver and PHY status\r\n";
    text += Format("Status: %s\r\n", StatusText(m_state));
    text += "Retrain Reason:\t0\r\n";
    text += Format("Max:\tUpstream rate = %d Kbps, Downstream rate = %d Kbps\r\n", s.maxUp, s.maxDn);
    text += Format("Path:\t%d, Upstream rate = %d Kbps, Downstream rate = %d Kbps\r\n\r\n", s.fast ? 1 : 0, s.rateUp,
                   s.rateDn);
    text += Format("Link Power State:\t%s\r\n", up ? "L0" : "L3");
    // The showtime test comes first because s.standard is only set by training. A non-empty
    // m_modeText replaces the standard's name.
    text += "Mode:\t\t\t" +
            (!up                  ? std::string("-")
             : m_modeText.empty() ? std::string(s.standard->name)
                                  : m_modeText) +
            "\r\n";
    text += Format("Channel:\t\t%s\r\n", s.fast ? "Fast" : "Interleave");
    text += Format("Trellis:\t\t%s\r\n", up ? "U:ON /D:ON" : "U:OFF /D:OFF");
    text += Format("Line Defects:\t\t%s\r\n", up ? "No Defect" : "LOS LOF");
    text += "\t\tDown\t\tUp\r\n";
    text += Format("SNR (dB):\t %.1f\t\t %.1f\r\n", s.snrDn, s.snrUp);
    text += Format("Attn(dB):\t %.1f\t\t %.1f\r\n", s.attnDn, s.attnUp);
    text += Format("Pwr(dBm):\t %.1f\t\t %.1f\r\n", s.pwrDn, s.pwrUp);
    text += Format("Max(Kbps):\t%d\t\t%d\r\n", s.maxDn, s.maxUp);
    text += Format("Rate (Kbps):\t%d\t\t%d\r\n\r\n", s.rateDn, s.rateUp);
    text += "\t\t\tG.dmt framing\r\n";
    text += Format("K:\t\t%d(%d)\t\t%d\r\n", kDn, kDn + (up ? 1 : 0), kUp);
    text += Format("R:\t\t%d\t\t%d\r\n", rDn, rUp);
    text += Format("S:\t\t%d\t\t%d\r\n", up ? 1 : 0, up ? 4 : 0);
    text += Format("D:\t\t%d\t\t%d\r\n\r\n", dDn, dUp);
    text += "\t\t\tCounters\r\n";
    // One counter line: the label, the downstream and upstream counts, the line end.
    auto counters = [&text](const char* label, unsigned long long dn, unsigned long long up, const char* end) {
        // The parameters convert each count to unsigned long long, the type %llu expects, so the
        // calls need no casts. Here up is the upstream count, not the showtime flag.
        text += Format("%s%llu\t\t%llu%s", label, dn, up, end);
    };
    counters("SF:\t\t", s.superframesDn, s.superframesUp, "\r\n");
    counters("RSCorr:\t\t", s.rsCorrDn, s.rsCorrUp, "\r\n");
    counters("RSUnCorr:\t", s.rsUncorrDn, s.rsUncorrUp, "\r\n\r\n");
    counters("HEC:\t\t", s.hecDn, s.hecUp, "\r\n");
    counters("OCD:\t\t", s.ocdDn, s.ocdUp, "\r\n");
    counters("LCD:\t\t", s.lcdDn, s.lcdUp, "\r\n");
    counters("Total Cells:\t", s.cellsDn, s.cellsUp, "\r\n");
    counters("Data Cells:\t", s.dataCellsDn, s.dataCellsUp, "\r\n");
    counters("Bit Errors:\t", s.bitErrorsDn, s.bitErrorsUp, "\r\n\r\n");
    counters("ES:\t\t", s.esDn, s.esUp, "\r\n");
    counters("SES:\t\t", s.sesDn, s.sesUp, "\r\n");
    text += Format("AS:\t\t%llu\r\n\r\n", static_cast<unsigned long long>(s.seconds));
    text += Format("INP:\t\t%.2f\t\t%.2f\r\n", s.inpDn, s.inpUp);
    // The downstream value varies slightly with the rate: a kDn of 251 leaves remainder 6 and
    // prints 16.06.
    text += Format("PER:\t\t%.2f\t\t%.2f\r\n", up ? 16.0 + kDn % 7 * 0.01 : 0.0, up ? 15.94 : 0.0);
    text += Format("delay:\t\t%.2f\t\t%.2f\r\n", s.delayDn, s.delayUp);
    text += Format("OR:\t\t%.2f\t\t%.2f\r\n\r\n", up ? 32.0 : 0.0, up ? 8.0 : 0.0);
    // One swap per 30 seconds of line time, which is every tenth aged poll; the division drops any
    // remainder.
    text += Format("Bitswap:\t%llu/%llu\t\t0/0\r\n", static_cast<unsigned long long>(s.seconds / 30),
                   static_cast<unsigned long long>(s.seconds / 30));
    return text;
}

std::string LineModel::BitsText(int tones) const {
    std::string text = "Tone number\tBit Allocation\r\n";
    // Clamping must precede the reserve, where a negative count would turn into a huge size. A
    // request for zero tones still yields one line.
    tones = std::clamp(tones, 1, kMaxToneLines);
    text.reserve(static_cast<std::size_t>(tones) * 9);
    for (int tone = 0; tone < tones; ++tone) {
        // Tones past the end of the array print as zero, so the table can be longer than
        // kToneCount without reading outside it.
        const int bits = tone < kToneCount ? m_session.bits[static_cast<std::size_t>(tone)] : 0;
        text += Format("%d\t%d\r\n", tone, bits);
    }
    return text;
}

}  // namespace xdsltm::sim
