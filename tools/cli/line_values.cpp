/*
 * Copies the link's current values into an array in which index i belongs to the key
 * kStatsKeys[i].
 */
#include "line_values.h"

#include <string>

#include "link/link_manager.h"

namespace xdsl::cli {

LineValues ReadLineValues() {
    CLinkManager& link = *CLinkManager::Instance();
    LineValues values;
    for (size_t i = 0; i < kStatsKeys.size(); ++i) {
        values[i] = link.GetValue(std::string(kStatsKeys[i]));
    }
    return values;
}

}  // namespace xdsl::cli
