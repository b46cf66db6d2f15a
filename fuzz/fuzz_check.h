// Stops a fuzz run on a broken rule, so that libFuzzer saves the input that broke it.
#pragma once

inline void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}
