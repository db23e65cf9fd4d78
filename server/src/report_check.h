// What the collector does with a parsed report: store it, or refuse it for a
// wrong signature or a time too far from the server's clock.
#pragma once

#include <cstdint>
#include <string>

#include "report.h"

namespace collector {

enum class Verdict { kStore, kBadSign, kTimeOff };

// md5(appid + mac + node + time + sign_text) in lower-case hex.
std::string ExpectedSign(const Report& report, const std::string& sign_text);

Verdict CheckReport(const Report& report, const std::string& sign_text, int64_t now,
                    int64_t max_skew_seconds);

}  // namespace collector
