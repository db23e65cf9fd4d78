#include "report_parser.h"

#include <array>
#include <cstddef>

#include "percent_text.h"

namespace collector {
namespace {

constexpr std::array<const char*, 9> kFields = {"appid", "mac", "appver", "fathernode", "node",
                                                "time",  "pos", "sign",   "bdvid"};
constexpr size_t kTimeField = 5;
constexpr size_t kMaxTimeDigits = 18;  // stays inside int64

// The "data" value: everything after "data=", since a raw '&' of an old
// installer belongs to the value. Found at the start or after an '&'.
bool FindData(std::string_view query, std::string_view* data) {
  constexpr std::string_view kKey = "data=";
  for (size_t at = 0; at <= query.size();) {
    if (query.substr(at, kKey.size()) == kKey) {
      *data = query.substr(at + kKey.size());
      return true;
    }
    const size_t amp = query.find('&', at);
    if (amp == std::string_view::npos) return false;
    at = amp + 1;
  }
  return false;
}

void AppendUtf8(unsigned code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A strict JSON string at text[*i] (the opening quote). \u escapes below 0x100
// give that byte, since the installer escapes bytes, not characters.
bool ReadString(const std::string& text, size_t* i, std::string* value) {
  if (*i >= text.size() || text[*i] != '"') return false;
  for (++*i; *i < text.size(); ++*i) {
    const char c = text[*i];
    if (c == '"') {
      ++*i;
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      *value += c;
      continue;
    }
    if (++*i >= text.size()) return false;
    switch (text[*i]) {
      case '"':
        *value += '"';
        break;
      case '\\':
        *value += '\\';
        break;
      case '/':
        *value += '/';
        break;
      case 'b':
        *value += '\b';
        break;
      case 'f':
        *value += '\f';
        break;
      case 'n':
        *value += '\n';
        break;
      case 'r':
        *value += '\r';
        break;
      case 't':
        *value += '\t';
        break;
      case 'u': {
        if (*i + 4 >= text.size()) return false;
        unsigned code = 0;
        for (size_t k = 1; k <= 4; ++k) {
          const int digit = HexDigit(text[*i + k]);
          if (digit < 0) return false;
          code = code * 16 + static_cast<unsigned>(digit);
        }
        if (code < 0x100) {
          *value += static_cast<char>(code);
        } else {
          AppendUtf8(code, value);
        }
        *i += 4;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

void SkipSpace(const std::string& text, size_t* i) {
  while (*i < text.size() &&
         (text[*i] == ' ' || text[*i] == '\t' || text[*i] == '\n' || text[*i] == '\r')) {
    ++*i;
  }
}

// A flat JSON object of string values; the nine fields are picked by name,
// other keys are ignored, a repeated key keeps its last value.
bool ReadStrictObject(const std::string& text, std::array<std::string, 9>* values,
                      std::array<bool, 9>* seen) {
  size_t i = 0;
  SkipSpace(text, &i);
  if (i >= text.size() || text[i++] != '{') return false;
  SkipSpace(text, &i);
  if (i < text.size() && text[i] == '}') {
    ++i;
  } else {
    while (true) {
      std::string key, value;
      SkipSpace(text, &i);
      if (!ReadString(text, &i, &key)) return false;
      SkipSpace(text, &i);
      if (i >= text.size() || text[i++] != ':') return false;
      SkipSpace(text, &i);
      if (!ReadString(text, &i, &value)) return false;
      for (size_t f = 0; f < kFields.size(); ++f) {
        if (key == kFields[f]) {
          (*values)[f] = std::move(value);
          (*seen)[f] = true;
          break;
        }
      }
      SkipSpace(text, &i);
      if (i >= text.size()) return false;
      if (text[i] == ',') {
        ++i;
        continue;
      }
      if (text[i++] != '}') return false;
      break;
    }
  }
  SkipSpace(text, &i);
  return i == text.size();
}

// The object as older installers wrote it: the fixed frame with the nine values
// put in raw, so a value may hold a '"' or a '\'. Each value runs to the next
// field's separator; the last one to the closing "}.
bool ReadRawFrame(const std::string& text, std::array<std::string, 9>* values) {
  const std::string head = std::string("{\"") + kFields[0] + "\":\"";
  const std::string tail = "\"}";
  if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const size_t end = text.size() - tail.size();
  size_t at = head.size();
  for (size_t f = 0; f + 1 < kFields.size(); ++f) {
    const std::string separator = std::string("\",\"") + kFields[f + 1] + "\":\"";
    const size_t next = text.find(separator, at);
    if (next == std::string::npos || next > end) return false;
    (*values)[f] = text.substr(at, next - at);
    at = next + separator.size();
  }
  if (at > end) return false;
  (*values)[kFields.size() - 1] = text.substr(at, end - at);
  return true;
}

}  // namespace

ParsedReport ParseReportQuery(std::string_view query) {
  ParsedReport parsed;
  std::string_view data;
  if (!FindData(query, &data)) {
    parsed.error = ParseError::kNoData;
    return parsed;
  }
  // One decoding; '+' stays (installers encode a space as %20 and never send
  // '+' for one).
  const std::string json = PercentDecode(data, false);
  std::array<std::string, 9> values;
  std::array<bool, 9> seen{};
  if (!ReadStrictObject(json, &values, &seen)) {
    values = {};
    if (!ReadRawFrame(json, &values)) {
      parsed.error = ParseError::kNotAnObject;
      return parsed;
    }
    seen.fill(true);
  }
  for (const bool present : seen) {
    if (!present) {
      parsed.error = ParseError::kMissingField;
      return parsed;
    }
  }
  const std::string& time = values[kTimeField];
  if (time.empty() || time.size() > kMaxTimeDigits) {
    parsed.error = ParseError::kBadTime;
    return parsed;
  }
  int64_t unix_time = 0;
  for (const char c : time) {
    if (c < '0' || c > '9') {
      parsed.error = ParseError::kBadTime;
      return parsed;
    }
    unix_time = unix_time * 10 + (c - '0');
  }
  Report& r = parsed.report;
  r.appid = std::move(values[0]);
  r.mac = std::move(values[1]);
  r.appver = std::move(values[2]);
  r.fathernode = std::move(values[3]);
  r.node = std::move(values[4]);
  r.time = std::move(values[5]);
  r.pos = std::move(values[6]);
  r.sign = std::move(values[7]);
  r.bdvid = std::move(values[8]);
  r.unix_time = unix_time;
  return parsed;
}

const char* ParseErrorText(ParseError error) {
  switch (error) {
    case ParseError::kNone:
      return "ok";
    case ParseError::kNoData:
      return "no data parameter";
    case ParseError::kNotAnObject:
      return "data is not a report object";
    case ParseError::kMissingField:
      return "a report field is missing";
    case ParseError::kBadTime:
      return "time is not a decimal number";
  }
  return "?";
}

}  // namespace collector
