#pragma once

#include <string>
#include <vector>

#include "funnel.h"

namespace collector {

// The dashboard's table as CSV (UTF-8 with a byte-order mark, so spreadsheet
// programs read the Chinese headers).
std::string FunnelCsv(const std::vector<FunnelRow>& rows);

}  // namespace collector
