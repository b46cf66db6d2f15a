/*
 * Drives a simulated tester in memory and checks what it answers: request bytes go in through
 * Consume, and the replies come back as a list. Most tests go through Send or SendOne, which also
 * check the end mark of each reply, and then read the frames at fixed offsets or cut console text
 * between labels. A Tester carries state from one call to the next, such as the handshake count,
 * the stored settings and the line state, so the order of requests within a test matters. Tests
 * and cases therefore build their own Tester from a TesterConfig.
 */
#include "tester.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "device_frame.h"
#include "random_source.h"
#include "record_store.h"
#include "text_format.h"

namespace xdsltm::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both requests share one envelope: start byte, 0x10, command, sub-command, a two-byte body length
// with the high byte first, the body, a two-byte checksum, then 0x0D and 0x3E. Here the length is
// 1, so the whole frame takes 6 + 1 + 2 + 2 = 11 bytes.
const Bytes kHandshakeRequest = {0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEC, 0x0D, 0x3E};
const Bytes kSettingsReadRequest = {0x7E, 0x10, 0x03, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEA, 0x0D, 0x3E};

// Record request with the checksum the program sends: 0xFFEB for record 1, one less per further record.
Bytes RecordRequest(int number) {
    // Only the low checksum byte follows the number: record 50 gives 0xEB - 49 = 0xBA. That holds
    // for the numbers 0 to 51 used here, since the subtraction does not borrow from the 0xFF above
    // it; number 0 gives 0xEC.
    return {0x7E,
            0x10,
            0x02,
            static_cast<std::uint8_t>(number),
            0x00,
            0x01,
            0x01,
            0xFF,
            static_cast<std::uint8_t>(0xEB - (number - 1)),
            0x0D,
            0x3E};
}

