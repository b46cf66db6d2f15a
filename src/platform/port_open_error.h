// Why a serial port could not be opened, in plain words: the line(s) that follow "Bad serial port"
// in the program's box and on the command-line tool's standard error. No Qt; any thread.
#pragma once

#include <string>
#include <vector>

namespace xdsl {

// Serial ports on Debian belong to this group; a user opens them only as a member.
inline constexpr const char* kSerialGroup = "dialout";

// A process that has a device open.
struct PortHolder {
    int pid = 0;
    std::string program;  // the command name the system keeps for the process (at most 15 bytes)
};

// The processes that have the device named by `portName` open (symbolic links such as
// /dev/serial/by-id/... followed), found in `procRoot`/<pid>/fd and sorted by pid. Only the
// processes whose descriptors the caller may look at are seen: its own user's, or all as root.
// Empty when the name is no character device or nothing holds it.
std::vector<PortHolder> FindPortHolders(const std::string& portName, const std::string& procRoot = "/proc");

// Composes the text after "Bad serial port" for an open of `portName` that failed with `error`:
// for a permission error, the group to join, the command that joins it and that a new login is
// needed; for a port in use (the exclusive lock refused), the programs in `holders`, or that
// another program has it; otherwise the system's text of the error. Empty for error 0. Several
// lines are separated by '\n', with no line feed at the end.
std::string PortOpenErrorText(const std::string& portName, int error, const std::vector<PortHolder>& holders = {});

// PortOpenErrorText with the holders this system reports when the error says the port is in use.
std::string DescribePortOpenError(const std::string& portName, int error);

}  // namespace xdsl
