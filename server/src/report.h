// One usage report as an installer sends it: nine texts, each holding the
// installer's own bytes (code page 936 for Chinese text).
#pragma once

#include <cstdint>
#include <string>

namespace collector {

struct Report {
  std::string appid, mac, appver, fathernode, node, time, pos, sign, bdvid;
  int64_t unix_time = 0;  // "time" as a number
};

}  // namespace collector