Bytes AsBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string AsText(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The receiver cuts every reply at its first end mark, so each reply must hold exactly one, as its last byte.
void ExpectOneEndMarkAtEnd(const Reply& reply) {
    // The assertion leaves this helper before back() could touch an empty vector. It does not end
    // the calling test, which goes on with the failure recorded.
    ASSERT_FALSE(reply.bytes.empty());
    EXPECT_EQ(reply.bytes.back(), kEndMark);
    EXPECT_EQ(std::count(reply.bytes.begin(), reply.bytes.end(), kEndMark), 1) << AsText(reply.bytes);
}

// Passes input on and checks the replies on the way out. An empty list is a valid result, which
// the tests for withheld or muted answers rely on. Frames with end marks in their body would fail
// here, so tests that want those call Consume themselves.
std::vector<Reply> Send(Tester& tester, const Bytes& bytes) {
    auto replies = tester.Consume(bytes);
    for (const Reply& reply : replies) {
        ExpectOneEndMarkAtEnd(reply);
    }
    return replies;
}

// For requests that must bring one reply. Any other count is recorded as a failure, and with no
// reply at all the caller gets empty Bytes instead of a read from an empty list.
Bytes SendOne(Tester& tester, const Bytes& bytes) {
    auto replies = Send(tester, bytes);
    EXPECT_EQ(replies.size(), 1U);
    return replies.empty() ? Bytes{} : replies.front().bytes;
}

// The offset counts from the start byte of the frame, so a position within the body needs 6 added
// for the header. The frame must hold at least offset + width bytes, because the iterators are not
// checked; callers assert the frame size first.
std::string Field(const Bytes& frame, std::size_t offset, std::size_t width) {
    return {frame.begin() + static_cast<std::ptrdiff_t>(offset),
            frame.begin() + static_cast<std::ptrdiff_t>(offset + width)};
}

// Value of a fixed-width text field as the program takes it: up to the first blank.
std::string FieldValue(const Bytes& frame, std::size_t offset, std::size_t width) {
    // A field without a blank is returned whole, since substr accepts npos as its length. A
    // right-aligned field such as "  8" would give an empty string, which is why the settings test
    // compares such fields through Field.
    const std::string text = Field(frame, offset, width);
    return text.substr(0, text.find(' '));
}

TEST(FrameChecksum, MatchesTheProgramsRequestFrames) {
    struct Case {
        Bytes frame;
        std::uint16_t checksum;
    };
    // The sum runs from the byte after 0x7E to the end of the body, and the checksum is its
    // negative in 16 bits. For the handshake 0x10 + 1 + 1 + 0 + 1 + 1 = 0x14, and 0x10000 - 0x14 =
    // 0xFFEC. The frames are passed whole, so the stored checksum and the trailer must stay out of
    // the sum.
    const Case cases[] = {
        {kHandshakeRequest, 0xFFEC}, {kSettingsReadRequest, 0xFFEA}, {RecordRequest(1), 0xFFEB},
        {RecordRequest(2), 0xFFEA},  {RecordRequest(50), 0xFFBA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnvelopeChecksum(c.frame), c.checksum);
    }
    // Bytes count as signed: 0x90 is -112, whose negative is 112 or 0x0070. An unsigned sum would
    // give 0xFF70 instead.
    const std::uint8_t negative[] = {0x90};
    EXPECT_EQ(FrameChecksum(negative), 0x0070);
}

TEST(Handshake, AnswersNotReadyForTheFirstRequestsThenReady) {
    TesterConfig config;
    config.notReadyAtStart = 2;
    Tester tester(config);
    // Byte 6 carries the state, 1 for not ready and 0 for ready. The not-ready answer is the same
    // byte sequence as the request; the ready one has a body sum lower by one, so its checksum
    // rises from 0xFFEC to 0xFFED.
    const Bytes notReady = {0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEC, 0x0D, 0x3E};
    const Bytes ready = {0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xED, 0x0D, 0x3E};
    EXPECT_EQ(SendOne(tester, kHandshakeRequest), notReady);
    EXPECT_EQ(SendOne(tester, kHandshakeRequest), notReady);
    EXPECT_EQ(SendOne(tester, kHandshakeRequest), ready);
    EXPECT_EQ(SendOne(tester, kHandshakeRequest), ready);
}

// Layout checked here: 6 header bytes, a body of 0x01AF = 431 bytes, 2 checksum bytes and the
// trailer, 441 in total. The body holds 174 characters of text from offset 6, 256 bit loadings
// from offset 180 and one path byte at 436. The sets collect what was met over all seeds, for the
// checks on variety at the end.
TEST(Records, EveryRecordFrameHasTheStoredLayout) {
    std::set<std::string> statuses, modes, dates;
    std::set<int> paths;
    // Many seeds, so that rare checksum values (an end mark in the checksum) are met as well.
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        TesterConfig config;
        config.seed = seed;
        Tester tester(config);
        for (int number = 1; number <= kRecordCount; ++number) {
            const Bytes frame = SendOne(tester, RecordRequest(number));
            ASSERT_EQ(frame.size(), kRecordFrameSize);
            EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), (Bytes{0x7E, 0x10, 0x02, frame[3], 0x01, 0xAF}));
            // The number may come back as 0 instead of the one asked for. The checksum below is
            // computed over the byte really sent, so it must agree in both cases.
            EXPECT_TRUE(frame[3] == number || frame[3] == 0);
            EXPECT_EQ(frame[439], 0x0D);
            EXPECT_EQ((frame[437] << 8) | frame[438], EnvelopeChecksum(frame));
            EXPECT_LE(frame[436], 1);

            const std::string status = FieldValue(frame, 6, 10);
            // The range stops before the path byte at 436. The int start value makes the sum an
            // int, so 256 loadings cannot wrap round as they would in a byte.
            const int bitsSum = std::accumulate(frame.begin() + 180, frame.begin() + 436, 0);
            statuses.insert(status);
            modes.insert(FieldValue(frame, 25, 13));
            dates.insert(Field(frame, 16, 9));
            paths.insert(frame[436]);
            // The status decides what the rest of the record may hold: a connected line needs
            // rates, attenuation and loaded tones, while a linking one has "-" as its mode and no
            // bits. A blank field reads as 0 through atoi or atof, so the greater-than-zero checks
            // also catch a missing value.
            if (status == "Connected") {
                const int rateDn = std::atoi(FieldValue(frame, 43, 5).c_str());
                const int maxDn = std::atoi(FieldValue(frame, 53, 5).c_str());
                EXPECT_GT(rateDn, 0);
                EXPECT_LE(rateDn, maxDn);
                EXPECT_GT(std::atof(FieldValue(frame, 65, 7).c_str()), 0.0);  // downstream attenuation
                EXPECT_GT(bitsSum, 0);
            } else {
                EXPECT_EQ(status, "linking");
                EXPECT_EQ(FieldValue(frame, 25, 13), "-");
                EXPECT_EQ(bitsSum, 0);
            }
        }
    }
    // Guards against a generator that yields valid but uniform records: both statuses and both
    // path values must have turned up, along with several modes and many dates.
    EXPECT_EQ(statuses.size(), 2U);
    EXPECT_EQ(paths.size(), 2U);
    EXPECT_GE(modes.size(), 4U);
    EXPECT_GE(dates.size(), 40U);
}

