#include "platform/port_list.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace xdsl {
namespace {

namespace fs = std::filesystem;

// How far above a tty's device the USB device that carries it may sit (port, interface, device).
constexpr int kUsbSearchDepth = 3;
// Serial-base levels (port, controller) between a tty's device and the bus device of its UART.
constexpr int kSerialBaseDepth = 2;

// The first line of a small sysfs file without its surrounding blanks; empty when unreadable.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    size_t last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

// The bus a device sits on: the name its `subsystem` link points to.
std::string Subsystem(const fs::path& device) {
    std::error_code ec;
    return fs::read_symlink(device / "subsystem", ec).filename().string();
}

// A tty entry without a UART behind it: the legacy ports the kernel always creates belong to the
// platform bus, and a UART whose type is 0 was not found at its address. Newer kernels put a
// serial-base port and controller between the tty and the bus device; those are looked through.
bool IsPlaceholder(const fs::path& entry) {
    if (ReadAttribute(entry / "type") == "0") {
        return true;
    }
    std::error_code ec;
    fs::path device = fs::canonical(entry / "device", ec);
    if (ec) {
        return false;
    }
    std::string subsystem = Subsystem(device);
    for (int level = 0; level < kSerialBaseDepth && subsystem == "serial-base"; ++level) {
        device = device.parent_path();
        subsystem = Subsystem(device);
    }
    return subsystem == "platform";
}

// "manufacturer product" of the USB device that carries the tty, or empty for other devices.
std::string UsbDescription(const fs::path& entry) {
    std::error_code ec;
    fs::path device = fs::canonical(entry / "device", ec);
    if (ec) {
        return {};
    }
    for (int level = 0; level <= kUsbSearchDepth && device.has_relative_path(); ++level) {
        if (fs::exists(device / "idVendor", ec)) {
            std::string manufacturer = ReadAttribute(device / "manufacturer");
            std::string product = ReadAttribute(device / "product");
            if (manufacturer.empty() || product.empty()) {
                return manufacturer + product;
            }
            return manufacturer + " " + product;
        }
        device = device.parent_path();
    }
    return {};
}

void AddExtraPorts(std::vector<SerialPortEntry>& ports) {
    const char* extra = std::getenv(kExtraPortsVariable);
    if (extra == nullptr) {
        return;
    }
    std::string_view rest(extra);
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string_view item = rest.substr(0, colon);
        if (!item.empty()) {
            ports.push_back({std::string(item), {}});
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
}

}  // namespace

bool ListSerialPorts(std::vector<SerialPortEntry>& ports, const std::string& sysfsRoot, std::string* failure) {
    ports.clear();
    AddExtraPorts(ports);
    const fs::path folder = fs::path(sysfsRoot) / "class" / "tty";
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (!ec) {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                break;
            }
            const fs::path& entry = it->path();
            std::error_code linkEc;
            if (!fs::exists(entry / "device", linkEc) || IsPlaceholder(entry)) {
                continue;
            }
            ports.push_back({"/dev/" + entry.filename().string(), UsbDescription(entry)});
        }
    }
    // By path; of two entries with one path the one that knows its adapter stays.
    std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return a.path != b.path ? a.path < b.path : a.description > b.description;
    });
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.path == b.path; }),
                ports.end());
    if (ec && failure != nullptr) {
        *failure = "Cannot list the serial ports: " + folder.string() + ": " + ec.message();
    }
    return !ec;
}

int PortNumberFromName(std::string_view name) {
    size_t end = name.size();
    size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') {
        --start;
    }
    long long value = 0;
    for (size_t i = start; i < end; ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > 0x7fffffff) {
            return 0;
        }
    }
    return static_cast<int>(value);
}

}  // namespace xdsl
