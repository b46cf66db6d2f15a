/*
 * Checks the settings session from both sides: the exact frame a Set leaves pending, and what a
 * received frame does to the held values, the timer and the state. Record lays texts out at fixed
 * offsets and Frame adds header and tail, so expected bytes are built without the session's own
 * code. Typed and Sent describe one write as form values and as record texts; Shown and Answer do
 * the same for one received answer. The last fixture runs the session over a pseudo-terminal and
 * the shared link manager, whose queue has to be empty when a test starts.
 */
#include "link/settings_session.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/link_manager.h"
#include "support/link_state_seam.h"
#include "support/pty_pair.h"

namespace xdsl {

// Failure output names every field, so that a wrong value is seen at once.
void PrintTo(const SettingsValues& v, std::ostream* os) {
    *os << "{vpi " << v.vpi << ", vci " << v.vci << ", lan " << int{v.lanPing[0]} << '.' << int{v.lanPing[1]} << '.'
        << int{v.lanPing[2]} << '.' << int{v.lanPing[3]} << ", wan \"" << v.wanPing << "\", user \"" << v.userName
        << "\", password \"" << v.password << "\", encapsulation " << v.encapsulation << ", mode " << v.xdslMode
        << ", protocol " << v.protocol << "}";
}

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The two bytes before 0x0D 0x3E are the checksum: 0x10000 minus the sum of the bytes between 0x7E
// and the checksum. Here 0x10 + 0x03 + 0x01 + 0x00 + 0x01 + 0x01 = 0x16, which gives 0xFFEA.
const Bytes kReadRequest{0x7E, 0x10, 0x03, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEA, 0x0D, 0x3E};
const Bytes kWriteAck{0x7E, 0x10, 0x03, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xEB, 0x0D, 0x3E};

// The texts of a settings record, placed at the record offsets by Record.
struct RecordText {
    // VPI and VCI are right-aligned to three and five characters. Record copies them as they are,
    // so a replacement text has to bring its own leading blanks.
    std::string vpi = "  8";
    std::string vci = "   35";
    std::string lan = "10.0.0.1";
    // The blanks around this text and the user name make the received cases cover trimming too:
    // Shown expects "isp.example" and "tech01".
    std::string wan = "  isp.example";
    uint8_t encapsulation = 1;
    uint8_t mode = 2;
    std::string user = " tech01 ";
    std::string password = "line4test";
    uint8_t protocol = 3;
};

// Field widths follow from the offsets: 3, 5, 15 and 18 characters, two single bytes, twice 25
// characters and one last byte, 94 in all. The record starts as blanks, so a short text is padded
// on the right.
std::string Record(const RecordText& r) {
    std::string record(94, ' ');
    // Overwrites as many characters as the text has, so the record keeps its 94 bytes as long as
    // each text fits its field; a longer one would run into the next field.
    const auto put = [&record](size_t offset, const std::string& text) { record.replace(offset, text.size(), text); };
    put(0, r.vpi);
    put(3, r.vci);
    put(8, r.lan);
    put(23, r.wan);
    record[41] = static_cast<char>(r.encapsulation);
    record[42] = static_cast<char>(r.mode);
    put(43, r.user);
    put(68, r.password);
    record[93] = static_cast<char>(r.protocol);
    return record;
}

// The caller supplies the checksum, so the expected value does not come from the session's own
// sum. For a write the header bytes after 0x7E add up to 0x73. Two blanks as the first VPI
// characters add 0x40, and 0x10000 - 0xB3 = 0xFF4D; with "99" they add 0x72, and 0x10000 - 0xE5 =
// 0xFF1B. The length byte 0x5E is fixed at 94, the size of a record from Record.
Bytes Frame(uint8_t type, uint8_t op, const std::string& record, uint16_t checksum) {
    Bytes frame(6 + record.size() + 4);
    const uint8_t header[] = {0x7E, 0x10, type, op, 0x00, 0x5E};
    std::copy(std::begin(header), std::end(header), frame.begin());
    std::copy(record.begin(), record.end(), frame.begin() + 6);
    const uint8_t tail[] = {static_cast<uint8_t>(checksum >> 8), static_cast<uint8_t>(checksum), 0x0D, 0x3E};
    std::copy(std::begin(tail), std::end(tail), frame.end() - 4);
    return frame;
}

// Makes a copy, so a pending frame saved before later calls can still be compared after the
// session has changed.
Bytes ToBytes(std::span<const uint8_t> bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

// ---- Set: the frame a Set leaves pending (what timer 1 and the Set itself queue) ----

SettingsValues Typed(void (*change)(SettingsValues&) = nullptr) {
    // Starts from a complete set of values that passes, and the case changes just the fields it is
    // about.
    SettingsValues v;
    v.vpi = 8;
    v.vci = 35;
    v.lanPing = {192, 168, 1, 1};
    v.wanPing = "www.example.com";
    v.userName = "tech01";
    v.password = "line4test";
    v.encapsulation = EncapsulationLlc;
    v.xdslMode = XdslModeAnnexM;
    v.protocol = ProtocolPppoe;
    if (change) {
        change(v);
    }
    return v;
}

// The record counterpart of Typed: fields left out keep the RecordText defaults, which match it,
// such as encapsulation 1 and protocol 3. A case whose change reaches the sent bytes has to change
// both sides.
RecordText Sent(void (*change)(RecordText&) = nullptr) {
    RecordText r{.lan = "192.168.1.1", .wan = "www.example.com", .mode = 1, .user = "tech01"};
    if (change) {
        change(r);
    }
    return r;
}

struct WriteCase {
    const char* name;
    std::optional<SettingsValues> values;  // nothing: the frame pending right after opening
    std::string message;                   // empty when the Set passes
    Bytes expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsWriteTest : public ::testing::TestWithParam<WriteCase> {
  protected:
    // With the link not ready a Set does not queue its frame, so these cases look at the pending
    // frame alone and need no port.
    void SetUp() override { test::SetLinkReady(0); }
};

TEST_P(SettingsWriteTest, LeavesExactFramePending) {
    const WriteCase& c = GetParam();
    CSettingsSession session;
    session.Open();
    if (c.values) {
        const auto result = session.Set(*c.values);
        // A missing message counts as empty text, so one comparison covers both passing and
        // refused Sets. After a refusal the state is still Waiting and, by the frame check below,
        // the read request is still pending.
        EXPECT_EQ(result.message.value_or(""), c.message);
        EXPECT_EQ(session.GetState(), c.message.empty() ? CSettingsSession::Written : CSettingsSession::Waiting);
        EXPECT_FALSE(result.queued);  // the tester is not ready
    }
    EXPECT_EQ(ToBytes(session.PendingFrame()), c.expected);
}

// Only the first two VPI characters enter the checksum: 0xFF4D for "  8" and "  0".
INSTANTIATE_TEST_SUITE_P(
    Set, SettingsWriteTest,
    ::testing::
        Values(
            WriteCase{"ReadRequestAtOpening", std::nullopt, "", kReadRequest},
            WriteCase{"Vpi8Vci35Lan192", Typed(), "", Frame(3, 2, Record(Sent()), 0xFF4D)},
            WriteCase{"Vpi0Vci0", Typed([](SettingsValues& v) { v.vpi = v.vci = 0; }), "",
                      Frame(3, 2, Record(Sent([](RecordText& r) { r.vpi = "  0", r.vci = "    0"; })), 0xFF4D)},
            WriteCase{"Vpi999Vci65536", Typed([](SettingsValues& v) { v.vpi = 999, v.vci = 65536; }), "",
                      Frame(3, 2, Record(Sent([](RecordText& r) { r.vpi = "999", r.vci = "65536"; })), 0xFF1B)},
            WriteCase{"Vci65537Refused", Typed([](SettingsValues& v) { v.vci = 65537; }), kVciRangeMessage,
                      kReadRequest},
            WriteCase{"Vpi1000Refused", Typed([](SettingsValues& v) { v.vpi = 1000; }),
                      "VPI must be a whole number from 0 to 999.", kReadRequest},
            WriteCase{"NegativeVciRefused", Typed([](SettingsValues& v) { v.vci = -1; }),
                      "VCI must be a whole number from 0 to 65536.", kReadRequest},
            WriteCase{"RangeBeforeUserName", Typed([](SettingsValues& v) { v.vpi = 1000, v.userName = ""; }),
                      kVpiRangeMessage, kReadRequest},
            // A Set before any answer sends what the form shows: LLC, Annex M, PPPoA, 0.0.0.0.
            WriteCase{
                "HeldValuesAtOpening",
                [] {
                    // Only user name and password are filled in, because a Set without them is
                    // refused; the rest is what a default SettingsValues holds.
                    SettingsValues v;
                    v.userName = "u", v.password = "p";
                    return v;
                }(),
                "",
                Frame(3, 2,
                      Record({.vpi = "  0",
                              .vci = "    0",
                              .lan = "0.0.0.0",
                              .wan = "",
                              .mode = 1,
                              .user = "u",
                              .password = "p",
                              .protocol = 1}),
                      0xFF4D)},
            WriteCase{
                "VcmuxOtherBridge",
                Typed([](SettingsValues& v) { v.encapsulation = 2, v.xdslMode = 2, v.protocol = 2; }), "",
                Frame(3, 2, Record(Sent([](RecordText& r) { r.encapsulation = r.mode = r.protocol = 2; })), 0xFF4D)},
            WriteCase{
                "HeldZeroChoices",
                Typed([](SettingsValues& v) { v.encapsulation = 0, v.xdslMode = 0, v.protocol = 0; }), "",
                Frame(3, 2, Record(Sent([](RecordText& r) { r.encapsulation = r.mode = 2, r.protocol = 0; })), 0xFF4D)},
            WriteCase{"TrimmedUserAndPassword",
                      Typed([](SettingsValues& v) { v.userName = "  tech01\t ", v.password = " line4test "; }), "",
                      Frame(3, 2, Record(Sent()), 0xFF4D)},
            WriteCase{"BlankUserNameRefused", Typed([](SettingsValues& v) { v.userName = "   "; }),
                      "Input User Name/Password ", kReadRequest},
            WriteCase{"EmptyPasswordRefusedForBridge",
                      Typed([](SettingsValues& v) { v.password = "", v.protocol = ProtocolBridge; }),
                      "Input User Name/Password ", kReadRequest},
            WriteCase{"FullWidthTexts", Typed([](SettingsValues& v) {
                          // Each text is at its limit, so no blank separates the last two: the
                          // user name takes record offsets 43 to 67 and the password starts right
                          // at 68.
                          v.wanPing = std::string(18, 'w'), v.userName = std::string(25, 'u'),
                          v.password = std::string(25, 'p');
                      }),
                      "",
                      Frame(3, 2, Record(Sent([](RecordText& r) {
                                r.wan = std::string(18, 'w'), r.user = std::string(25, 'u'),
                                r.password = std::string(25, 'p');
                            })),
                            0xFF4D)},
            WriteCase{"Latin1UserName", Typed([](SettingsValues& v) { v.userName = "J\xFCrgen"; }), "",
                      Frame(3, 2, Record(Sent([](RecordText& r) { r.user = "J\xFCrgen"; })), 0xFF4D)},
            WriteCase{"LongWanPingRefused", Typed([](SettingsValues& v) { v.wanPing = std::string(19, 'w'); }),
                      "WAN ping: at most 18 printable Latin-1 characters", kReadRequest},
            WriteCase{"LongUserNameRefused", Typed([](SettingsValues& v) { v.userName = std::string(26, 'u'); }),
                      "User name: at most 25 printable Latin-1 characters", kReadRequest},
            WriteCase{"LongPasswordRefused", Typed([](SettingsValues& v) { v.password = std::string(26, 'p'); }),
                      "Password: at most 25 printable Latin-1 characters", kReadRequest},
            WriteCase{"ControlCharacterRefused", Typed([](SettingsValues& v) { v.userName = "te\x01st"; }),
                      "User name: at most 25 printable Latin-1 characters", kReadRequest}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Received frames: what a settings answer (or any other frame) does to the session ----

Bytes Answer(void (*change)(RecordText&) = nullptr, size_t length = 104, uint8_t type = 3, uint8_t op = 1) {
    RecordText r;
    if (change) {
        change(r);
    }
    // The checksum is 0xFFFF whatever the record holds, so the cases that expect Applied do not
    // depend on a matching one.
    Bytes frame = Frame(type, op, Record(r), 0xFFFF);
    if (length < frame.size()) {
        // The receive thread ends an assembly at its first ">": a shortened answer ends with it.
        frame.resize(length);
        // The overwritten byte can be data: at length 99 it is frame offset 98, the last password
        // character, which is why Frame99 expects 24 times "p" and then ">".
        frame.back() = 0x3E;
    }
    return frame;
}

// What the full answer shows, started from the values of a fresh form.
SettingsValues Shown(void (*change)(SettingsValues&) = nullptr) {
    // A field that is not taken over keeps its fresh value, so shortened cases set password back
    // to "" and protocol to 1, and cases that keep the address set lanPing back to zeros.
    SettingsValues v;
    v.vpi = 8;
    v.vci = 35;
    v.lanPing = {10, 0, 0, 1};
    v.wanPing = "isp.example";
    v.encapsulation = EncapsulationLlc;
    v.xdslMode = XdslModeOther;
    v.userName = "tech01";
    v.password = "line4test";
    v.protocol = ProtocolPppoe;
    if (change) {
        change(v);
    }
    return v;
}

struct ReceiveCase {
    const char* name;
    Bytes frame;
    CSettingsSession::FrameResult result;
    SettingsValues expected;
};

void PrintTo(const ReceiveCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsReceiveTest : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(SettingsReceiveTest, AppliesOnlyWhatTheFrameHolds) {
    const ReceiveCase& c = GetParam();
    CSettingsSession session;
    session.Open();
    // A heap copy of exactly the frame's length, so that a read past its end is caught.
    auto exact = std::make_unique<uint8_t[]>(c.frame.size());
    std::copy(c.frame.begin(), c.frame.end(), exact.get());

    EXPECT_EQ(session.OnFrame(exact.get(), c.frame.size()), c.result);
    EXPECT_EQ(session.Values(), c.expected);
    // In this table a whole LAN address is never 0.0.0.0.
    EXPECT_EQ(session.AddressApplied(),
              c.result == CSettingsSession::Applied && c.expected.lanPing != SettingsValues{}.lanPing);
    // Applied and TimerStopped both stop the timer and lead to Shown, but only Applied empties the
    // pending frame; an eleven-byte settings frame leaves the read request there.
    EXPECT_EQ(session.TimerRunning(), c.result == CSettingsSession::Ignored);
    EXPECT_EQ(ToBytes(session.PendingFrame()), c.result == CSettingsSession::Applied ? Bytes{} : kReadRequest);
    EXPECT_EQ(session.GetState(),
              c.result == CSettingsSession::Ignored ? CSettingsSession::Waiting : CSettingsSession::Shown);
}

// The address is taken only when four parts are there. With fewer dots or a blank fourth part it
// is kept while the other fields still apply, but a letter in it drops the whole frame, VPI and
// VCI included. Frame offsets are record offsets plus 6, so the password fills 74 to 98 and the
// protocol is at 99: lengths 90 and 95 cut the password and lose the protocol, while 89 is already
// too short to be applied.
INSTANTIATE_TEST_SUITE_P(
    Receive, SettingsReceiveTest,
    ::testing::Values(
        ReceiveCase{"Lan10001", Answer(), CSettingsSession::Applied, Shown()},
        ReceiveCase{"LanThreePartsKeepsAddress", Answer([](RecordText& r) { r.lan = "10.0.0"; }),
                    CSettingsSession::Applied, Shown([](SettingsValues& v) { v.lanPing = {}; })},
        ReceiveCase{"LanNothingAfterThirdDot", Answer([](RecordText& r) { r.lan = "10.0.0."; }),
                    CSettingsSession::Applied, Shown([](SettingsValues& v) { v.lanPing = {}; })},
        ReceiveCase{"LanEmptyTextKeepsAddress", Answer([](RecordText& r) { r.lan = std::string(1, '\0'); }),
                    CSettingsSession::Applied, Shown([](SettingsValues& v) { v.lanPing = {}; })},
        ReceiveCase{"LanLetterDropsFrame", Answer([](RecordText& r) { r.lan = "10.0.0.a"; }), CSettingsSession::Ignored,
                    SettingsValues{}},
        ReceiveCase{"LanFifteenDigits", Answer([](RecordText& r) { r.lan = "999999999999999"; }),
                    CSettingsSession::Applied, Shown([](SettingsValues& v) { v.lanPing = {}; })},
        ReceiveCase{"LanLongPartLow8Bits", Answer([](RecordText& r) { r.lan = "...999999999999"; }),
                    CSettingsSession::Applied, Shown([](SettingsValues& v) {
                        // Empty parts before a dot count as 0. 999999999999 is one less than a
                        // multiple of 256, so its low eight bits are all set and the last part is
                        // 255.
                        v.lanPing = {0, 0, 0, 255};
                    })},
        ReceiveCase{"LanPartsAbove255", Answer([](RecordText& r) { r.lan = "256.257.300.1.9"; }),
                    CSettingsSession::Applied, Shown([](SettingsValues& v) {
                        // Each part is cut to its low eight bits: 256 gives 0, 257 gives 1 and 300
                        // gives 300 - 256 = 44. The fifth part, 9, is not used.
                        v.lanPing = {0, 1, 44, 1};
                    })},
        ReceiveCase{"Byte47ZeroIsVcmux", Answer([](RecordText& r) { r.encapsulation = 0; }), CSettingsSession::Applied,
                    Shown([](SettingsValues& v) { v.encapsulation = 2; })},
        ReceiveCase{"ModeOneIsAnnexM", Answer([](RecordText& r) { r.mode = 1; }), CSettingsSession::Applied,
                    Shown([](SettingsValues& v) { v.xdslMode = 1; })},
        ReceiveCase{"ProtocolZeroHeldAsItCame", Answer([](RecordText& r) { r.protocol = 0; }),
                    CSettingsSession::Applied, Shown([](SettingsValues& v) { v.protocol = 0; })},
        ReceiveCase{"ProtocolIsSigned", Answer([](RecordText& r) { r.protocol = 0xFF; }), CSettingsSession::Applied,
                    Shown([](SettingsValues& v) { v.protocol = -1; })},
        ReceiveCase{"ZeroByteEndsText", Answer([](RecordText& r) { r.user = std::string("tech\0zz", 7); }),
                    CSettingsSession::Applied, Shown([](SettingsValues& v) { v.userName = "tech"; })},
        ReceiveCase{"NumbersStopAtNonDigit", Answer([](RecordText& r) { r.vpi = " 1x", r.vci = "     "; }),
                    CSettingsSession::Applied, Shown([](SettingsValues& v) { v.vpi = 1, v.vci = 0; })},
        // Shortened answers: a field the frame does not wholly hold keeps its value.
        ReceiveCase{"Frame89Ignored", Answer(nullptr, 89), CSettingsSession::Ignored, SettingsValues{}},
        ReceiveCase{"Frame90", Answer(nullptr, 90), CSettingsSession::Applied,
                    Shown([](SettingsValues& v) { v.password = "", v.protocol = 1; })},
        ReceiveCase{"Frame95", Answer(nullptr, 95), CSettingsSession::Applied,
                    Shown([](SettingsValues& v) { v.password = "", v.protocol = 1; })},
        ReceiveCase{"Frame99", Answer([](RecordText& r) { r.password = std::string(25, 'p'); }, 99),
                    CSettingsSession::Applied,
                    Shown([](SettingsValues& v) { v.password = std::string(24, 'p') + ">", v.protocol = 1; })},
        ReceiveCase{"ElevenByteSettingsFrame", kWriteAck, CSettingsSession::TimerStopped, SettingsValues{}},
        ReceiveCase{"RecordFrameIgnored", Answer(nullptr, 104, 2), CSettingsSession::Ignored, SettingsValues{}},
        ReceiveCase{"WriteEchoIgnored", Answer(nullptr, 104, 3, 2), CSettingsSession::Ignored, SettingsValues{}},
        ReceiveCase{"ElevenByteHandshakeIgnored",
                    Bytes{0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xED, 0x0D, 0x3E}, CSettingsSession::Ignored,
                    SettingsValues{}},
        ReceiveCase{"ShortFrameIgnored", Bytes{0x7E, 0x10, 0x03}, CSettingsSession::Ignored, SettingsValues{}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Timer 1 and Set over a connected link whose queue the test drains ----

class SettingsSessionTest : public ::testing::Test {
  protected:
    // The link manager is one shared instance, so frames left from before are cleared ahead of
    // opening the session; otherwise the queue counts in the tests would be off.
    void SetUp() override {
        ASSERT_TRUE(m_pty.Valid());
        ASSERT_TRUE(m_link.OpenPort(0, m_pty.SlavePath()));
        EXPECT_TRUE(m_link.MarkConnected());
        test::SetLinkReady(1);
        m_link.ClearSendQueue();
        m_session.Open();
    }
    void TearDown() override {
        // The manager outlives the test, so the connection and any queued frames are dropped here,
        // while m_pty still exists.
        m_link.Disconnect();
        m_link.ClearSendQueue();
    }
    // Ticks timer 1 once and returns how many frames are queued afterwards.
    size_t Tick() {
        m_session.OnTimer();
        return m_link.SendQueueCount();
    }
    Bytes SendOne(size_t length) {
        m_link.SendNext();
        return m_pty.ReadMaster(length, 2s);
    }

    CPtyPair m_pty;
    CLinkManager& m_link = *CLinkManager::Instance();
    CSettingsSession m_session;
};

// While the session waits, the request is queued again at each tick even if the previous one has
// not gone out, hence the count of two. FramesQueued reaches 3: one tick before the link was not
// ready and two after it; the tick in between adds nothing.
TEST_F(SettingsSessionTest, ReadRequestLeavesAtEachTickWhileReady) {
    EXPECT_EQ(m_link.SendQueueCount(), 0u);  // opening queues nothing: the first tick does
    EXPECT_EQ(Tick(), 1u);
    EXPECT_EQ(SendOne(11), kReadRequest);

    test::SetLinkReady(0);
    EXPECT_EQ(Tick(), 0u);
    test::SetLinkReady(1);
    EXPECT_EQ(Tick(), 1u);
    EXPECT_EQ(Tick(), 2u);
    EXPECT_EQ(m_session.FramesQueued(), 3);
}

// Set queues its frame at once and puts it in place of the read request, so the timer, still
// running, repeats the write. The eleven-byte answer stops the timer but leaves the frame pending;
// the empty queue after two more ticks shows that a pending frame alone is not sent again.
TEST_F(SettingsSessionTest, SetWhileWaitingRepeatsTheWriteUntilAnElevenByteAnswer) {
    const auto result = m_session.Set(Typed());
    EXPECT_FALSE(result.message);
    EXPECT_TRUE(result.queued);
    const Bytes written = ToBytes(m_session.PendingFrame());
    EXPECT_EQ(SendOne(104), written);

    EXPECT_EQ(Tick(), 1u);
    EXPECT_EQ(SendOne(104), written);

    EXPECT_EQ(m_session.OnFrame(kWriteAck.data(), kWriteAck.size()), CSettingsSession::TimerStopped);
    EXPECT_EQ(m_session.GetState(), CSettingsSession::Shown);
    EXPECT_EQ(ToBytes(m_session.PendingFrame()), written);
    EXPECT_EQ(Tick(), 0u);
    EXPECT_EQ(Tick(), 0u);
}

// The answer has already stopped the timer, so the Set goes out through its own call alone. The
// count stays at 1 after the tick because nothing joins the frame the Set queued.
TEST_F(SettingsSessionTest, SetAfterTheAnswerIsSentOnceAndAnAnswerDiscardsIt) {
    const Bytes answer = Answer();
    ASSERT_EQ(m_session.OnFrame(answer.data(), answer.size()), CSettingsSession::Applied);
    EXPECT_EQ(Tick(), 0u);

    // Starting from the applied values gives the Set the user name and password it insists on.
    SettingsValues values = m_session.Values();
    values.vci = 36;
    EXPECT_TRUE(m_session.Set(values).queued);
    EXPECT_EQ(m_session.GetState(), CSettingsSession::Written);
    EXPECT_EQ(m_session.Values().userName, "tech01");
    EXPECT_EQ(m_link.SendQueueCount(), 1u);
    EXPECT_EQ(Tick(), 1u);  // timer 1 stays stopped

    // A later answer overrides the edit: VCI goes from 36 back to the received 35 and the pending
    // write is dropped.
    ASSERT_EQ(m_session.OnFrame(answer.data(), answer.size()), CSettingsSession::Applied);
    EXPECT_TRUE(m_session.PendingFrame().empty());
    EXPECT_EQ(m_session.Values().vci, 35);
}

// A single blank as password is trimmed to nothing and so counts as missing.
TEST_F(SettingsSessionTest, RefusedSetChangesNothingPendingAndNotReadySetQueuesNothing) {
    EXPECT_EQ(m_session.Set(Typed([](SettingsValues& v) { v.password = " "; })).message, kUserPasswordMessage);
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
    EXPECT_EQ(m_session.GetState(), CSettingsSession::Waiting);

    // Not being ready is no refusal: the Set passes without a message and its 104-byte frame
    // becomes the pending one; only the queueing is left out.
    test::SetLinkReady(0);
    const auto result = m_session.Set(Typed());
    EXPECT_FALSE(result.message);
    EXPECT_FALSE(result.queued);
    EXPECT_EQ(m_session.PendingFrame().size(), 104u);
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
}

}  // namespace
}  // namespace xdsl
