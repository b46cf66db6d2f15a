// The serial ports that Linux reports, and the port number of a device name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xdsl {

// Environment variable with extra device paths, separated by ':', added to the port list (the run
// script names the simulated tester's pseudo-terminal there).
inline constexpr const char* kExtraPortsVariable = "XDSLTM_EXTRA_PORTS";

// One present serial device: the path to open, and for a USB adapter what it says it is
// ("FTDI FT232R USB UART", from its manufacturer and product strings); empty otherwise.
struct SerialPortEntry {
    std::string path;
    std::string description;

    bool operator==(const SerialPortEntry&) const = default;
};

// Fills `ports` with the serial devices present under `sysfsRoot` (its class/tty entries that have
// a `device` link, less the legacy placeholders: a device in the `platform` subsystem, or a UART
// whose `type` is 0), named by their /dev path, plus the extra ports of the environment; sorted
// by path as text, without duplicates. Returns false (with `ports` holding only the extra ports,
// and `failure`, when given, saying what could not be read and why: "Cannot list the serial ports:
// /sys/class/tty: Permission denied") when the tty folder cannot be read.
bool ListSerialPorts(std::vector<SerialPortEntry>& ports, const std::string& sysfsRoot = "/sys",
                     std::string* failure = nullptr);

// The decimal number formed by the digits at the end of the name (/dev/ttyUSB3 is 3); 0 when the
// name does not end in a digit or the number does not fit.
int PortNumberFromName(std::string_view name);

}  // namespace xdsl
