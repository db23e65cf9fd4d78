#pragma once

#include <cstdint>
#include <string>

namespace collector {

// YYYY-MM-DD of `unix_time` shifted by `offset_minutes` (480: China Standard Time).
std::string DayOf(int64_t unix_time, int offset_minutes);

}  // namespace collector
