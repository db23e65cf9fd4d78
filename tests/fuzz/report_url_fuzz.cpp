// The usage-report URL for any values (the installer's own file name becomes
// "pos"). The statistics server decodes the query once; that must give back
// JSON whose nine strings are exactly the nine values, whatever bytes they hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "fuzz_text.h"
#include "net/md5.h"
#include "net/report_url.h"

namespace {

constexpr char kBase[] = "https://stats.test";
constexpr char kPrefix[] = "https://stats.test/api/count/flow?data=";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What may stand unencoded in the query: printable ASCII that does not end the
// query or the value ('#', '&'), is not read as a space ('+') and is not a
// space; '%' only as the start of an escape.
bool WellFormedQuery(const std::string& query) {
  for (size_t i = 0; i < query.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(query[i]);
    if (c <= 0x20 || c >= 0x7f || c == '#' || c == '&' || c == '+') return false;
    if (c == '%' &&
        (i + 2 >= query.size() || HexDigit(query[i + 1]) < 0 || HexDigit(query[i + 2]) < 0)) {
      return false;
    }
  }
  return true;
}

std::string DecodeOnce(const std::string& query) {
  std::string out;
  for (size_t i = 0; i < query.size(); ++i) {
    if (query[i] == '%' && i + 2 < query.size() && HexDigit(query[i + 1]) >= 0 &&
        HexDigit(query[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(query[i + 1]) * 16 + HexDigit(query[i + 2]));
      i += 2;
    } else {
      out += query[i];
    }
  }
  return out;
}

// Reads the flat object {"key":"value",...} that the server parses: pairs in
// order, string escapes undone. False when the text is not such an object.
bool ReadFlatObject(const std::string& text, std::vector<std::pair<std::string, std::string>>* out) {
  size_t i = 0;
  auto read_string = [&](std::string* value) {
    if (i >= text.size() || text[i] != '"') return false;
    for (++i; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        ++i;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;  // raw control byte
      if (c != '\\') {
        *value += c;
        continue;
      }
      if (++i >= text.size()) return false;
      const char e = text[i];
      if (e == '"' || e == '\\' || e == '/') {
        *value += e;
      } else if (e == 'u' && i + 4 < text.size()) {
        int code = 0;
        for (int k = 1; k <= 4; ++k) {
          const int digit = HexDigit(text[i + k]);
          if (digit < 0) return false;
          code = code * 16 + digit;
        }
        if (code >= 0x80) return false;  // the values are bytes; only ASCII escapes expected
        *value += static_cast<char>(code);
        i += 4;
      } else {
        return false;
      }
    }
    return false;
  };
  if (text.empty() || text[i++] != '{') return false;
  while (true) {
    std::string key, value;
    if (!read_string(&key) || i >= text.size() || text[i++] != ':') return false;
    if (!read_string(&value)) return false;
    out->emplace_back(key, value);
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    return i + 1 == text.size() && text[i] == '}';
  }
}

std::string Md5Hex(const std::string& text) {
  net::Md5 md5;
  md5.Update(text.data(), text.size());
  return md5.HexDigest();
}

}  // namespace

// Fields separated by NUL bytes (the values reach the builder as C strings):
// appid, machine id, product version, father node, node, pos, bdvid, time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> f = fuzz::SplitFields(data, size, '\0');
  f.resize(8);
  net::ReportContext context;
  context.appver = f[2];
  context.bdvid = f[6];
  long long time = 0;
  for (const char c : f[7]) {
    if (c >= '0' && c <= '9' && time < 100000000000LL) time = time * 10 + (c - '0');
  }
  const std::string url = net::BuildReportUrlFor(kBase, context, f[1], f[0].c_str(), f[4].c_str(),
                                                 f[3].c_str(), f[5].c_str(), time);

  const std::string time_text = std::to_string(time);
  const std::string sign = Md5Hex(f[0] + f[1] + f[4] + time_text + build_settings::kReportSignText);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"appid", f[0]}, {"mac", f[1]},  {"appver", f[2]}, {"fathernode", f[3]},
      {"node", f[4]},  {"time", time_text}, {"pos", f[5]}, {"sign", sign},
      {"bdvid", f[6].empty() ? "empty" : f[6]}};

  FUZZ_CHECK(url.compare(0, sizeof(kPrefix) - 1, kPrefix) == 0, url);
  const std::string query = url.substr(sizeof(kPrefix) - 1);
  FUZZ_CHECK(WellFormedQuery(query), url);
  const std::string json = DecodeOnce(query);
  std::vector<std::pair<std::string, std::string>> read;
  FUZZ_CHECK(ReadFlatObject(json, &read), url + "\ndecodes to text that is no flat JSON object:\n" + json);
  FUZZ_CHECK(read == expected, url + "\ndecodes to\n" + json + "\nwhose values differ from the nine given");
  return 0;
}
