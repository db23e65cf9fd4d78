// Usage reports: one signed, fire-and-forget HTTPS GET per event to the statistics
// server's /api/count/flow.
#pragma once

#include <cstdint>
#include <string>

namespace net {

// The facts of this installer run, filled once when the wizard window starts.
struct ReportContext {
  std::string setup, packdt, appid, pos, appver, os, bdvid;
};

// Sends one report for this run (its appid and pos from `context`) synchronously on
// the caller's thread; the outcome is ignored. machine_id: 32 hex digits;
// fathernode may be empty. Null texts count as empty.
void SendReport(const ReportContext& context, const std::string& machine_id, const char* node,
                const char* fathernode);

// The report URL that SendReport requests at `unix_time` (seconds since 1970 UTC),
// each value encoded by EncodeReportValue (net/report_value.h). Uses the build's statistics base URL and signing text.
std::string BuildReportUrl(const ReportContext& context, const std::string& machine_id,
                           const char* appid, const char* node, const char* fathernode,
                           const char* pos, int64_t unix_time);

// md5(appid + machine_id + node + time + signing text), as 32 lower-case hex digits.
std::string ReportSign(const std::string& appid, const std::string& machine_id,
                       const std::string& node, const std::string& time_text);

}  // namespace net
