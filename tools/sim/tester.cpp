/*
 * Splits the received byte stream into console lines and device frames and answers them from a
 * simulated line, stored records and a settings record. Consume appends to m_pending, and
 * ProcessPending hands each complete item to TakeLine or HandleFrame and keeps an unfinished tail
 * for the next call. Bytes that fit neither form are gathered as garbage and logged before the
 * next item is handled, so the log keeps the order of arrival. Replies are only collected here;
 * sending them is left to the caller. Settings and the not-ready and withheld-read counters last
 * between calls, so an answer can depend on earlier requests.
 */
#include "tester.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "device_frame.h"
#include "text_format.h"

namespace xdsltm::sim {
namespace {

constexpr std::size_t kMaxLineLength = 1024;
// A frame that claims more payload than this is treated as noise. Without the limit, a false start
// mark followed by a large length would hold back everything behind it.
constexpr std::size_t kMaxFramePayload = 512;
constexpr std::size_t kGarbageLogBytes = 64;
// Handshake requests answered "not ready" while the modem restarts after new settings were written.
constexpr int kNotReadyAfterWrite = 2;
constexpr std::uint8_t kSettingsRead = 1;
constexpr std::uint8_t kSettingsWrite = 2;
constexpr std::uint8_t kWriteAccepted = 0;
constexpr char kSanitised = '_';  // stands in for an end mark in stored settings

// Both commands are compared with the whole trimmed line, so case and inner spacing count: "adsl
// info --bits" only gets the usage text.
constexpr std::string_view kStatsCommand = "adsl info --stats";
constexpr std::string_view kBitsCommand = "adsl info --Bits";

// Settings record offsets (record-relative).
constexpr std::size_t kVpiOffset = 0, kVpiWidth = 3;
// The fields follow each other without gaps, so each width is the distance to the next offset: the
// password has 93 - 68 = 25 bytes, and the protocol byte at 93 is the last of the 94.
constexpr std::size_t kVciOffset = 3, kLanOffset = 8, kWanOffset = 23, kEncapsulationOffset = 41;
constexpr std::size_t kModeOffset = 42, kUserOffset = 43, kPasswordOffset = 68, kProtocolOffset = 93;

// Nothing is padded or checked: the text must fit its field, and the bytes behind a shorter text
// keep the blanks filled in before.
void PutText(std::array<std::uint8_t, kSettingsSize>& record, std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

// With `marksInside` the user name and the password hold the end mark.
std::array<std::uint8_t, kSettingsSize> DefaultSettings(bool marksInside) {
    std::array<std::uint8_t, kSettingsSize> record{};
    record.fill(' ');
    PutText(record, kVpiOffset, "  8");
    PutText(record, kVciOffset, "   35");
    PutText(record, kLanOffset, "192.168.1.1");
    PutText(record, kWanOffset, "www.example.com");
    record[kEncapsulationOffset] = 1;  // LLC
    record[kModeOffset] = 2;           // other than Annex M
    PutText(record, kUserOffset, marksInside ? "tech>01@dsl.example" : "tech01@dsl.example");
    PutText(record, kPasswordOffset, marksInside ? "line>4test>" : "line4test");
    record[kProtocolOffset] = 3;  // PPPoE
    return record;
}

// Console output keeps line breaks and tabs; other control bytes, bytes above ASCII and the prompt character
// (which would end the reply early at the receiver) are shown as '?'.
std::string ConsoleSafe(std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        const bool printable = byte >= 0x20 && byte < 0x7F && c != '>';
        if (!printable && c != '\r' && c != '\n' && c != '\t') {
            c = '?';
        }
    }
    return safe;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

enum class Scan { kIncomplete, kBad, kComplete };

// Looks at bytes starting with a frame start mark; on kComplete, size holds the frame's length.
Scan ScanFrame(std::string_view bytes, std::size_t& size) {
    // The second byte is tested as soon as it is there, so a stray start mark is dropped without
    // waiting for a whole header.
    if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[1]) != kFrameFixed) {
        return Scan::kBad;
    }
    if (bytes.size() < kFrameHeaderSize) {
        return Scan::kIncomplete;
    }
    const std::size_t payload = PayloadLength(AsBytes(bytes));
    if (payload > kMaxFramePayload) {
        return Scan::kBad;
    }
    size = payload + kFrameOverhead;
    if (bytes.size() < size) {
        return Scan::kIncomplete;
    }
    // The length decides where the frame ends, because the payload may itself hold end marks. The
    // checksum is left to HandleFrame, so a frame with a wrong sum is still consumed whole.
    const bool closed = static_cast<std::uint8_t>(bytes[size - 2]) == kFrameCr &&
                        static_cast<std::uint8_t>(bytes[size - 1]) == kEndMark;
    return closed ? Scan::kComplete : Scan::kBad;
}

}  // namespace

