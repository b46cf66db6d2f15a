/*
 * Turns a failed open of a serial port into a message the user can act on. DescribePortOpenError
 * drives it: GatherPortFacts reads the name's type, owner, group and mode, FindPortHolders
 * searches the process folders when the error means the port is taken, and PortOpenErrorText
 * chooses the words from both results. Looking and wording meet only in PortFacts and PortHolder
 * values. A lookup that fails yields a default, a number or an empty list instead of an error, so
 * a message can still be composed.
 */
#include "platform/port_open_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

#include "platform/own_terminal.h"

namespace xdsl {
namespace {

bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

// The lock and the exclusive mode that CSerialPort::Open takes, and its look for other holders,
// fail with these when another program holds the device.
bool IsInUseError(int error) {
    // EWOULDBLOCK and EAGAIN are the same number on Linux, but POSIX lets them differ, so both are
    // tested.
    return error == EWOULDBLOCK || error == EAGAIN || error == EBUSY;
}

// Picks the numbered entries out of a folder listing, which drops ".", ".." and names such as
// "self". An empty text is refused explicitly, because all_of is true for an empty range.
bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The index of a pseudo-terminal's slave device (its /dev/pts number), or -1 for any other device.
int PtyIndex(dev_t device) {
    constexpr unsigned kFirstSlaveMajor = 136;  // the slaves' majors run from 136 to 143
    unsigned deviceMajor = major(device);
    if (deviceMajor < kFirstSlaveMajor || deviceMajor > kFirstSlaveMajor + 7) {
        return -1;
    }
    // Each major covers 256 slaves: major 137 with minor 5 gives (137 - 136) * 256 + 5 = 261, the
    // device /dev/pts/261.
    return static_cast<int>((deviceMajor - kFirstSlaveMajor) * 256 + minor(device));
}

// The pseudo-terminal a master descriptor serves, from the "tty-index:" line of its fdinfo.
int MasterIndex(const std::string& fdinfoPath) {
    std::ifstream info(fdinfoPath);
    std::string line;
    while (std::getline(info, line)) {
        if (line.starts_with("tty-index:")) {
            // The prefix is 10 characters long, and atoi skips the blank space between it and the
            // number.
            return std::atoi(line.c_str() + 10);
        }
    }
    // Also reached when the file cannot be opened. As -1 it never equals the index of a real
    // slave, which is 0 or more.
    return -1;
}

// The result of one pass over a process's descriptors. Both flags start false, so a process that
// cannot be read counts as holding nothing.
struct FdScan {
    bool holdsPort = false;
    bool holdsMaster = false;  // the master side of the same pseudo-terminal
};

// Looks at the descriptors of one process for the device and, for a pseudo-terminal slave
// (`ptyIndex` >= 0), for its master.
FdScan ScanProcess(const std::string& processFolder, dev_t device, int ptyIndex) {
    FdScan scan;
    DIR* folder = opendir((processFolder + "/fd").c_str());
    if (folder == nullptr) {
        return scan;  // another user's process, or one that has just ended
    }
    while (dirent* entry = readdir(folder)) {
        if (!AllDigits(entry->d_name)) {
            continue;
        }
        std::string fdPath = processFolder + "/fd/" + entry->d_name;
        char target[256];
        // readlink adds no terminating zero, so the text is bounded by the returned length. A
        // failure returns -1, which becomes an empty name below and is skipped by the /dev/ test.
        ssize_t length = readlink(fdPath.c_str(), target, sizeof target - 1);
        // Serial devices live under /dev; anything else (pipes, sockets, files on slow file systems)
        // is not looked at further, so the scan never waits on a file system.
        std::string_view name(target, length > 0 ? static_cast<size_t>(length) : 0);
        if (!name.starts_with("/dev/")) {
            continue;
        }
        // Masters are opened through a shared ptmx device, so neither the link's name nor its
        // device number tells which pseudo-terminal one serves; the index in fdinfo does. The flag
        // is or-ed because a process may hold several masters, and a later one must not clear an
        // earlier match.
        if (ptyIndex >= 0 && (name == "/dev/ptmx" || name == "/dev/pts/ptmx")) {
            scan.holdsMaster = scan.holdsMaster || MasterIndex(processFolder + "/fdinfo/" + entry->d_name) == ptyIndex;
            continue;
        }
        struct stat info {};
        // Going through the descriptor's link and comparing device numbers finds the port whatever
        // name the other program opened it by.
        if (stat(fdPath.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device) {
            scan.holdsPort = true;
        }
    }
    closedir(folder);
    return scan;
}

// Gives an empty name when the process has ended since its descriptors were scanned;
// DescribeHolders then writes "a program" in its place.
std::string ProgramName(const std::string& processFolder) {
    std::ifstream comm(processFolder + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Two holders, the second without a name, give "cat (process 412), a program (process 977)".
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

std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // A user without an entry is reported as success with a null `found`, so both must be tested.
    // The name lies in the local buffer and is copied into the returned string before the buffer
    // goes away.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    group entry{};
    group* found = nullptr;
    // A group's entry carries its member list as well, so it gets more room than a user's. If it
    // still does not fit, the lookup fails and the number is shown.
    char buffer[16384];
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

// The groups this process runs with: set at login, so a group joined later is not among them.
bool ProcessHasGroup(gid_t gid) {
    // The supplementary list need not contain the effective group, so that one is compared first.
    if (getegid() == gid) {
        return true;
    }
    // A size of 0 asks only for the number of groups. A failure gives -1, which the max turns into
    // an empty vector.
    int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    count = getgroups(static_cast<int>(groups.size()), groups.data());
    return count > 0 && std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

// The groups the user database gives the user today.
bool DatabaseHasGroup(gid_t gid) {
    passwd entry{};
    passwd* user = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &user) != 0 || user == nullptr) {
        return false;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When the list is too small the call returns -1 and sets `count` to the number needed, so one
    // retry with that size is enough unless the membership changes in between. On success `count`
    // is the number filled in, and the search must stop there: the rest of the vector is unused.
    if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

// An empty result means that the kind alone does not explain the failure, and PortOpenErrorText
// goes on to the error number. The kinds are listed without a default, so a compiler can warn when
// a new one is not handled here.
std::string KindText(PortKind kind) {
    switch (kind) {
        case PortKind::kDevice:
            return "a device that is no terminal";
        case PortKind::kFile:
            return "a regular file";
        case PortKind::kPipe:
            return "a named pipe";
        case PortKind::kFolder:
            return "a folder";
        case PortKind::kOtherFile:
            return "a socket or a block device";
        case PortKind::kUnknown:
        case PortKind::kMissing:
        case PortKind::kTerminal:
        case PortKind::kOwnTerminal:
            break;
    }
    return {};
}

std::string PermissionText(const std::string& portName, const PortFacts& facts) {
    // Must come first: for this kind GatherPortFacts returned before filling in owner, group and
    // mode.
    if (facts.kind == PortKind::kUnknown) {
        return "You have no permission to use " + portName + ": a folder on its path may not be searched.";
    }
    std::string text = "You have no permission to use " + portName + " (owner " + facts.owner + ", group " +
                       facts.group + ", mode " + ModeText(facts.mode) + ").\n";
    const std::string group = "\"" + facts.group + "\"";
    constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    // The owner's bits alone apply to the owner, the group's alone to the group's members.
    if (facts.isOwner) {
        // Both bits are required: mode 0400 masked with 0600 leaves 0400, so an owner who can only
        // read gets the chmod advice. An owner with both bits falls through to the last text.
        if ((facts.mode & kOwnerReadWrite) != kOwnerReadWrite) {
            return text +
                   "Its mode does not let you, its owner, read and write it. To allow it, run:\n    chmod u+rw " +
                   portName;
        }
    } else if ((facts.mode & kGroupReadWrite) != kGroupReadWrite) {
        // Tested before membership, since joining a group without read and write access gains
        // nothing. A device with mode 0600 ends here for everyone but its owner, while 0660 goes
        // on to the membership tests.
        return text + "Its group " + group +
               " may not read and write it, so joining the group would not help: choose another port, or ask "
               "the administrator for access.";
    } else if (!facts.inGroup && facts.inGroupDatabase) {
        return text + "You were added to the group " + group +
               " after this login began: log out and log in again, the group applies from the next login.";
    } else if (!facts.inGroup) {
        return text + "Members of the group " + group + " may use it. To join the group, run:\n    sudo usermod -aG " +
               facts.group + " $USER\nthen log out and log in again: the new group applies from the next login.";
    }
    return text +
           "Its owner, group and mode let you in, so something else refuses it (an access control list or "
           "a security policy).";
}

}  // namespace

std::vector<PortHolder> FindPortHolders(const std::string& portName, const std::string& procRoot, int ignorePid) {
    std::vector<PortHolder> holders;
    struct stat port {};
    if (stat(portName.c_str(), &port) != 0 || !S_ISCHR(port.st_mode)) {
        return holders;
    }
    DIR* processes = opendir(procRoot.c_str());
    if (processes == nullptr) {
        return holders;
    }
    // It is -1 for a real serial device, and ScanProcess then skips the search for masters.
    const int ptyIndex = PtyIndex(port.st_rdev);
    while (dirent* entry = readdir(processes)) {
        if (!AllDigits(entry->d_name) || std::atoi(entry->d_name) == ignorePid) {
            continue;
        }
        std::string processFolder = procRoot + "/" + entry->d_name;
        FdScan scan = ScanProcess(processFolder, port.st_rdev, ptyIndex);
        // Decided after the whole scan, because the master may be listed after the slave.
        if (scan.holdsPort && !scan.holdsMaster) {
            holders.push_back({std::atoi(entry->d_name), ProgramName(processFolder)});
        }
    }
    closedir(processes);
    // readdir promises no order, so sorting keeps the message the same from one call to the next.
    std::sort(holders.begin(), holders.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

PortFacts GatherPortFacts(const std::string& portName, int error) {
    PortFacts facts;
    struct stat info {};
    if (stat(portName.c_str(), &info) != 0) {
        // errno has to be read straight after stat, before another call can change it. A path that
        // runs through something that is no folder counts as missing too; other failures leave the
        // kind unknown.
        facts.kind = errno == ENOENT || errno == ENOTDIR ? PortKind::kMissing : PortKind::kUnknown;
        return facts;
    }
    // The program's own terminal is a character device too, so it must be tested before the
    // general case.
    if (S_ISCHR(info.st_mode) && IsOwnTerminal(info.st_rdev)) {
        facts.kind = PortKind::kOwnTerminal;
    } else if (S_ISCHR(info.st_mode)) {
        // ENOTTY is the answer of a device without terminal functions. With another error, the
        // device is taken to be a possible serial port.
        facts.kind = error == ENOTTY ? PortKind::kDevice : PortKind::kTerminal;
    } else if (S_ISREG(info.st_mode)) {
        facts.kind = PortKind::kFile;
    } else if (S_ISFIFO(info.st_mode)) {
        facts.kind = PortKind::kPipe;
    } else if (S_ISDIR(info.st_mode)) {
        facts.kind = PortKind::kFolder;
    } else {
        facts.kind = PortKind::kOtherFile;
    }
    facts.owner = UserName(info.st_uid);
    facts.group = GroupName(info.st_gid);
    facts.mode = info.st_mode;
    facts.isOwner = geteuid() == info.st_uid;
    facts.inGroup = ProcessHasGroup(info.st_gid);
    facts.inGroupDatabase = DatabaseHasGroup(info.st_gid);
    return facts;
}

std::string ModeText(mode_t mode) {
    std::string text = S_ISCHR(mode)    ? "c"
                       : S_ISBLK(mode)  ? "b"
                       : S_ISDIR(mode)  ? "d"
                       : S_ISFIFO(mode) ? "p"
                       : S_ISSOCK(mode) ? "s"
                       : S_ISLNK(mode)  ? "l"
                                        : "-";
    static constexpr mode_t kBits[] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    for (size_t i = 0; i < 9; ++i) {
        // The nine bits run in threes, so i % 3 picks the letter: i = 4 is the group's write bit
        // and 4 % 3 = 1 gives 'w'. Mode 0660 on a character device becomes "crw-rw----".
        text += (mode & kBits[i]) ? "rwx"[i % 3] : '-';
    }
    return text;
}

std::string PortOpenErrorText(const std::string& portName, int error, const PortFacts& facts,
                              const std::vector<PortHolder>& holders) {
    if (error == 0) {
        return {};
    }
    // What the name turned out to be is tested before the error number, because it explains more:
    // a folder refused with EACCES is reported as a folder, not as a lack of permission.
    if (facts.kind == PortKind::kMissing) {
        return portName + " does not exist.\nCheck that the tester's cable is plugged in, or choose another port.";
    }
    if (facts.kind == PortKind::kOwnTerminal) {
        return OwnTerminalText(portName);
    }
    if (std::string kind = KindText(facts.kind); !kind.empty()) {
        return portName + " is not a serial port (" + kind + ").";
    }
    if (IsPermissionError(error)) {
        return PermissionText(portName, facts);
    }
    if (IsInUseError(error)) {
        std::string text = portName + " is in use by another program";
        // The list may be empty even though the port is taken, for instance when the holder
        // belongs to another user; the sentence then ends without names.
        if (!holders.empty()) {
            text += ": " + DescribeHolders(holders);
        }
        return text + ".\nClose that program, or choose another port.";
    }
    return "Cannot open " + portName + " (" + std::generic_category().message(error) + ").";
}

std::string DescribePortOpenError(const std::string& portName, int error) {
    // The search visits every process, so it runs only for the errors whose text names the
    // holders.
    return PortOpenErrorText(portName, error, GatherPortFacts(portName, error),
                             IsInUseError(error) ? FindPortHolders(portName) : std::vector<PortHolder>{});
}

}  // namespace xdsl
