// The collector's report parser. First byte even: the rest is a request query
// from anyone; parsing must end cleanly, and what it accepts must convert to
// valid UTF-8 text for storage. First byte odd: the rest holds the values of a
// report (as report_url_fuzz); the installer's own builder makes the URL, and
// the collector must read back exactly those values with a valid signature.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "build_settings.h"
#include "fuzz_text.h"
#include "gbk_text.h"
#include "net/report_url.h"
#include "report_check.h"
#include "report_parser.h"

namespace {

// A strict decoder independent of the collector's converter: it refuses NUL, stray or missing
// continuation bytes, overlong forms, surrogates and codes above 0x10FFFF.
bool ValidUtf8WithoutNul(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t need = 0;
    uint32_t code = 0, min = 0;
    if (lead == 0) return false;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 are left out since they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3, min = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    // `i + need` is the index of the last continuation byte, so a sequence cut off by the end of
    // the text is refused before any read.
    if (i + need >= text.size()) return false;
    for (size_t k = 1; k <= need; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // `min` catches overlong forms: E0 80 80 decodes to 0, below the 0x800 a three-byte sequence
    // must reach.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += need + 1;
  }
  return true;
}

void ParseAnyQuery(const std::string& query) {
  const collector::ParsedReport parsed = collector::ParseReportQuery(query);
  // A refusal is a fine outcome for arbitrary input; the checks below bind accepted reports only.
  if (parsed.error != collector::ParseError::kNone) return;
  const collector::Report& r = parsed.report;
  int64_t time = 0;
  for (const char c : r.time) {
    FUZZ_CHECK(c >= '0' && c <= '9', query);
    time = time * 10 + (c - '0');
  }
  FUZZ_CHECK(!r.time.empty() && time == r.unix_time, query);
  for (const std::string* value :
       {&r.appid, &r.mac, &r.appver, &r.fathernode, &r.node, &r.pos, &r.sign, &r.bdvid}) {
    FUZZ_CHECK(ValidUtf8WithoutNul(collector::GbkToUtf8(*value)), *value);
  }
}

void RoundTrip(const uint8_t* data, size_t size) {
  std::vector<std::string> f = fuzz::SplitFields(data, size, '\0');
  // Missing fields become empty strings and extra ones are dropped, so the indexes up to 7 below
  // are valid.
  f.resize(8);
  net::ReportContext context;
  context.appver = f[2];
  context.bdvid = f[6];
  long long time = 0;
  for (const char c : f[7]) {
    // Non-digits are skipped, so "1a2" gives 12. Digits stop counting once the value reaches
    // 100000000000, which keeps it to twelve digits at most.
    if (c >= '0' && c <= '9' && time < 100000000000LL) time = time * 10 + (c - '0');
  }
  // The builder takes the node, f[4], before the father node, f[3]; swapping them would make the
  // comparison below fail.
  const std::string url = net::BuildReportUrlFor("https://stats.test", context, f[1], f[0].c_str(),
                                                 f[4].c_str(), f[3].c_str(), f[5].c_str(), time);
  const collector::ParsedReport parsed = collector::ParseReportQuery(url.substr(url.find('?') + 1));
  FUZZ_CHECK(parsed.error == collector::ParseError::kNone,
             url + "\nrefused: " + collector::ParseErrorText(parsed.error));
  const collector::Report& r = parsed.report;
  const std::vector<std::string> got = {r.appid, r.mac, r.appver, r.fathernode,
                                        r.node,  r.pos, r.bdvid};
  // An empty bdvid travels as the word "empty", so that is what must come back.
  const std::vector<std::string> sent = {
      f[0], f[1], f[2], f[3], f[4], f[5], f[6].empty() ? "empty" : f[6]};
  FUZZ_CHECK(got == sent, url + "\nreads back other values");
  FUZZ_CHECK(r.unix_time == time, url);
  // The signature is not among the values compared above; it is verified here with the build's own
  // sign text and the same time the URL was built with.
  FUZZ_CHECK(collector::CheckReport(r, build_settings::kReportSignText, time, 0) ==
                 collector::Verdict::kStore,
             url + "\nsignature refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no mode to choose, and `size - 1` would wrap.
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    ParseAnyQuery(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    RoundTrip(data + 1, size - 1);
  }
  return 0;
}
