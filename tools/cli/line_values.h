// The 24 line values of the last statistics refresh, read from the link's value map.
#pragma once

#include "history/line_sample.h"

namespace xdsl::cli {

LineValues ReadLineValues();

}  // namespace xdsl::cli
