// The report URL and its signature, for any statistics base URL (tests point it at a
// loopback double on a free port).
#pragma once

#include <cstdint>
#include <string>

#include "net/report.h"

namespace net {

std::string BuildReportUrlFor(const std::string& base_url, const ReportContext& context,
                              const std::string& machine_id, const char* appid, const char* node,
                              const char* fathernode, const char* pos, int64_t unix_time);

// Sends the report for the current time to `base_url`; the outcome is ignored.
void SendReportTo(const std::string& base_url, const ReportContext& context,
                  const std::string& machine_id, const char* appid, const char* node,
                  const char* fathernode, const char* pos);

}  // namespace net
