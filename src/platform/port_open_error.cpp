#include "platform/port_open_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace xdsl {
namespace {

bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

// The lock and the exclusive mode that CSerialPort::Open takes fail with these when another
// program holds the device.
bool IsInUseError(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EBUSY;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when the descriptor `fdPath` (a /proc/<pid>/fd/<n> link) is open on the character device `device`.
bool IsOpenOn(const std::string& fdPath, dev_t device) {
    char target[256];
    ssize_t length = readlink(fdPath.c_str(), target, sizeof target - 1);
    // Serial devices live under /dev; anything else (pipes, sockets, files on slow file systems)
    // is not looked at further, so the scan never waits on a file system.
    if (length < 5 || std::string_view(target, static_cast<size_t>(length)).substr(0, 5) != "/dev/") {
        return false;
    }
    struct stat info {};
    return stat(fdPath.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
}

bool ProcessHolds(const std::string& fdFolder, dev_t device) {
    DIR* folder = opendir(fdFolder.c_str());
    if (folder == nullptr) {
        return false;  // another user's process, or one that has just ended
    }
    bool holds = false;
    while (dirent* entry = readdir(folder)) {
        if (AllDigits(entry->d_name) && IsOpenOn(fdFolder + "/" + entry->d_name, device)) {
            holds = true;
            break;
        }
    }
    closedir(folder);
    return holds;
}

std::string ProgramName(const std::string& processFolder) {
    std::ifstream comm(processFolder + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::string DescribeHolders(const std::vector<PortHolder>& holders) {
    std::string text;
    for (const PortHolder& holder : holders) {
        if (!text.empty()) {
            text += ", ";
        }
        text += (holder.program.empty() ? std::string("a program") : holder.program) + " (process " +
                std::to_string(holder.pid) + ")";
    }
    return text;
}

}  // namespace

std::vector<PortHolder> FindPortHolders(const std::string& portName, const std::string& procRoot) {
    std::vector<PortHolder> holders;
    struct stat port {};
    if (stat(portName.c_str(), &port) != 0 || !S_ISCHR(port.st_mode)) {
        return holders;
    }
    DIR* processes = opendir(procRoot.c_str());
    if (processes == nullptr) {
        return holders;
    }
    while (dirent* entry = readdir(processes)) {
        if (!AllDigits(entry->d_name)) {
            continue;
        }
        std::string processFolder = procRoot + "/" + entry->d_name;
        if (ProcessHolds(processFolder + "/fd", port.st_rdev)) {
            holders.push_back({std::atoi(entry->d_name), ProgramName(processFolder)});
        }
    }
    closedir(processes);
    std::sort(holders.begin(), holders.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

std::string PortOpenErrorText(const std::string& portName, int error, const std::vector<PortHolder>& holders) {
    if (error == 0) {
        return {};
    }
    if (IsPermissionError(error)) {
        return "You have no permission to use " + portName + ".\n" +
               "Serial ports may be used by the members of the group \"" + kSerialGroup + "\". To join it, run:\n" +
               "    sudo usermod -aG " + kSerialGroup + " $USER\n" +
               "then log out and log in again: the new group applies from the next login.";
    }
    if (IsInUseError(error)) {
        std::string text = portName + " is in use by another program";
        if (!holders.empty()) {
            text += ": " + DescribeHolders(holders);
        }
        return text + ".\nClose that program, or choose another port.";
    }
    return std::generic_category().message(error);
}

std::string DescribePortOpenError(const std::string& portName, int error) {
    return PortOpenErrorText(portName, error,
                             IsInUseError(error) ? FindPortHolders(portName) : std::vector<PortHolder>{});
}

}  // namespace xdsl
