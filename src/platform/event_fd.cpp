#include "platform/event_fd.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace xdsl {

CEventFd::CEventFd() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CEventFd::~CEventFd() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void CEventFd::Signal() {
    uint64_t one = 1;
    // The counter only saturates after 2^64 signals; a failed write leaves it signalled anyway.
    [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
}

void CEventFd::Reset() {
    uint64_t value;
    [[maybe_unused]] ssize_t n = read(m_fd, &value, sizeof value);
}

}  // namespace xdsl
