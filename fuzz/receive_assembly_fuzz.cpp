// Feeds arbitrary bytes through the receive thread's assembly and dispatch: frames are routed,
// text replies reach the parsers, and nothing may read past an end or crash.
#include <cstddef>
#include <cstdint>

#include "link/reply_assembly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xdsl::CReplyAssembler assembler;
    for (size_t i = 0; i < size; ++i) {
        if (auto reply = assembler.Feed(data[i])) {
            xdsl::HandleAssembly(*reply);
        }
    }
    return 0;
}
