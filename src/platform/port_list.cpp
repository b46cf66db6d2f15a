#include "platform/port_list.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace xdsl {

bool ListSerialPorts(std::vector<std::string>& ports, const std::string& sysClassTty) {
    namespace fs = std::filesystem;
    ports.clear();
    if (const char* extra = std::getenv(kExtraPortsVariable)) {
        std::string_view rest(extra);
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            std::string_view item = rest.substr(0, colon);
            if (!item.empty()) {
                ports.emplace_back(item);
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    bool ok = true;
    std::error_code ec;
    fs::directory_iterator it(sysClassTty, ec);
    if (ec) {
        ok = false;
    } else {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                ok = false;
                break;
            }
            std::error_code linkEc;
            if (fs::exists(it->path() / "device", linkEc)) {
                ports.push_back("/dev/" + it->path().filename().string());
            }
        }
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ok;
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