TEST(Records, EmptyWithheldAndOutOfRangeRequests) {
    TesterConfig config;
    // Records 1 to 3 hold data and later ones are empty. Withholding applies to both sorts: record
    // 2 is filled and record 5 is empty, yet neither is answered.
    config.filledRecords = 3;
    config.withheldRecords = {2, 5};
    Tester tester(config);
    EXPECT_EQ(SendOne(tester, RecordRequest(1)).size(), kRecordFrameSize);
    EXPECT_TRUE(Send(tester, RecordRequest(2)).empty());
    EXPECT_TRUE(Send(tester, RecordRequest(5)).empty());
    EXPECT_TRUE(Send(tester, RecordRequest(0)).empty());
    EXPECT_TRUE(Send(tester, RecordRequest(51)).empty());

    // An empty record is still answered with a frame of full size: blanks in the 174 text bytes,
    // then zeros in the 256 loadings and the path byte. It thus differs from a number out of
    // range, such as 0 or 51, which brings no reply.
    const Bytes empty = SendOne(tester, RecordRequest(4));
    ASSERT_EQ(empty.size(), kRecordFrameSize);
    EXPECT_EQ(Field(empty, 6, 174), std::string(174, ' '));
    EXPECT_TRUE(std::all_of(empty.begin() + 180, empty.begin() + 437, [](std::uint8_t b) { return b == 0; }));
}

// Statistics text cut the way the program reads it: first label, then the next label after it.
struct StatsValues {
    std::string status, mode, channel;
    // Kept as printed, so that rates can be compared between polls exactly and margins counted as
    // distinct texts; the tests convert them where they need a number.
    std::string snrDn, rateDn, rateUp;
    long long hecDn = 0, cellsDn = 0;
};

// Both labels are searched from the start of the text, so the first occurrence of the closing
// label must lie behind the opening one; otherwise, or when one is missing, the result is empty.
// Tabs become blanks, line ends are dropped and outer blanks trimmed: "Mode: \tG.DMT\r\nChannel:"
// cut between "Mode:" and "Channel:" gives "G.DMT".
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const auto a = text.find(from);
    const auto b = text.find(to);
    if (a == std::string::npos || b == std::string::npos || b <= a) {
        return {};
    }
    std::string value = text.substr(a + from.size(), b - a - from.size());
    std::replace(value.begin(), value.end(), '\t', ' ');
    value.erase(std::remove(value.begin(), value.end(), '\r'), value.end());
    value.erase(std::remove(value.begin(), value.end(), '\n'), value.end());
    const auto first = value.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(' ') - first + 1);
}

std::string FirstColumn(const std::string& value) {
    return value.substr(0, value.find(' '));
}
// Without a blank rfind gives npos, and adding 1 wraps it to 0, so a single column is returned
// whole. From "8000   800" this takes "800", where FirstColumn takes "8000".
std::string LastColumn(const std::string& value) {
    return value.substr(value.rfind(' ') + 1);
}

// Checks the echoed command and the order of the labels, then cuts out the values the tests
// compare. Failures are recorded without stopping, so a damaged reply still yields a StatsValues,
// with empty texts or zero counters where nothing was found.
StatsValues CheckStatsReply(const std::string& reply) {
    EXPECT_TRUE(reply.starts_with("adsl info --stats\r\n"));
    static const char* const kLabels[] = {"Status:",
                                          "Retrain Reason:",
                                          "Mode:",
                                          "Channel:",
                                          "Trellis:",
                                          "SNR (dB):",
                                          "Attn(dB):",
                                          "Pwr(dBm):",
                                          "Max(Kbps):",
                                          "Rate (Kbps):",
                                          "G.dmt framing",
                                          "HEC:",
                                          "OCD:",
                                          "LCD:",
                                          "Total Cells:",
                                          "INP:",
                                          "PER:",
                                          "delay:",
                                          "OR:"};
    std::size_t previous = 0;
    for (const char* label : kLabels) {
        const auto at = reply.find(label);
        EXPECT_NE(at, std::string::npos) << label;
        EXPECT_GE(at, previous) << label << " is out of order";
        // A missing label leaves npos here, so the labels after it are reported as out of order
        // too; the first message is the one to look at.
        previous = at;
    }
    StatsValues values;
    values.status = Between(reply, "Status:", "Retrain Reason:");
    values.mode = Between(reply, "Mode:", "Channel:");
    values.channel = Between(reply, "Channel:", "Trellis:");
    values.snrDn = FirstColumn(Between(reply, "SNR (dB):", "Attn(dB):"));
    const std::string rate = Between(reply, "Rate (Kbps):", "G.dmt framing");
    values.rateDn = FirstColumn(rate);
    values.rateUp = LastColumn(rate);
    values.hecDn = std::atoll(FirstColumn(Between(reply, "HEC:", "OCD:")).c_str());
    // "Data Cells:" is not in the label list above, but the cut depends on it. Without it the text
    // is empty, atoll gives 0, and the check for growing cells fails.
    values.cellsDn = std::atoll(FirstColumn(Between(reply, "Total Cells:", "Data Cells:")).c_str());
    return values;
}