// The other members are built from m_config, not from the moved-from parameter, so m_config must
// stay declared before them.
Tester::Tester(TesterConfig config, LogSink log)
    : m_config(std::move(config)),
      m_log(std::move(log)),
      m_line(m_config.line, m_config.seed),
      m_records(m_config.seed, m_config.filledRecords, m_config.marksInside),
      m_settings(DefaultSettings(m_config.marksInside)),
      m_notReadyLeft(m_config.notReadyAtStart),
      m_settingsReadsToIgnore(m_config.unansweredSettingsReads) {
    m_line.SetModeText(m_config.modeText);
}

std::vector<Reply> Tester::Consume(std::span<const std::uint8_t> bytes) {
    std::vector<Reply> replies;
    m_pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ProcessPending(replies);
    FlushGarbage();
    return replies;
}

void Tester::ProcessPending(std::vector<Reply>& replies) {
    std::size_t start = 0;
    while (start < m_pending.size()) {
        const std::string_view rest = std::string_view(m_pending).substr(start);
        if (static_cast<std::uint8_t>(rest[0]) == kFrameStart) {
            std::size_t size = 0;
            const Scan scan = ScanFrame(rest, size);
            if (scan == Scan::kIncomplete) {
                // An unfinished frame stays in m_pending from its start mark on and is scanned
                // again when more bytes arrive.
                break;
            }
            if (scan == Scan::kBad) {
                // Not a frame after all: drop the start mark and look for the next item right behind it.
                DropGarbage(rest.substr(0, 1));
                start += 1;
                continue;
            }
            FlushGarbage();
            HandleFrame(AsBytes(rest.substr(0, size)), replies);
            start += size;
            continue;
        }
        // Whichever comes first decides: a newline completes the line, a frame start cuts it
        // short. For "he" followed by 0x7E, end is 2, "he" is dropped and the next round begins at
        // the mark.
        const std::size_t end = rest.find_first_of(std::string_view("\n\x7E", 2));
        if (end == std::string_view::npos) {
            // Up to 1024 bytes may wait for their newline; beyond that they are dropped, which
            // bounds m_pending.
            if (rest.size() > kMaxLineLength) {
                DropGarbage(rest);
                start = m_pending.size();
            }
            break;
        }
        if (rest[end] != '\n' || end > kMaxLineLength) {
            // A frame start inside a line, or an overlong line: the text so far is noise.
            DropGarbage(rest.substr(0, rest[end] == '\n' ? end + 1 : end));
            start += rest[end] == '\n' ? end + 1 : end;
            continue;
        }
        FlushGarbage();
        TakeLine(rest.substr(0, end), replies);
        start += end + 1;
    }
    // The loop works on views into m_pending, so the used bytes are removed only once it is done.
    m_pending.erase(0, start);
}

void Tester::DropGarbage(std::string_view bytes) {
    // Only the first 64 dropped bytes are kept for the log, while the count covers them all: with
    // 60 held, 10 more add 4 bytes to the text and 10 to the count.
    const std::size_t room = kGarbageLogBytes - std::min(kGarbageLogBytes, m_garbage.size());
    m_garbage.append(bytes.substr(0, room));
    m_garbageCount += bytes.size();
}

void Tester::FlushGarbage() {
    if (m_garbageCount == 0) {
        return;
    }
    Log(Format("RX GARBAGE %zu %s", m_garbageCount, HexBytes(AsBytes(m_garbage)).c_str()));
    m_garbage.clear();
    m_garbageCount = 0;
}

