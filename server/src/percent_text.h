// Percent-encoding of URL text, for the intake, the dashboard's links and the
// load client.
#pragma once

#include <string>
#include <string_view>

namespace collector {

// The value of a hex digit, or -1.
int HexDigit(char c);

// %XX becomes its byte; a '%' without two hex digits stays as it is. '+' stays
// too, unless `plus_is_space` (form encoding).
std::string PercentDecode(std::string_view text, bool plus_is_space);

// A query-string value: everything but unreserved characters as %XX.
std::string UrlEncode(std::string_view text);

}  // namespace collector
