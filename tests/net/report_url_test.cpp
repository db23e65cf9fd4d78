/*
 * Checks the report URL, its sign and the encoding of single values without sending anything.
 * Machine and time are fixed, so a whole URL can be worked out beforehand and compared. Md5Of
 * computes the expected sign apart from the report code, while SignIn cuts the actual one out of a
 * finished URL, which lets the tests compare signs without caring about the other fields.
 */
#include "net/report_url.h"

#include <string>

#include "build_settings.h"
#include "gtest/gtest.h"
#include "net/md5.h"
#include "net/report.h"
#include "net/report_value.h"

namespace {

constexpr char kMachine[] = "0123456789abcdef0123456789abcdef";
constexpr int64_t kTime = 1700000000;

std::string Md5Of(const std::string& text) {
  net::Md5 md5;
  md5.Update(text.data(), text.size());
  return md5.HexDigest();
}

std::string SignIn(const std::string& url) {
  const std::string key = "\"sign\":\"";
  const size_t at = url.find(key);
  // An MD5 digest is 32 hex digits. Without the key the result is empty, so two URLs that both
  // lack a sign would compare as equal.
  return at == std::string::npos ? "" : url.substr(at + key.size(), 32);
}

// Leaves pos unset, because the URL builders take it as an argument of their own.
net::ReportContext Context(const std::string& appver, const std::string& bdvid) {
  net::ReportContext context;
  context.appid = "clipmorph";
  context.appver = appver;
  context.bdvid = bdvid;
  return context;
}

TEST(ReportUrlTest, FillsTheNineFieldsInOrderUnescaped) {
  const std::string url = net::BuildReportUrlFor("https://stats.test", Context("1.0.3.27", ""),
                                                 kMachine, "clipmorph", "inst", "", "p1", kTime);
  // The parts are joined without separators, so their order is part of the format and the time
  // goes in as decimal text.
  const std::string sign = Md5Of(std::string("clipmorph") + kMachine + "inst" + "1700000000" +
                                 build_settings::kReportSignText);
  // The two empty values differ: fathernode stays "", while an empty bdvid is sent as the word
  // empty.
  EXPECT_EQ(url, "https://stats.test/api/count/flow?data={\"appid\":\"clipmorph\",\"mac\":\"" +
                     std::string(kMachine) +
                     "\",\"appver\":\"1.0.3.27\",\"fathernode\":\"\",\"node\":\"inst\",\"time\":"
                     "\"1700000000\",\"pos\":\"p1\",\"sign\":\"" +
                     sign + "\",\"bdvid\":\"empty\"}");
}

TEST(ReportUrlTest, UsesTheBuildsStatisticsServer) {
  const std::string url = net::BuildReportUrl(Context("1.0", "b"), kMachine, "a", "n", "f", "p", 1);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(url.rfind(std::string(build_settings::kStatsBaseUrl) + "/api/count/flow?data={", 0), 0u)
      << url;
}

TEST(ReportUrlTest, EncodesSpacesOnlyInTheUrlNotInTheSignature) {
  const std::string url = net::BuildReportUrlFor("https://s", Context("1 0", "c (1)"), kMachine,
                                                 "clipmorph", "x y", "", "a b", kTime);
  EXPECT_EQ(url.find(' '), std::string::npos) << url;
  for (const char* encoded : {"\"pos\":\"a%20b\"", "\"bdvid\":\"c%20(1)\"", "\"node\":\"x%20y\"",
                              "\"appver\":\"1%200\""}) {
    EXPECT_NE(url.find(encoded), std::string::npos) << encoded << " in " << url;
  }
  // The sign is taken over "x y", not "x%20y", so a receiver has to decode the node before it
  // checks the sign.
  EXPECT_EQ(SignIn(url), net::ReportSign("clipmorph", kMachine, "x y", "1700000000"));
}

TEST(ReportValueTest, EncodesWhatAQueryOrTheJsonCannotCarry) {
  struct Case {
    const char* value;
    const char* encoded;
  };
  const Case cases[] = {
      // Names that always reached the server whole stay as they were.
      {"web01", "web01"},
      {"1.0.3.27", "1.0.3.27"},
      {"a_b-c(1)!~*'.:;,/?=@[]{}$", "a_b-c(1)!~*'.:;,/?=@[]{}$"},
      {"a b", "a%20b"},
      {"web#1", "web%231"},
      {"a&b", "a%26b"},
      {"100%", "100%25"},
      {"c+d", "c%2Bd"},
      // JSON escapes first, so the decoded text is still a JSON string.
      {"q\"x", "q%5C%22x"},
      {"b\\s", "b%5C%5Cs"},
      {"t\tn\n\x7f", "t%5Cu0009n%5Cu000A%7F"},
      // Code page 936 bytes travel as bytes.
      {"\xd6\xd0\xce\xc4", "%D6%D0%CE%C4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::EncodeReportValue(c.value), c.encoded) << c.value;
  }
}

TEST(ReportUrlTest, SignCoversAppidMachineNodeAndTimeOnly) {
  struct Variant {
    const char* what;
    const char* machine;
    const char* node;
    const char* fathernode;
    const char* pos;
    const char* appver;
    const char* bdvid;
    int64_t time;
    bool same_sign;
  };
  // Each row differs from the base call below in the one field it names, so a changed sign can be
  // blamed on that field. Keep this when adding rows.
  const Variant variants[] = {
      {"fathernode", kMachine, "inst", "install", "p", "1.0", "b", kTime, true},
      {"pos", kMachine, "inst", "", "other", "1.0", "b", kTime, true},
      {"appver", kMachine, "inst", "", "p", "9.9.9.9", "b", kTime, true},
      {"bdvid", kMachine, "inst", "", "p", "1.0", "", kTime, true},
      {"machine", "ffffffffffffffffffffffffffffffff", "inst", "", "p", "1.0", "b", kTime, false},
      {"node", kMachine, "install", "", "p", "1.0", "b", kTime, false},
      {"time", kMachine, "inst", "", "p", "1.0", "b", kTime + 1, false},
  };
  const std::string base = SignIn(net::BuildReportUrlFor("https://s", Context("1.0", "b"), kMachine,
                                                         "clipmorph", "inst", "", "p", kTime));
  // Guards the comparisons below: with an empty base, rows that expect the same sign could pass
  // without any sign.
  ASSERT_EQ(base.size(), 32u);
  for (const Variant& v : variants) {
    const std::string sign =
        SignIn(net::BuildReportUrlFor("https://s", Context(v.appver, v.bdvid), v.machine,
                                      "clipmorph", v.node, v.fathernode, v.pos, v.time));
    EXPECT_EQ(sign == base, v.same_sign) << "changing " << v.what;
  }
}

}  // namespace