// One tester answers the whole series, because drift, counters and the line cycle show only from
// one poll to the next. Element 0 is the first answer after the start.
std::vector<StatsValues> PollStats(LinePlan plan, int polls) {
    TesterConfig config;
    config.line = plan;
    Tester tester(config);
    std::vector<StatsValues> all;
    for (int poll = 0; poll < polls; ++poll) {
        all.push_back(CheckStatsReply(AsText(SendOne(tester, AsBytes("adsl info --stats\r\n")))));
    }
    return all;
}

TEST(Stats, ShowtimeFiguresDriftWhileRatesStayAndCountersGrow) {
    struct Case {
        LinePlan plan;
        const char* channel;
    };
    for (const Case c : {Case{LinePlan::kShowtimeInterleaved, "Interleave"}, Case{LinePlan::kShowtimeFast, "Fast"}}) {
        const auto polls = PollStats(c.plan, 15);
        std::set<std::string> margins;
        for (std::size_t i = 0; i < polls.size(); ++i) {
            const StatsValues& v = polls[i];
            EXPECT_EQ(v.status, "Showtime");
            EXPECT_EQ(v.channel, c.channel);
            EXPECT_FALSE(v.mode.empty());
            EXPECT_GT(std::atoi(v.rateDn.c_str()), std::atoi(v.rateUp.c_str()));
            EXPECT_EQ(v.rateDn, polls[0].rateDn);
            margins.insert(v.snrDn);
            if (i > 0) {
                // Two neighbouring margins may differ by 0.2 dB, with 0.01 to spare for the
                // inexact floating-point difference; a step of 0.3 fails.
                EXPECT_LE(std::abs(std::atof(v.snrDn.c_str()) - std::atof(polls[i - 1].snrDn.c_str())), 0.21);
                // The HEC counter may stand still between two polls, but the cell counter must
                // rise with each one.
                EXPECT_GE(v.hecDn, polls[i - 1].hecDn);
                EXPECT_GT(v.cellsDn, polls[i - 1].cellsDn);
            }
        }
        // A margin that stood still would pass the step limit above, so at least two different
        // values are required as well.
        EXPECT_GT(margins.size(), 1U);
    }
}

TEST(Stats, LineStatesShowInTheStatusSection) {
    EXPECT_EQ(PollStats(LinePlan::kIdle, 2).back().status, "Idle");
    EXPECT_EQ(PollStats(LinePlan::kTraining, 2).back().status, "Training");

    // The cycling line trains, reaches showtime, drops, and trains again, on the other path.
    std::vector<std::string> states;
    std::set<std::string> showtimeChannels;
    for (const StatsValues& v : PollStats(LinePlan::kCycle, 25)) {
        // Repeated answers with the same status are folded into one entry, so the list shows the
        // sequence of states and not how many polls each lasted.
        if (states.empty() || states.back() != v.status) {
            states.push_back(v.status);
        }
        if (v.status == "Showtime") {
            showtimeChannels.insert(v.channel);
        }
    }
    // The 25 polls must cover two full cycles and end within the third showtime, so a change to
    // how long the states last, or to the poll count, changes this list. At least two showtimes
    // are needed to see both channels.
    const std::vector<std::string> expected = {"G.994 Handshake", "Training", "Showtime", "Idle",
                                               "G.994 Handshake", "Training", "Showtime", "Idle",
                                               "G.994 Handshake", "Training", "Showtime"};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(showtimeChannels, (std::set<std::string>{"Fast", "Interleave"}));
}

