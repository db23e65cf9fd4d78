#include "report_check.h"

#include <openssl/evp.h>

namespace collector {
namespace {

// Equal texts of equal length, compared without an early exit.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

}  // namespace

std::string ExpectedSign(const Report& report, const std::string& sign_text) {
  const std::string input = report.appid + report.mac + report.node + report.time + sign_text;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    return std::string();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

Verdict CheckReport(const Report& report, const std::string& sign_text, int64_t now,
                    int64_t max_skew_seconds) {
  const std::string expected = ExpectedSign(report, sign_text);
  if (expected.empty() || !SameText(report.sign, expected)) return Verdict::kBadSign;
  const int64_t skew = report.unix_time > now ? report.unix_time - now : now - report.unix_time;
  if (skew > max_skew_seconds) return Verdict::kTimeOff;
  return Verdict::kStore;
}

}  // namespace collector
