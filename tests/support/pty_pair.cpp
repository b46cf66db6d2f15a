/*
 * Opens a pseudo-terminal in raw mode and moves bytes through its master end. The constructor
 * either sets up both descriptors or closes what it had opened. The two public reads share one
 * private loop and differ only in the condition that ends it.
 */
#include "support/pty_pair.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace xdsl {

CPtyPair::CPtyPair() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        return;
    }
    char path[128];
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, path, sizeof path) != 0) {
        CloseMaster();
        return;
    }
    m_slavePath = path;
    m_slave = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_slave < 0 || tcgetattr(m_slave, &tio) != 0) {
        CloseMaster();
        return;
    }
    // In its usual mode the terminal would echo input, translate carriage returns and hold bytes
    // back until a line end.
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    // Non-blocking master: reads below wait with poll and their own deadline.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

CPtyPair::~CPtyPair() {
    CloseMaster();
}

bool CPtyPair::WriteMaster(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // A write may take only part of the data: after 60 of 100 bytes the next one starts at
            // offset 60.
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{m_master, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

template <typename Done>
std::vector<uint8_t> CPtyPair::ReadMasterWhile(Done done, std::chrono::milliseconds deadline) {
    std::vector<uint8_t> got;
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!done(got)) {
        // The limit covers the whole read, not each byte: with 100 ms and bytes arriving at 40, 80
        // and 120 ms, two are returned.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{m_master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        // One byte at a time, so that `done` is asked after each and whatever follows the last
        // wanted byte stays in the terminal for the next read.
        uint8_t byte;
        ssize_t n = read(m_master, &byte, 1);
        if (n == 1) {
            got.push_back(byte);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return got;
}

std::vector<uint8_t> CPtyPair::ReadMaster(size_t count, std::chrono::milliseconds deadline) {
    return ReadMasterWhile([count](const std::vector<uint8_t>& got) { return got.size() >= count; }, deadline);
}

std::vector<uint8_t> CPtyPair::ReadMasterUntil(uint8_t last, std::chrono::milliseconds deadline) {
    return ReadMasterWhile([last](const std::vector<uint8_t>& got) { return !got.empty() && got.back() == last; },
                           deadline);
}

void CPtyPair::CloseMaster() {
    if (m_slave >= 0) {
        close(m_slave);
        m_slave = -1;
    }
    if (m_master >= 0) {
        close(m_master);
        m_master = -1;
    }
}

}  // namespace xdsl