TEST(Bits, ReplyHasOneLinePerToneWithAPlausibleLoading) {
    for (const LinePlan plan : {LinePlan::kShowtimeInterleaved, LinePlan::kIdle}) {
        TesterConfig config;
        config.line = plan;
        Tester tester(config);
        const std::string reply = AsText(SendOne(tester, AsBytes("adsl info --Bits\r\n")));
        const std::string header = "adsl info --Bits\r\nTone number\tBit Allocation\r\n";
        ASSERT_TRUE(reply.starts_with(header));
        std::string_view rest = std::string_view(reply).substr(header.size());
        int tone = 0, loaded = 0, peak = 0;
        // Each pass takes one line and removes it together with its two-byte line end. The loop
        // stops when no line end is left, so what remains in rest must be the bare prompt, which
        // is checked afterwards.
        for (std::size_t end; (end = rest.find("\r\n")) != std::string_view::npos; rest.remove_prefix(end + 2)) {
            const std::string line(rest.substr(0, end));
            const auto tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << line;
            // The running count doubles as the expected tone number, so a skipped, repeated or
            // misplaced tone fails at its own line.
            EXPECT_EQ(std::atoi(line.substr(0, tab).c_str()), tone);
            const int bits = std::atoi(line.substr(tab + 1).c_str());
            EXPECT_TRUE(bits >= 0 && bits <= 15) << line;
            if (tone < 32) {
                EXPECT_EQ(bits, 0) << "tone " << tone;
            }
            loaded += bits > 0 ? 1 : 0;
            peak = std::max(peak, bits);
            ++tone;
        }
        EXPECT_EQ(tone, 512);
        EXPECT_EQ(rest, ">");
        if (plan == LinePlan::kIdle) {
            EXPECT_EQ(loaded, 0);
        } else {
            EXPECT_GT(loaded, 50);
            EXPECT_GE(peak, 8);
        }
    }
}

TEST(Bits, ToneCountSetsTheLinesOfTheReply) {
    for (const int tones : {1, 600}) {
        TesterConfig config;
        config.tones = tones;
        Tester tester(config);
        const std::string reply = AsText(SendOne(tester, AsBytes("adsl info --Bits\r\n")));
        // Two line ends belong to the echoed command and the column titles, the others to the
        // tones: 3 for one tone, 602 for 600 tones.
        EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 2 + tones) << tones;
        // The leading line end ties the match to a whole tone number; a bare "0" and tab would
        // also be found at the end of "10" and tab.
        const std::string last = "\r\n" + std::to_string(tones - 1) + "\t";
        ASSERT_NE(reply.rfind(last), std::string::npos) << tones;
        if (tones > 512) {
            EXPECT_TRUE(reply.ends_with("\r\n599\t0\r\n>"));  // past the modem's 512 tones: nothing loaded
        }
    }
}

TEST(Console, MutedLineIsNeverAnsweredWhileTheKeepAliveStillIs) {
    TesterConfig config;
    // The muted line is configured without its line end, though it arrives with "\r\n".
    config.mutedLines = {"adsl info --stats"};
    Tester tester(config);
    EXPECT_TRUE(Send(tester, AsBytes("adsl info --stats\r\n")).empty());
    EXPECT_EQ(AsText(SendOne(tester, AsBytes("tulep\n"))), "tulep\r\ntulep: command not found\r\n>");
}

TEST(Console, AnswersEveryLineWithEchoTextAndPrompt) {
    struct Case {
        std::string keepAliveWord;
        std::string line;
        std::string reply;
    };
    // The echo ends in "\r\n" even when the input ended in "\n", and the message names just the
    // first word of the line. An empty line brings the line end and the prompt. A ">" in the input
    // is echoed as "?", so that the prompt stays the single end mark of the reply.
    const Case cases[] = {
        {"tulep", "tulep\n", "tulep\r\ntulep: command not found\r\n>"},
        {"mirvo", "mirvo\n", "mirvo\r\nmirvo: command not found\r\n>"},
        {"tulep", "foo bar\r\n", "foo bar\r\nfoo: command not found\r\n>"},
        {"tulep", "\r\n", "\r\n>"},
        {"tulep", "a>b\n", "a?b\r\na?b: command not found\r\n>"},
    };
    for (const Case& c : cases) {
        TesterConfig config;
        config.keepAliveWord = c.keepAliveWord;
        Tester tester(config);
        EXPECT_EQ(AsText(SendOne(tester, AsBytes(c.line))), c.reply);
    }
}

