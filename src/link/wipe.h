// Clearing buffers that held a secret (the settings password travels in a settings write).
#pragma once

#include <cstdint>
#include <span>

namespace xdsl {

// Sets the bytes to zero in a way the compiler may not drop as a dead store.
inline void WipeBytes(std::span<uint8_t> bytes) {
    volatile uint8_t* p = bytes.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        p[i] = 0;
    }
}

}  // namespace xdsl
