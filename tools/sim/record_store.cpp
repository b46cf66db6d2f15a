#include "record_store.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "device_frame.h"
#include "line_model.h"
#include "random_source.h"
#include "text_format.h"

namespace xdsltm::sim {
namespace {

constexpr std::size_t kPayloadSize = kRecordFrameSize - kFrameOverhead;

// Field positions in frame offsets, as the program reads them; the payload starts at frame offset 6.
struct Field {
    std::size_t offset;
    std::size_t width;
};
constexpr Field kStatus{6, 10};
constexpr Field kTestDate{16, 9};  // not read by the program: the date of the test, "YYYYMMDD"
constexpr Field kMode{25, 13};
constexpr Field kRateUp{38, 5}, kRateDn{43, 5}, kMaxUp{48, 5}, kMaxDn{53, 5};
constexpr Field kAttnUp{58, 7}, kAttnDn{65, 7}, kSnrUp{72, 7}, kSnrDn{79, 7}, kPwrUp{86, 7}, kPwrDn{93, 7};
constexpr Field kInpUp{100, 8}, kInpDn{108, 8}, kHecUp{116, 8}, kHecDn{124, 8}, kOcdUp{132, 8}, kOcdDn{140, 8};
constexpr Field kLcdUp{148, 8}, kLcdDn{156, 8}, kDelayUp{164, 8}, kDelayDn{172, 8};
constexpr std::size_t kBitsOffset = 180;
constexpr std::size_t kPathFlagOffset = 436;
constexpr std::size_t kTextAreaEnd = kBitsOffset;
// The tone pair loaded with 3 and 14 bits when end marks are wanted inside records: tones 200 and 201.
constexpr std::size_t kMarkTonePair = 100;

// Writes text left-aligned into a blank field, cut to the field's width.
void Put(std::vector<std::uint8_t>& payload, Field field, std::string_view text) {
    const std::size_t length = std::min(text.size(), field.width);
    std::copy_n(text.begin(), length, payload.begin() + static_cast<std::ptrdiff_t>(field.offset - kFrameHeaderSize));
}

std::string Count(std::uint64_t value) {
    return Format("%llu", static_cast<unsigned long long>(std::min<std::uint64_t>(value, 99999999)));
}

// Date of record n: the newest record is number 1, each older one one to three days before it.
std::string TestDate(RandomSource& rng, int& dayOfYear) {
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    int day = dayOfYear;
    while (day > kMonthDays[month]) {
        day -= kMonthDays[month];
        ++month;
    }
    dayOfYear = std::max(1, dayOfYear - rng.Between(1, 3));
    return Format("2010%02d%02d", month + 1, day);
}

std::vector<std::uint8_t> FilledPayload(RandomSource& rng, int number, int& dayOfYear, bool marksInside) {
    std::vector<std::uint8_t> payload(kPayloadSize, 0);
    std::fill_n(payload.begin(), kTextAreaEnd - kFrameHeaderSize, ' ');
    Put(payload, kTestDate, TestDate(rng, dayOfYear));

    // About one test in six found the line down.
    if (rng.Chance(0.16)) {
        Put(payload, kStatus, "linking");
        Put(payload, kMode, "-");
        for (const Field field :
             {kRateUp, kRateDn, kMaxUp, kMaxDn, kAttnUp, kAttnDn, kSnrUp, kSnrDn, kPwrUp,   kPwrDn,
              kInpUp,  kInpDn,  kHecUp, kHecDn, kOcdUp,  kOcdDn,  kLcdUp, kLcdDn, kDelayUp, kDelayDn}) {
            Put(payload, field, "0");
        }
        return payload;
    }

    const auto standards = Standards();
    const DslStandard& standard =
        standards[static_cast<std::size_t>(rng.Between(0, static_cast<int>(standards.size()) - 1))];
    Session session = TrainSession(rng, standard, rng.Chance(0.35));
    const int polls = rng.Between(1, 400);
    for (int poll = 0; poll < polls; ++poll) {
        AgeSession(rng, session);
    }
    // Now and then a test ran on a badly disturbed line, with counters that fill their fields.
    if (number % 17 == 0) {
        session.hecDn += 12345678;
        session.ocdDn += 4321;
    }

    Put(payload, kStatus, "Connected");
    Put(payload, kMode, standard.name);
    Put(payload, kRateUp, Format("%d", session.rateUp));
    Put(payload, kRateDn, Format("%d", session.rateDn));
    Put(payload, kMaxUp, Format("%d", session.maxUp));
    Put(payload, kMaxDn, Format("%d", session.maxDn));
    Put(payload, kAttnUp, Format("%.1f", session.attnUp));
    Put(payload, kAttnDn, Format("%.1f", session.attnDn));
    Put(payload, kSnrUp, Format("%.1f", session.snrUp));
    Put(payload, kSnrDn, Format("%.1f", session.snrDn));
    Put(payload, kPwrUp, Format("%.1f", session.pwrUp));
    Put(payload, kPwrDn, Format("%.1f", session.pwrDn));
    Put(payload, kInpUp, Format("%.2f", session.inpUp));
    Put(payload, kInpDn, Format("%.2f", session.inpDn));
    Put(payload, kHecUp, Count(session.hecUp));
    Put(payload, kHecDn, Count(session.hecDn));
    Put(payload, kOcdUp, Count(session.ocdUp));
    Put(payload, kOcdDn, Count(session.ocdDn));
    Put(payload, kLcdUp, Count(session.lcdUp));
    Put(payload, kLcdDn, Count(session.lcdDn));
    Put(payload, kDelayUp, Format("%.2f", session.delayUp));
    Put(payload, kDelayDn, Format("%.2f", session.delayDn));

    // Two tones per byte, the lower tone in the high half. The pair 3/14 forms the end mark 0x3E: unless end
    // marks are wanted, the second tone is loaded one bit lower there; if they are, one pair is always 3/14.
    for (std::size_t k = 0; k < kToneCount / 2; ++k) {
        auto byte = static_cast<std::uint8_t>((session.bits[2 * k] << 4) | session.bits[2 * k + 1]);
        if (marksInside && k == kMarkTonePair) {
            byte = kEndMark;
        } else if (byte == kEndMark && !marksInside) {
            byte = 0x3D;
        }
        payload[kBitsOffset - kFrameHeaderSize + k] = byte;
    }
    payload[kPathFlagOffset - kFrameHeaderSize] = session.fast ? 1 : 0;
    return payload;
}

std::vector<std::uint8_t> EmptyPayload() {
    std::vector<std::uint8_t> payload(kPayloadSize, 0);
    std::fill_n(payload.begin(), kTextAreaEnd - kFrameHeaderSize, ' ');
    return payload;
}

}  // namespace

RecordStore::RecordStore(std::uint64_t seed, int filledCount, bool marksInside) {
    RandomSource rng(seed ^ 0x5EC0'4D5ULL);
    int dayOfYear = 300;
    for (int number = 1; number <= kRecordCount; ++number) {
        const std::vector<std::uint8_t> payload =
            number <= filledCount ? FilledPayload(rng, number, dayOfYear, marksInside) : EmptyPayload();
        // Byte 3 echoes the record number. Should the checksum come out with an end-mark byte, byte 3 is sent
        // as 0 instead (the program files records by its own count), which moves the checksum off it. With end
        // marks wanted, byte 3 of every fifth record is chosen so that the checksum's low byte is one: byte 3
        // enters the sum once, so the low byte moves by its value.
        auto frame = BuildFrame(kTypeRecord, static_cast<std::uint8_t>(number), payload);
        if (marksInside && number % 5 == 0) {
            const auto low = static_cast<std::uint8_t>(EnvelopeChecksum(BuildFrame(kTypeRecord, 0, payload)) & 0xFF);
            frame = BuildFrame(kTypeRecord, static_cast<std::uint8_t>(low - kEndMark), payload);
        } else if (HasEarlyEndMark(frame) && !marksInside) {
            frame = BuildFrame(kTypeRecord, 0, payload);
        }
        m_frames[static_cast<std::size_t>(number - 1)] = std::move(frame);
    }
}

std::span<const std::uint8_t> RecordStore::Frame(int number) const {
    return m_frames[static_cast<std::size_t>(number - 1)];
}

}  // namespace xdsltm::sim
