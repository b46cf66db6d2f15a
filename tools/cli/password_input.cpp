#include "password_input.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "exit_codes.h"
#include "link/latin1_text.h"
#include "link/settings_record.h"

namespace xdsl::cli {
namespace {

constexpr size_t kPasswordInputLimit = 4096;  // far above any password the field takes

int RefusePassword(const std::string& message) {
    std::fprintf(stderr, "xdsltm-cli: %s\n", message.c_str());
    return kExitUsage;
}

// A terminal's echo turned off while a password is typed, and back on however the read ends (a
// signal that ends the process included).
struct termios g_savedTerminal;
void RestoreTerminalAndRaise(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class CNoEcho {
  public:
    CNoEcho() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) {
            return;
        }
        m_active = true;
        std::signal(SIGINT, RestoreTerminalAndRaise);
        std::signal(SIGTERM, RestoreTerminalAndRaise);
        struct termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        std::fputs("Password: ", stderr);
    }
    ~CNoEcho() {
        if (m_active) {
            tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            std::fputc('\n', stderr);
        }
    }
    bool Active() const { return m_active; }

  private:
    bool m_active = false;
};

// Reads a password from `fd`: all of it up to the end (from a terminal: one line), one line end
// at its end dropped. False with errno on a read error.
bool ReadPassword(int fd, bool oneLine, std::string& text) {
    char buffer[256];
    while (text.size() <= kPasswordInputLimit) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
        std::fill(std::begin(buffer), std::end(buffer), '\0');
        if (oneLine && text.find('\n') != std::string::npos) {
            break;
        }
    }
    if (text.ends_with('\n')) {
        text.pop_back();
        if (text.ends_with('\r')) {
            text.pop_back();
        }
    }
    return true;
}

// Warns, as ssh-like tools do, when a password file may be read or changed by other users; the
// run goes on.
void WarnIfOthersMayUse(int fd, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return;
    }
    const char* what = (st.st_mode & (S_IRGRP | S_IROTH)) != 0   ? "readable"
                       : (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? "writable"
                                                                 : nullptr;
    if (what != nullptr) {
        std::fprintf(stderr, "xdsltm-cli: %s is %s by others; chmod 600 it\n", path.c_str(), what);
    }
}

}  // namespace

int TakePassword(const std::string& passwordFile, bool passwordStdin, std::optional<std::string>& password) {
    std::string text;
    if (!passwordFile.empty()) {
        const int fd = open(passwordFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            WarnIfOthersMayUse(fd, passwordFile);
        }
        const bool ok = fd >= 0 && ReadPassword(fd, false, text);
        const int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        if (!ok) {
            return RefusePassword("cannot read the password file " + passwordFile + ": " + std::strerror(error));
        }
    } else if (passwordStdin) {
        CNoEcho noEcho;
        if (!ReadPassword(STDIN_FILENO, noEcho.Active(), text)) {
            return RefusePassword(std::string("cannot read the password from standard input: ") + std::strerror(errno));
        }
    } else {
        return kExitOk;
    }
    const std::optional<std::string> latin1 = Latin1FromUtf8(text);
    std::fill(text.begin(), text.end(), '\0');
    if (!latin1) {
        return RefusePassword(FieldLimitMessage(kPasswordField));
    }
    password = *latin1;
    return kExitOk;
}

}  // namespace xdsl::cli
