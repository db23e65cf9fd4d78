/*
 * Recomputes a report's signature, and only when it matches compares the report's time with the
 * caller's clock.
 */
#include "report_check.h"

#include "digest_hex.h"

namespace collector {
std::string ExpectedSign(const Report& report, const std::string& sign_text) {
  const std::string input = report.appid + report.mac + report.node + report.time + sign_text;
  return Md5Hex(input);
}

Verdict CheckReport(const Report& report, const std::string& sign_text, int64_t now,
                    int64_t max_skew_seconds) {
  const std::string expected = ExpectedSign(report, sign_text);
  // An empty digest is refused first, or an empty sign could match it.
  if (expected.empty() || !SameText(report.sign, expected)) return Verdict::kBadSign;
  // Distance in either direction: 1000 against 1300 gives 300, which a limit of 300 still accepts.
  const int64_t skew = report.unix_time > now ? report.unix_time - now : now - report.unix_time;
  if (skew > max_skew_seconds) return Verdict::kTimeOff;
  return Verdict::kStore;
}

}  // namespace collector