TEST(Input, RepliesDoNotDependOnHowTheInputIsSplit) {
    const Bytes session = Concat({AsBytes("tulep\n"), kHandshakeRequest, AsBytes("adsl info --stats\r\n"),
                                  kSettingsReadRequest, RecordRequest(7), AsBytes("adsl info --Bits\r\n")});
    // Replays the session in pieces of random length up to maxChunk and joins the replies. The
    // tester is new for each run, because state left by an earlier one would change the answers,
    // and maxChunk also seeds the lengths, so a run can be repeated.
    const auto collect = [&](std::size_t maxChunk) {
        Tester tester(TesterConfig{});
        RandomSource rng(maxChunk);
        Bytes out;
        for (std::size_t at = 0; at < session.size();) {
            // The limit to the bytes left keeps the last piece inside the session. The loop header
            // has no step of its own; the position moves on by the piece just sent.
            const std::size_t chunk =
                std::min<std::size_t>(session.size() - at, rng.Between(1, static_cast<int>(maxChunk)));
            for (const Reply& reply : Send(tester, Bytes(session.begin() + at, session.begin() + at + chunk))) {
                out.insert(out.end(), reply.bytes.begin(), reply.bytes.end());
            }
            at += chunk;
        }
        return out;
    };
    const Bytes whole = collect(session.size());
    // The session holds six requests and each reply carries one end mark, so six marks mean that
    // none went unanswered. A maxChunk of 1 then feeds the same session byte by byte.
    EXPECT_EQ(std::count(whole.begin(), whole.end(), kEndMark), 6);
    EXPECT_EQ(collect(1), whole);
    EXPECT_EQ(collect(7), whole);
}

TEST(Input, RecoversFromMalformedInput) {
    Bytes badSum = kHandshakeRequest;
    badSum[8] = 0xED;
    Bytes badTrailer = kHandshakeRequest;
    badTrailer[9] = 0x0B;
    struct Case {
        const char* what;
        Bytes input;
        std::size_t replies;
    };
    // The count covers the whole input, so 1 means that the damaged part stayed silent and the
    // good request after it was still answered. In the last case the header claims 0xFFFF = 65535
    // body bytes; waiting for them would swallow the handshake that follows.
    const Case cases[] = {
        {"text before a frame", Concat({AsBytes("xyz"), kHandshakeRequest}), 1},
        {"end mark before a frame", Concat({{0x7E, 0x3E}, kHandshakeRequest}), 1},
        {"wrong checksum", badSum, 0},
        {"wrong trailer, then a good frame", Concat({badTrailer, kHandshakeRequest}), 1},
        {"overlong line", Concat({Bytes(3000, 'a'), AsBytes("\ntulep\n")}), 1},
        {"length beyond any request", Concat({{0x7E, 0x10, 0x02, 0x01, 0xFF, 0xFF}, kHandshakeRequest}), 1},
    };
    for (const Case& c : cases) {
        Tester tester(TesterConfig{});
        EXPECT_EQ(Send(tester, c.input).size(), c.replies) << c.what;
    }

    // Random noise in random pieces, rich in frame starts: afterwards the tester still answers a request.
    Tester tester(TesterConfig{});
    RandomSource rng(99);
    for (int piece = 0; piece < 2000; ++piece) {
        Bytes noise(static_cast<std::size_t>(rng.Between(1, 120)));
        for (std::uint8_t& byte : noise) {
            // About 10 % of the bytes are frame starts and a further 9 % (0.9 * 0.1) are
            // kFrameFixed; the rest are random. Plain random bytes would seldom look like the
            // beginning of a frame.
            byte = rng.Chance(0.1) ? kFrameStart : rng.Chance(0.1) ? kFrameFixed : rng.Byte();
        }
        Send(tester, noise);
    }
    std::size_t answered = 0;
    // The noise may end inside a frame that then takes in the next requests as its body, so the
    // handshake is repeated, up to 60 times 11 = 660 bytes. Console text does not count as an
    // answer, just a frame of 11 bytes.
    for (int attempt = 0; attempt < 60 && answered == 0; ++attempt) {
        for (const Reply& reply : Send(tester, kHandshakeRequest)) {
            answered += reply.kind == Reply::Kind::kFrame && reply.bytes.size() == 11 ? 1 : 0;
        }
    }
    EXPECT_EQ(answered, 1U);
}

// Builds a write request around a settings record, which is padded with blanks or cut to
// kSettingsSize. The body of 0x5E = 94 bytes fills offsets 6 to 99, so the checksum belongs at 100
// and 101. Those two can be zero while it is computed, because they are not part of the sum.
Bytes SettingsWrite(std::string record) {
    record.resize(kSettingsSize, ' ');
    Bytes frame = Concat({{0x7E, 0x10, 0x03, 0x02, 0x00, 0x5E}, AsBytes(record), {0, 0, 0x0D, 0x3E}});
    const std::uint16_t checksum = EnvelopeChecksum(frame);
    frame[100] = static_cast<std::uint8_t>(checksum >> 8);
    frame[101] = static_cast<std::uint8_t>(checksum & 0xFF);
    return frame;
}

