/*
 * Works in two passes: a value is first escaped as JSON string content, and that result is then
 * percent-encoded for the URL. The order matters, since the backslashes the first pass adds must
 * be encoded by the second.
 */
#include "net/report_value.h"

namespace net {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string JsonEscape(const std::string& value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    // Where char is signed, bytes from 0x80 are negative and would pass the test below 0x20
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      escaped += '\\';
      escaped += c;
    } else if (byte < 0x20) {
      escaped += "\\u00";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

bool NeedsPercent(unsigned char byte) {
  switch (byte) {
    case ' ':
    case '%':
    case '#':
    case '&':
    case '+':
    case '"':
    case '\\':
      return true;
    default:
      return byte < 0x20 || byte >= 0x7F;
  }
}

}  // namespace

// Example: a"b becomes a\"b in JSON and leaves as a%5C%22b.
std::string EncodeReportValue(const std::string& value) {
  const std::string json = JsonEscape(value);
  std::string encoded;
  encoded.reserve(json.size());
  for (const char c : json) {
    const auto byte = static_cast<unsigned char>(c);
    if (NeedsPercent(byte)) {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

}  // namespace net
