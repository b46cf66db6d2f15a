// Why a serial port could not be opened, in plain words: the line(s) that follow "Bad serial port"
// in the program's box and on the command-line tool's standard error. No Qt; any thread.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace xdsl {

// A process that has a device open.
struct PortHolder {
    int pid = 0;
    std::string program;  // the command name the system keeps for the process (at most 15 bytes)
};

// The processes that have the device named by `portName` open (symbolic links such as
// /dev/serial/by-id/... followed), found in `procRoot`/<pid>/fd and sorted by pid, leaving out
// `ignorePid` and every process that also holds the master side of the same pseudo-terminal: that
// process is the other end of the line, not a competitor. Only the processes whose descriptors the
// caller may look at are seen: its own user's, or all as root. Empty when the name is no character
// device or nothing holds it.
std::vector<PortHolder> FindPortHolders(const std::string& portName, const std::string& procRoot = "/proc",
                                        int ignorePid = 0);

// What the name of a port turned out to be when its open failed.
enum class PortKind {
    kUnknown,      // could not be looked at (a folder on the way may not be searched)
    kMissing,      // no such file
    kTerminal,     // a character device that may be a serial port
    kOwnTerminal,  // the program's own controlling terminal
    kDevice,       // a character device that is no terminal, such as /dev/null
    kFile,         // a regular file
    kPipe,         // a named pipe
    kFolder,       // a folder
    kOtherFile,    // a socket or a block device
};

// The facts behind a refused open, gathered by GatherPortFacts; the text is composed from them alone.
struct PortFacts {
    PortKind kind = PortKind::kUnknown;
    std::string owner;             // user name, or the number when the user database has none
    std::string group;             // group name, or the number
    mode_t mode = 0;               // type and permission bits, as stat gives them
    bool isOwner = false;          // the process's user owns the device
    bool inGroup = false;          // the device's group is among the process's groups
    bool inGroupDatabase = false;  // the group database makes the user a member (maybe since this login)
};

// Looks at the port named `portName` whose open failed with `error`: its type, owner, group and
// mode, and the process's and the group database's membership in its group.
PortFacts GatherPortFacts(const std::string& portName, int error);

// "crw-rw----" for a mode, as a file listing shows it.
std::string ModeText(mode_t mode);

// Composes the text after "Bad serial port" for an open of `portName` that failed with `error`:
// a missing port, or a name that is no serial port, says so; a permission error gives the device's
// owner, group and mode and what would let the user in (joining the group, a new login after
// joining, or nothing a group can do); a port in use names the programs in `holders`; otherwise
// the system's text of the error. Empty for error 0. Several lines are separated by '\n', with no
// line feed at the end.
std::string PortOpenErrorText(const std::string& portName, int error, const PortFacts& facts,
                              const std::vector<PortHolder>& holders = {});

// PortOpenErrorText with the facts and the holders this system reports.
std::string DescribePortOpenError(const std::string& portName, int error);

}  // namespace xdsl