// Fills a blank record at fixed offsets, counted from the start of the record and so 6 less than
// in a frame: the user name at 43, the password at 68, the last byte at 93.
std::string SettingsRecord(const char* vpi, const char* user) {
    std::string record(kSettingsSize, ' ');
    const auto put = [&record](std::size_t offset, std::string_view text) {
        // Overwrites as many characters as the text has, so the record keeps its length and the
        // blanks behind the text remain as padding. A text longer than its field would run into
        // the next one.
        record.replace(offset, text.size(), text);
    };
    put(0, vpi);
    put(3, "   35");
    put(8, "10.0.0.138");
    put(23, "isp.example");
    record[41] = 2;
    record[42] = 1;
    put(43, user);
    put(68, "pw");
    record[93] = 1;
    return record;
}

TEST(Settings, WriteIsKeptAcknowledgedAndRestartsTheModem) {
    Tester tester(TesterConfig{});
    const Bytes initial = SendOne(tester, kSettingsReadRequest);
    ASSERT_EQ(initial.size(), 104U);
    EXPECT_EQ(Bytes(initial.begin(), initial.begin() + 6), (Bytes{0x7E, 0x10, 0x03, 0x01, 0x00, 0x5E}));
    EXPECT_EQ(Field(initial, 6, 3), "  8");
    EXPECT_EQ(Field(initial, 9, 5), "   35");

    struct Case {
        const char* vpi;
        const char* user;
        const char* storedVpi;
        const char* storedUser;
    };
    const Case cases[] = {
        {"  0", "tech>01", "  0", "tech_01"},  // an end mark in a text field would cut the frame short
        {" 05", "tech02", "  5", "tech02"},    // this VPI text would put the end mark into the checksum
    };
    for (const Case& c : cases) {
        const Bytes ack = SendOne(tester, SettingsWrite(SettingsRecord(c.vpi, c.user)));
        EXPECT_EQ(ack, (Bytes{0x7E, 0x10, 0x03, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xEB, 0x0D, 0x3E}));
        // The write makes the modem restart: the next two handshakes find it not ready (byte 6 is
        // 1) and the third finds it ready. The second case passes through the same sequence, so
        // each write starts it afresh.
        EXPECT_EQ(SendOne(tester, kHandshakeRequest)[6], 1);
        EXPECT_EQ(SendOne(tester, kHandshakeRequest)[6], 1);
        EXPECT_EQ(SendOne(tester, kHandshakeRequest)[6], 0);

        const Bytes stored = SendOne(tester, kSettingsReadRequest);
        ASSERT_EQ(stored.size(), 104U);
        EXPECT_EQ((stored[100] << 8) | stored[101], EnvelopeChecksum(stored));
        std::string expected = SettingsRecord(c.storedVpi, c.storedUser);
        // Compares the full 94 bytes, so besides the two changed fields the remaining ones,
        // password included, must come back as written.
        EXPECT_EQ(Field(stored, 6, kSettingsSize), expected);
    }
}

TEST(Settings, LateOrNeverAnsweredReadsGetNoAnswerUntilTheirTurn) {
    struct Case {
        int unanswered;
        int answeredFrom;  // the first request answered, 0 for none
    };
    for (const Case& c : {Case{0, 1}, Case{2, 3}, Case{kEveryRequest, 0}}) {
        SCOPED_TRACE(c.unanswered);
        TesterConfig config;
        config.unansweredSettingsReads = c.unanswered;
        Tester tester(config);
        for (int request = 1; request <= 5; ++request) {
            // With 2 unanswered reads, requests 1 and 2 bring nothing and 3 to 5 bring one reply
            // each. The 0 in the last case must be tested separately, since any request number is
            // at least 0.
            const bool answered = c.answeredFrom != 0 && request >= c.answeredFrom;
            EXPECT_EQ(Send(tester, kSettingsReadRequest).size(), answered ? 1U : 0U) << request;
        }
        // A write is still taken and acknowledged.
        EXPECT_EQ(SendOne(tester, SettingsWrite(SettingsRecord("  8", "tech01"))).size(), 11U);
    }
}

