// Runs a piece of a test as a user without special rights, so that permission checks hold also
// when the tests run as root (who may write anywhere): as root the piece runs in a child process
// that has switched to the user "nobody"; otherwise it runs in place.
#pragma once

#include <functional>
#include <string>
#include <unistd.h>

#include "support/forked_child.h"

namespace xdsl::test {

inline constexpr uid_t kNobody = 65534;

// Returns what `piece` returned (the child's result travels through a pipe), or "child failed".
// The piece must not use GoogleTest assertions; the caller checks the returned text. Files the
// piece should be refused must not belong to `kNobody`.
inline std::string RunUnprivileged(const std::function<std::string()>& piece) {
    if (geteuid() != 0) {
        return piece();
    }
    return RunInChild([&] { return setgid(kNobody) == 0 && setuid(kNobody) == 0 ? piece() : "child failed"; });
}

}  // namespace xdsl::test
