// The serial ports that Linux reports, and the port number of a device name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xdsl {

// Environment variable with extra device paths, separated by ':', added to the port list (the run
// script names the simulated tester's pseudo-terminal there).
inline constexpr const char* kExtraPortsVariable = "XDSLTM_EXTRA_PORTS";

// Fills `ports` with the full /dev paths of the entries of `sysClassTty` that have a `device` link,
// plus the extra ports of the environment, sorted as text without duplicates. Returns false (with
// `ports` holding only the extra ports) when the folder cannot be read.
bool ListSerialPorts(std::vector<std::string>& ports, const std::string& sysClassTty = "/sys/class/tty");

// The decimal number formed by the digits at the end of the name (/dev/ttyUSB3 is 3); 0 when the
// name does not end in a digit or the number does not fit.
int PortNumberFromName(std::string_view name);

}  // namespace xdsl