TEST(Settings, LogNeverHoldsThePassword) {
    std::vector<std::string> log;
    // The callback holds a reference to the log, which is declared before the tester and therefore
    // outlives it.
    Tester tester(TesterConfig{}, [&log](std::string_view entry) { log.emplace_back(entry); });
    std::string record = SettingsRecord("  8", "tech01");
    record.replace(68, 9, "Zq7#pw!X9");
    SendOne(tester, SettingsWrite(record));
    const Bytes answer = SendOne(tester, kSettingsReadRequest);
    ASSERT_EQ(answer.size(), 104U);
    log.push_back("TX FRAME " + LoggedFrame(answer));  // as the simulator logs what it sends

    // The password is searched for as text, as hex, and by its tail "pw!X9", which would still
    // show if just the first characters had been hidden.
    const std::string passwordHex = HexBytes(AsBytes("Zq7#pw!X9"));
    size_t frames = 0;
    for (const std::string& entry : log) {
        EXPECT_EQ(entry.find("Zq7#pw!X9"), std::string::npos) << entry;
        EXPECT_EQ(entry.find(passwordHex), std::string::npos) << entry;
        EXPECT_EQ(entry.find("pw!X9"), std::string::npos) << entry;
        // The prefixes pick out the received write and the sent settings; the length 00 5E tells
        // the latter from the short acknowledgement, whose length is 00 01.
        if (entry.starts_with("RX FRAME 7E 10 03 02") || entry.starts_with("TX FRAME 7E 10 03 01 00 5E")) {
            ++frames;
            // Bytes 74 to 98 masked, the rest (here the user name before and the protocol after) kept.
            std::string masked;
            // The mask spans the full field of 25 bytes and not the 9 characters in use, so the
            // log does not give away the length of the password.
            for (int i = 0; i < 25; ++i) {
                masked += " **";
            }
            EXPECT_NE(entry.find(HexBytes(AsBytes("tech01")) + " 20"), std::string::npos) << entry;
            EXPECT_NE(entry.find(masked + " 01 "), std::string::npos) << entry;
        }
    }
    EXPECT_EQ(frames, 2U);
}

// With end marks wanted inside, records and settings carry 0x3E in their bodies as a real tester may.
TEST(MarksInside, RecordsAndSettingsHoldEndMarksBeforeTheirLastByte) {
    TesterConfig config;
    // With this set, a ">" in the settings is kept as it is, whereas the default configuration in
    // the settings test turns "tech>01" into "tech_01".
    config.marksInside = true;
    Tester tester(config);
    int marksInBits = 0;
    int marksInChecksum = 0;
    for (int number = 1; number <= kRecordCount; ++number) {
        const auto replies = tester.Consume(RecordRequest(number));
        ASSERT_EQ(replies.size(), 1U);
        const Bytes& frame = replies.front().bytes;
        ASSERT_EQ(frame.size(), kRecordFrameSize);
        EXPECT_EQ((frame[437] << 8) | frame[438], EnvelopeChecksum(frame));
        EXPECT_EQ(Bytes(frame.end() - 2, frame.end()), (Bytes{0x0D, 0x3E}));
        const bool connected = FieldValue(frame, 6, 10) == "Connected";
        // Looks at the loading of tone 100, at offset 180 + 100. Linking records carry no bits, so
        // they are left out of the count.
        marksInBits += connected && frame[180 + 100] == kEndMark ? 1 : 0;
        marksInChecksum += frame[438] == kEndMark ? 1 : 0;
        // Every fifth record must have the end mark as its low checksum byte and the others must
        // not, which gives the kRecordCount / 5 expected below.
        EXPECT_EQ(frame[438] == kEndMark, number % 5 == 0) << number;
    }
    EXPECT_GE(marksInBits, 30);
    EXPECT_EQ(marksInChecksum, kRecordCount / 5);

    const auto answer = tester.Consume(kSettingsReadRequest);
    ASSERT_EQ(answer.size(), 1U);
    EXPECT_EQ(FieldValue(answer.front().bytes, 6 + 43, 25), "tech>01@dsl.example");
    EXPECT_EQ(FieldValue(answer.front().bytes, 6 + 68, 25), "line>4test>");
    // A written ">" is kept as it is.
    tester.Consume(SettingsWrite(SettingsRecord("  0", "tech>02")));
    const auto stored = tester.Consume(kSettingsReadRequest);
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(FieldValue(stored.front().bytes, 6 + 43, 25), "tech>02");
}

}  // namespace
}  // namespace xdsltm::sim
