#include "platform/own_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace xdsl {

bool IsOwnTerminal(dev_t device) {
    // /dev/tty opens the controlling terminal, and fails when there is none.
    int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The device number of the terminal behind /dev/tty, in the kernel's encoding.
    unsigned int real = 0;
    bool known = ioctl(fd, TIOCGDEV, &real) == 0;
    close(fd);
    if (device == makedev(5, 0)) {
        return true;
    }
    return known && device == makedev((real >> 8) & 0xFFF, (real & 0xFF) | ((real >> 12) & 0xFFF00));
}

std::string OwnTerminalText(const std::string& portName) {
    return portName + " is this program's own terminal, not a serial port.";
}

}  // namespace xdsl
