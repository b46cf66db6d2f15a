#include "link/reply_assembly.h"

#include <gtest/gtest.h>
#include <string_view>

#include "link/frame.h"

namespace xdsl {
namespace {

using Bytes = std::vector<uint8_t>;

// An empty chunk in a stream stands for the bytes stopping for the frame silence.
const Bytes kSilence;

std::vector<Bytes> Assemble(const std::vector<Bytes>& chunks) {
    CReplyAssembler assembler;
    std::vector<Bytes> replies;
    for (const Bytes& chunk : chunks) {
        if (chunk.empty()) {
            assembler.Expire(replies);
        }
        for (uint8_t b : chunk) {
            assembler.Feed(b, replies);
        }
    }
    return replies;
}

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A frame around `payload`; `length` is the length field when it is not the payload's own, and the
// checksum bytes are given where they matter.
Bytes Frame(uint8_t type, uint8_t byte3, const Bytes& payload, int length = -1, uint8_t cH = 0xFF, uint8_t cL = 0x00) {
    const size_t field = length < 0 ? payload.size() : static_cast<size_t>(length);
    Bytes frame{kFrameStart, kFrameFixed, type, byte3, static_cast<uint8_t>(field >> 8), static_cast<uint8_t>(field)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.insert(frame.end(), {cH, cL, 0x0D, kFrameEnd});
    return frame;
}

// The plain text rule: a reply ends at every ">".
std::vector<Bytes> SplitAtEveryMark(const Bytes& bytes) {
    std::vector<Bytes> replies(1);
    for (uint8_t b : bytes) {
        replies.back().push_back(b);
        if (b == kFrameEnd) {
            replies.emplace_back();
        }
    }
    replies.pop_back();
    return replies;
}

// A record payload whose bit loading holds tones of 3 and 14 bits side by side (the byte 0x3E).
Bytes RecordPayload() {
    Bytes payload(kRecordPayloadLength, ' ');
    for (size_t i = 174; i < 430; ++i) {
        payload[i] = i % 7 == 0 ? 0x3E : 0x9A;
    }
    return payload;
}

// A settings record whose user name and password hold ">".
Bytes SettingsPayload() {
    Bytes payload(kSettingsRecordLength, ' ');
    const std::string_view user = "tech>01@dsl.example";
    const std::string_view password = "pass>word>";
    std::copy(user.begin(), user.end(), payload.begin() + 43);
    std::copy(password.begin(), password.end(), payload.begin() + 68);
    return payload;
}

TEST(ReplyAssembler, StreamsOfTextAndFrames) {
    const Bytes prompt = Text("tulep\r\ntulep: command not found\r\n>");
    const Bytes record = Frame(FrameRecord, 7, RecordPayload());
    const Bytes recordMarkInSum = Frame(FrameRecord, 0x3E, RecordPayload(), -1, 0x3E, 0x3E);
    const Bytes settings = Frame(FrameSettings, 1, SettingsPayload());
    const Bytes handshake{0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEC, 0x0D, 0x3E};
    const Bytes ack = Frame(FrameSettings, 1, {0x00}, -1, 0xFF, 0xEB);
    // A settings answer that claims 94 bytes and ends after 3: its count runs into the text behind.
    const Bytes shortSettings = Frame(FrameSettings, 1, {0x20, 0x3E, 0x20}, 94);
    // A record that gives a length of 1: tried at 441 bytes.
    const Bytes oddRecord = Frame(FrameRecord, 2, {0x01}, -1, 0xFF, 0xEA);
    const Bytes longOddRecord = Frame(FrameRecord, 2, RecordPayload(), 1);
    const Bytes foreign = Text("~\x10\x09\x01>A>");
    const Bytes handshakeBadEnd{0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x00, 0x3E, 0x00, 0x41, 0x42};
    const Bytes partialRecord = Cat({{0x7E, 0x10, 0x02, 0x03, 0x01, 0xAF}, Text("half")});
    const Bytes head(record.begin(), record.begin() + 200);
    const Bytes cutSettings{0x7E, 0x10, 0x03, 0x01, 0x00, 0x5E, 0x20, 0x3E};

    const struct {
        const char* name;
        std::vector<Bytes> stream;
        std::vector<Bytes> replies;
    } cases[] = {
        {"text then a handshake", {Cat({Text("x>"), handshake})}, {Text("x>"), handshake}},
        {"record with > in its bits", {Cat({prompt, record, prompt})}, {prompt, record, prompt}},
        {"record with > in byte 3 and its checksum", {Cat({recordMarkInSum, prompt})}, {recordMarkInSum, prompt}},
        {"settings with > in user name and password", {Cat({prompt, settings, prompt})}, {prompt, settings, prompt}},
        {"settings acknowledgement", {Cat({ack, prompt})}, {ack, prompt}},
        {"record arriving in pieces", {head, Bytes(record.begin() + 200, record.end()), prompt}, {record, prompt}},
        // The count is reached inside the text, which does not end in 0D 3E: the frame ends at its
        // first ">" and the text behind it is whole again.
        {"length past the end",
         {Cat({shortSettings, prompt, prompt, prompt, prompt})},
         {Bytes(shortSettings.begin(), shortSettings.begin() + 8),
          {0x20, 0xFF, 0x00, 0x0D, 0x3E},
          prompt,
          prompt,
          prompt,
          prompt}},
        {"record with another length, cut short", {Cat({oddRecord, prompt}), kSilence}, {oddRecord, prompt}},
        {"record with another length, 441 bytes", {Cat({longOddRecord, prompt})}, {longOddRecord, prompt}},
        {"foreign frame", {Cat({foreign, prompt})}, {Text("~\x10\x09\x01>"), Text("A>"), prompt}},
        {"frame start without 0x10", {Cat({Text("~A>"), prompt})}, {Text("~A>"), prompt}},
        {"handshake with a wrong ending",
         {Cat({handshakeBadEnd, Text("C>")})},
         {Bytes(handshakeBadEnd.begin(), handshakeBadEnd.begin() + 8), Text(std::string_view("\0ABC>", 5))}},
        // Silence before the count: the bytes so far by the text rule, the text behind recovered.
        {"silence after a cut frame", {Cat({head, prompt}), kSilence}, SplitAtEveryMark(Cat({head, prompt}))},
        {"silence without >, then text", {partialRecord, kSilence, Text("x>")}, {Cat({partialRecord, Text("x>")})}},
        {"silence re-feeds a second frame start",
         {Cat({cutSettings, Bytes(handshake.begin(), handshake.begin() + 7)}), kSilence,
          Bytes(handshake.begin() + 7, handshake.end())},
         {cutSettings, handshake}},
        {"no silence, no reply", {head}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Assemble(c.stream), c.replies) << c.name;
    }
}

TEST(ReplyAssembler, FullBufferIsDiscardedWithTheByteThatFoundItFull) {
    Bytes input(kAssemblySize + 3, 'a');
    input[kAssemblySize] = 0x6F;
    input[kAssemblySize + 1] = 0x6B;
    input[kAssemblySize + 2] = 0x3E;
    EXPECT_EQ(Assemble({input}), (std::vector<Bytes>{{0x6B, 0x3E}}));

    // A reply of exactly 10240 bytes, its last one ">", is still whole.
    Bytes full(kAssemblySize, 'b');
    full.back() = 0x3E;
    EXPECT_EQ(Assemble({full}), (std::vector<Bytes>{full}));
}

}  // namespace
}  // namespace xdsl
