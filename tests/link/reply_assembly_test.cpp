#include "link/reply_assembly.h"

#include <gtest/gtest.h>

namespace xdsl {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> Assemble(const Bytes& input) {
    CReplyAssembler assembler;
    std::vector<Bytes> replies;
    for (uint8_t b : input) {
        if (auto reply = assembler.Feed(b)) {
            replies.push_back(*reply);
        }
    }
    return replies;
}

TEST(ReplyAssembler, SplitsAtEveryCloseMark) {
    const Bytes handshake{0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEC, 0x0D, 0x3E};
    Bytes input{0x78, 0x3E};
    input.insert(input.end(), handshake.begin(), handshake.end());
    EXPECT_EQ(Assemble(input), (std::vector<Bytes>{{0x78, 0x3E}, handshake}));

    // A frame whose payload holds 0x3E is cut there; the rest starts a text assembly.
    EXPECT_EQ(Assemble({0x7E, 0x10, 0x02, 0x3E, 0x41, 0x3E}),
              (std::vector<Bytes>{{0x7E, 0x10, 0x02, 0x3E}, {0x41, 0x3E}}));
}

TEST(ReplyAssembler, FullBufferIsDiscardedWithTheByteThatFoundItFull) {
    Bytes input(kAssemblySize + 3, 'a');
    input[kAssemblySize] = 0x6F;
    input[kAssemblySize + 1] = 0x6B;
    input[kAssemblySize + 2] = 0x3E;
    EXPECT_EQ(Assemble(input), (std::vector<Bytes>{{0x6B, 0x3E}}));

    // A reply of exactly 10240 bytes, its last one ">", is still whole.
    Bytes full(kAssemblySize, 'b');
    full.back() = 0x3E;
    EXPECT_EQ(Assemble(full), (std::vector<Bytes>{full}));
}

}  // namespace
}  // namespace xdsl
