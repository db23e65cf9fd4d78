/*
 * Shifts the time by the offset and formats it as UTC, so the host's own time zone plays no part.
 */
#include "day_text.h"

#include <ctime>

namespace collector {

std::string DayOf(int64_t unix_time, int offset_minutes) {
  const time_t shifted = static_cast<time_t>(unix_time + int64_t{offset_minutes} * 60);
  struct tm parts {};
  if (gmtime_r(&shifted, &parts) == nullptr) return "0000-00-00";
  char text[16];
  strftime(text, sizeof(text), "%Y-%m-%d", &parts);
  return text;
}

}  // namespace collector