void Tester::TakeLine(std::string_view line, std::vector<Reply>& replies) {
    while (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::string_view command = Trim(line);
    const bool keepAlive = command == m_config.keepAliveWord;
    Log(Format("RX %s %s", keepAlive ? "KEEPALIVE" : "LINE", EscapeText(line).c_str()));
    // Muting comes after the RX entry and before any answer is chosen, so a muted line is still
    // logged, and the keep-alive word can be muted too.
    if (m_config.mutedLines.contains(std::string(command))) {
        Log("EV MUTED " + EscapeText(command));
        return;
    }

    std::string answer;
    const std::string_view word = command.substr(0, command.find_first_of(" \t"));
    if (command.empty()) {
        // An empty line only brings the prompt back.
    } else if (keepAlive) {
        answer = std::string(command) + ": command not found\r\n";
    } else if (command == kStatsCommand) {
        // The line model advances only on the two report commands, so its state moves with these
        // queries and not with time.
        m_line.Advance();
        answer = m_line.StatsText();
    } else if (command == kBitsCommand) {
        m_line.Advance();
        answer = m_line.BitsText(m_config.tones);
    } else if (word == "adsl") {
        answer = "Usage: adsl info --stats | adsl info --Bits\r\n";
    } else if (word == "help") {
        answer = "Commands: adsl help\r\n";
    } else {
        answer = ConsoleSafe(word) + ": command not found\r\n";
    }
    replies.push_back(TextReply(line, answer));
}

// The prompt must be the last byte and the only '>' the echo can contribute, hence the cleaned
// echo. The answer goes in as given. An empty line yields just a line break and the prompt.
Reply Tester::TextReply(std::string_view echo, std::string_view answer) const {
    const std::string text = ConsoleSafe(echo) + "\r\n" + std::string(answer) + ">";
    return Reply{Reply::Kind::kText, {text.begin(), text.end()}};
}

void Tester::HandleFrame(std::span<const std::uint8_t> frame, std::vector<Reply>& replies) {
    Log("RX FRAME " + LoggedFrame(frame));
    const std::size_t payloadSize = frame.size() - kFrameOverhead;
    // A frame ends with the checksum, high byte first, then the carriage return and the end mark.
    // Bytes 12 34 there give 0x1234.
    const auto carried = static_cast<std::uint16_t>((frame[frame.size() - 4] << 8) | frame[frame.size() - 3]);
    const std::uint16_t expected = EnvelopeChecksum(frame);
    if (carried != expected) {
        Log(Format("EV BADSUM expected %04X, frame ignored", expected));
        return;
    }
    const std::uint8_t type = frame[2];
    const std::uint8_t byte3 = frame[3];
    const auto payload = frame.subspan(kFrameHeaderSize, payloadSize);
    if (type == kTypeHandshake && byte3 == 1) {
        // Status 1 means not ready. With m_notReadyLeft at 2, three handshakes get 1, 1 and 0, and
        // the counter then stays at 0.
        const std::uint8_t status = m_notReadyLeft > 0 ? 1 : 0;
        m_notReadyLeft = std::max(0, m_notReadyLeft - 1);
        const std::uint8_t body[] = {status};
        replies.push_back(Reply{Reply::Kind::kFrame, BuildFrame(kTypeHandshake, 1, body)});
    } else if (type == kTypeRecord && byte3 >= 1 && byte3 <= kRecordCount) {
        if (m_config.withheldRecords.contains(byte3)) {
            Log(Format("EV WITHHELD record %d", byte3));
            return;
        }
        const auto record = m_records.Frame(byte3);
        replies.push_back(Reply{Reply::Kind::kFrame, {record.begin(), record.end()}});
    } else if (type == kTypeSettings && byte3 == kSettingsRead) {
        if (m_settingsReadsToIgnore > 0) {
            // kEveryRequest is never counted down, so it withholds answers for good; a count of 3
            // leaves three reads unanswered and the fourth gets the record.
            m_settingsReadsToIgnore -= m_settingsReadsToIgnore == kEveryRequest ? 0 : 1;
            Log("EV WITHHELD settings");
            return;
        }
        replies.push_back(Reply{Reply::Kind::kFrame, BuildFrame(kTypeSettings, kSettingsRead, m_settings)});
    } else if (type == kTypeSettings && byte3 == kSettingsWrite && payloadSize == kSettingsSize) {
        HandleSettingsWrite(payload, replies);
    } else {
        Log(Format("EV IGNORED frame type %u byte3 %u length %zu", type, byte3, payloadSize));
    }
}

// The caller has checked that the record has exactly kSettingsSize bytes, which the copy relies
// on.
void Tester::HandleSettingsWrite(std::span<const std::uint8_t> record, std::vector<Reply>& replies) {
    std::copy(record.begin(), record.end(), m_settings.begin());
    // With end marks wanted, the record is kept as written and sent back with any end mark it leads to.
    if (!m_config.marksInside) {
        SanitiseSettings();
    }
    Log("EV SETTINGS " + LoggedSettingsRecord(m_settings));
    // The larger count wins, so a write never shortens a longer not-ready run: 5 left stays 5, 0
    // becomes 2.
    m_notReadyLeft = std::max(m_notReadyLeft, kNotReadyAfterWrite);
    const std::uint8_t body[] = {kWriteAccepted};
    // The write is confirmed under kSettingsRead with a single status byte, where a read answer
    // carries the whole record.
    replies.push_back(Reply{Reply::Kind::kFrame, BuildFrame(kTypeSettings, kSettingsRead, body)});
}

void Tester::SanitiseSettings() {
    const auto marks = static_cast<int>(std::count(m_settings.begin(), m_settings.end(), kEndMark));
    if (marks > 0) {
        std::replace(m_settings.begin(), m_settings.end(), kEndMark, static_cast<std::uint8_t>(kSanitised));
        Log(Format("EV SANITISED %d end-mark bytes in settings", marks));
    }
    // Only the first two VPI characters enter the checksum; printed the tester's own way ("%3d") they can
    // never make a checksum byte equal the end mark.
    if (HasEarlyEndMark(BuildFrame(kTypeSettings, kSettingsRead, m_settings))) {
        // "8  " is read as 8 and written back as "  8"; text without a leading number becomes "
        // 0". Three characters cannot print wider than three, so the field is filled exactly.
        const std::string vpiText(m_settings.begin(), m_settings.begin() + kVpiWidth);
        const std::string vpi = Format("%3d", std::atoi(vpiText.c_str())).substr(0, kVpiWidth);
        std::copy(vpi.begin(), vpi.end(), m_settings.begin() + kVpiOffset);
        Log("EV REFORMATTED VPI " + vpi);
    }
}

void Tester::Log(std::string_view entry) const {
    if (m_log) {
        m_log(entry);
    }
}

}  // namespace xdsltm::sim
