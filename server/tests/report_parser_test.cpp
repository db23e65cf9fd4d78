/*
 * Feeds the query parser with URLs made by the installer's own builder, with raw objects written
 * out by hand, and with queries it must refuse. The first test is a round trip: it builds a URL,
 * cuts off the query, parses it, compares the fields and checks the signature. A change to the
 * encoding or the signing on one side alone therefore fails here. The other two tests need no
 * builder and pin the accepted older form and the error given for each kind of damage.
 */
#include "report_parser.h"

#include <string>

#include "build_settings.h"
#include "gtest/gtest.h"
#include "net/report_url.h"
#include "report_check.h"

namespace {

constexpr char kMachine[] = "0123456789abcdef0123456789abcdef";
constexpr int64_t kTime = 1700000000;
constexpr char kBase[] = "https://stats.test";

// Cuts at the first question mark, so later ones stay in the query. Without one, find gives npos,
// npos + 1 wraps to 0 and the whole string comes back.
std::string QueryOf(const std::string& url) { return url.substr(url.find('?') + 1); }

TEST(ReportParserTest, ReadsEveryReportTheInstallerBuilds) {
  struct Case {
    const char* what;
    const char* pos;
    const char* bdvid;  // empty: the installer sends "empty"
    const char* node;
    const char* fathernode;
  };
  // The values hold characters that would end or split a query if sent raw, such as #, & and +,
  // and ones that need care inside a JSON string, such as quotes, backslashes and control
  // characters.
  const Case cases[] = {
      {"plain", "web01", "778", "inst", ""},
      {"odd file-name characters", "web#1", "7&8 +%", "install", "inst"},
      {"spaces and brackets", "a b", "c (1)", "succeed", "install"},
      {"code page 936 text", "\xd6\xd0\xce\xc4", "\xb0\xd9\xb6\xc8 1", "error", "install"},
      {"empty pos and bdvid", "", "", "iclose", "inst"},
      {"quote, backslash, controls", "q\"x\\y", "t\tn\n\x7f", "inst", ""},
      {"every other printable", "!~*'.:;,/?=@[]{}$", "<>|^`", "inst", ""},
  };
  for (const Case& c : cases) {
    net::ReportContext context;
    context.appid = "clipmorph";
    context.appver = "1.0.3.27";
    context.pos = c.pos;
    context.bdvid = c.bdvid;
    // pos goes in twice, through the context and as an argument. Both are the same here, so the
    // test does not show which of them reaches the URL.
    const std::string url = net::BuildReportUrlFor(kBase, context, kMachine, "clipmorph", c.node,
                                                   c.fathernode, c.pos, kTime);
    const collector::ParsedReport parsed = collector::ParseReportQuery(QueryOf(url));
    // Stops the whole test at the first case that does not parse, since the fields of a failed
    // parse would only add misleading failures.
    ASSERT_EQ(parsed.error, collector::ParseError::kNone) << c.what << ": " << url;
    const collector::Report& r = parsed.report;
    EXPECT_EQ(r.appid, "clipmorph") << c.what;
    EXPECT_EQ(r.mac, kMachine) << c.what;
    EXPECT_EQ(r.appver, "1.0.3.27") << c.what;
    EXPECT_EQ(r.node, c.node) << c.what;
    EXPECT_EQ(r.fathernode, c.fathernode) << c.what;
    // Compared as bytes: the parser hands code page 936 text on undecoded, so the expected value
    // is the very string that went in.
    EXPECT_EQ(r.pos, c.pos) << c.what;
    EXPECT_EQ(r.bdvid, *c.bdvid ? c.bdvid : "empty") << c.what;
    EXPECT_EQ(r.unix_time, kTime) << c.what;
    // The report's own time is passed as the current time, so the clock difference is zero and the
    // verdict rests on the signature.
    EXPECT_EQ(collector::CheckReport(r, build_settings::kReportSignText, kTime, 86400),
              collector::Verdict::kStore)
        << c.what;
  }
}

// Older installers put the values in raw and encoded only spaces.
TEST(ReportParserTest, ReadsTheRawObjectOfOlderInstallers) {
  struct Case {
    const char* query;
    const char* pos;
    const char* bdvid;
  };
  // In the first query %20 becomes a space while the raw &, + and lone % stay, so 7&8%20+% reads
  // as 7&8 +%. The second keeps quotes inside a value although they are not escaped. The last one
  // is percent-encoded throughout and must give the same kind of result.
  const Case cases[] = {
      {"data={\"appid\":\"a\",\"mac\":\"m\",\"appver\":\"1\",\"fathernode\":\"\",\"node\":\"inst\","
       "\"time\":\"5\",\"pos\":\"web#1\",\"sign\":\"s\",\"bdvid\":\"7&8%20+%\"}",
       "web#1", "7&8 +%"},
      {"data={\"appid\":\"a\",\"mac\":\"m\",\"appver\":\"1\",\"fathernode\":\"\",\"node\":\"inst\","
       "\"time\":\"5\",\"pos\":\"say \"hi\"\",\"sign\":\"s\",\"bdvid\":\"x\"y\"}",
       "say \"hi\"", "x\"y"},
      {"data={\"appid\":\"a\",\"mac\":\"m\",\"appver\":\"1\",\"fathernode\":\"\",\"node\":\"inst\","
       "\"time\":\"5\",\"pos\":\"\xd6\xd0\",\"sign\":\"s\",\"bdvid\":\"\"}",
       "\xd6\xd0", ""},
      {"data=%7B%22appid%22%3A%22a%22%2C%22mac%22%3A%22m%22%2C%22appver%22%3A%221%22%2C%22"
       "fathernode%22%3A%22%22%2C%22node%22%3A%22inst%22%2C%22time%22%3A%225%22%2C%22pos%22%3A"
       "%22p%22%2C%22sign%22%3A%22s%22%2C%22bdvid%22%3A%22b%22%7D",
       "p", "b"},
  };
  for (const Case& c : cases) {
    const collector::ParsedReport parsed = collector::ParseReportQuery(c.query);
    ASSERT_EQ(parsed.error, collector::ParseError::kNone) << c.query;
    EXPECT_EQ(parsed.report.pos, c.pos) << c.query;
    EXPECT_EQ(parsed.report.bdvid, c.bdvid) << c.query;
    EXPECT_EQ(parsed.report.node, "inst") << c.query;
    EXPECT_EQ(parsed.report.unix_time, 5) << c.query;
  }
}

TEST(ReportParserTest, RefusesWhatIsNoReport) {
  // A complete object that the cases below damage in one place each. The last check of this test
  // parses it unchanged, which shows that the refusals come from the damage and not from the base
  // text.
  const std::string full =
      "{\"appid\":\"a\",\"mac\":\"m\",\"appver\":\"1\",\"fathernode\":\"\",\"node\":\"n\","
      "\"time\":\"5\",\"pos\":\"p\",\"sign\":\"s\",\"bdvid\":\"b\"}";
  struct Case {
    std::string query;
    collector::ParseError error;
  };
  // The parameter name must match whole, so xdata is no data. A value without quotes, like the 1
  // for bdvid, spoils the object rather than counting as a missing field. The replace calls work
  // on a copy and swap the three characters of the quoted 5. The 19-digit time would still fit in
  // int64_t, yet it is refused, so the parser's limit is tighter than overflow.
  const Case cases[] = {
      {"", collector::ParseError::kNoData},
      {"x=1", collector::ParseError::kNoData},
      {"xdata=" + full, collector::ParseError::kNoData},
      {"data=", collector::ParseError::kNotAnObject},
      {"data=[]", collector::ParseError::kNotAnObject},
      {"data=" + full.substr(0, full.size() - 1), collector::ParseError::kNotAnObject},
      {"data=" + full.substr(0, 40), collector::ParseError::kNotAnObject},
      {"data={\"appid\":\"a\"}", collector::ParseError::kMissingField},
      {"data={\"appid\":\"a\",\"mac\":\"m\",\"appver\":\"1\",\"fathernode\":\"\",\"node\":\"n\","
       "\"time\":\"5\",\"pos\":\"p\",\"sign\":\"s\",\"bdvid\":1}",
       collector::ParseError::kNotAnObject},
      {"data=" + std::string(full).replace(full.find("\"5\""), 3, "\"5a\""),
       collector::ParseError::kBadTime},
      {"data=" + std::string(full).replace(full.find("\"5\""), 3, "\"\""),
       collector::ParseError::kBadTime},
      {"data=" + std::string(full).replace(full.find("\"5\""), 3, "\"1234567890123456789\""),
       collector::ParseError::kBadTime},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collector::ParseReportQuery(c.query).error, c.error) << c.query;
  }
  // The data parameter may follow another one.
  EXPECT_EQ(collector::ParseReportQuery("v=2&data=" + full).error, collector::ParseError::kNone);
}

}  // namespace
