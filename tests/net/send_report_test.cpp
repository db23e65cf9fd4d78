/*
 * Sends reports over TLS to a statistics server on this machine and reads back what it received,
 * so the checks cover what arrives and not just what was sent. The fixture clears the server
 * before each test, and the tests then send with the shared context and fetch the recorded lines.
 * Some checks look for text in the raw request target, others compare the values the server
 * decoded. Since the counts are exact, the reset has to come before the first report.
 */
#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "loopback_env.h"
#include "net/http_client.h"
#include "net/report.h"
#include "net/report_url.h"

namespace {

constexpr char kMachine[] = "00112233445566778899aabbccddeeff";

// The statistics double (stats_server.py) checks each sign itself and lists the events
// as "<1|0 sign check>\t<request target as received>".
class SendReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept without a path: Fetch appends one, and SendReportTo takes it as the server's address.
    base_ = net_test::TlsUrl("", "VX_STATS_PORT");
    ASSERT_EQ(Fetch("/test/reset"), "");
    context_.appid = "clipmorph";
    context_.appver = "1.0.3.27";
    context_.pos = "web";
    context_.bdvid = "";
  }

  // A failed request is reported with EXPECT, since ASSERT can't be used in a function that
  // returns a value; the caller carries on with whatever body came back.
  std::string Fetch(const std::string& path) {
    net::HttpClient client;
    client.InitLibCurl();
    std::string body;
    EXPECT_EQ(client.Get(base_ + path, &body, L""), 200) << body;
    return body;
  }

  std::vector<std::string> Events() {
    std::vector<std::string> lines;
    const std::string text = Fetch("/test/events");
    // Only text closed by a newline counts as an event: "a\nb\n" gives two lines, an empty body
    // none.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  // Reads context_ at the time of the call, so a test that needs another bdvid sets it first.
  void Send(const char* node, const char* fathernode, const char* pos) {
    net::SendReportTo(base_, context_, kMachine, context_.appid.c_str(), node, fathernode, pos);
  }

  std::string base_;
  net::ReportContext context_;
};

bool UnderWine() {
  // Wine's ntdll exports this function; the one in Windows does not.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool Has(const std::string& event, const std::string& part) {
  return event.find(part) != std::string::npos;
}

TEST_F(SendReportTest, ServerReceivesSignedEventsInOrder) {
  Send("inst", "", "web");
  Send("install", "inst", "web");
  Send("succeed", "install", "web");
  const std::vector<std::string> events = Events();
  // Fatal on a mismatch, because the loop indexes nodes with i and the checks after it read
  // events[0] and events[1].
  ASSERT_EQ(events.size(), 3u);
  const char* nodes[] = {"\"node\":\"inst\"", "\"node\":\"install\"", "\"node\":\"succeed\""};
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].substr(0, 2), "1\t") << "sign rejected: " << events[i];
    EXPECT_TRUE(Has(events[i], nodes[i])) << events[i];
    // SetUp left bdvid empty, and an empty one is sent as the word "empty".
    EXPECT_TRUE(Has(events[i], "\"bdvid\":\"empty\"")) << events[i];
    EXPECT_TRUE(Has(events[i], "\"mac\":\"" + std::string(kMachine) + "\"")) << events[i];
  }
  EXPECT_TRUE(Has(events[0], "\"fathernode\":\"\",")) << events[0];
  EXPECT_TRUE(Has(events[1], "\"fathernode\":\"inst\",")) << events[1];
  // Each report on a connection of its own, resuming the TLS session of an earlier
  // connection to the server (SetUp's). Wine's Schannel keeps no session data and
  // never resumes: there every one is a full handshake.
  EXPECT_EQ(Fetch("/test/tls"), UnderWine() ? "FFF\n" : "RRR\n");
}

TEST_F(SendReportTest, SpacesArriveEncodedWhileTheSignatureHoldsThem) {
  context_.bdvid = "b c (1)";
  Send("in st", "inst", "a b");  // a node with a space: part of the signature input
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].substr(0, 2), "1\t") << "sign rejected: " << events[0];
  EXPECT_TRUE(Has(events[0], "\"node\":\"in%20st\"")) << events[0];
  EXPECT_TRUE(Has(events[0], "\"pos\":\"a%20b\"")) << events[0];
  EXPECT_TRUE(Has(events[0], "\"bdvid\":\"b%20c%20(1)\"")) << events[0];
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    // Without the cast a byte such as 0xd6 could be a negative char and index before the table;
    // with it the digits are 13 and 6, "d6".
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

// The event line's columns after the sign check and the target: the nine values in hex.
std::vector<std::string> Columns(const std::string& event) {
  std::vector<std::string> columns;
  // Unlike Events, this keeps the piece after the last separator, so "a\tb" gives two columns and
  // an empty line gives one.
  for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
    end = event.find('\t', start);
    columns.push_back(event.substr(start, end == std::string::npos ? end : end - start));
  }
  return columns;
}

TEST_F(SendReportTest, NamesWithUrlAndJsonCharactersArriveWholeAndSigned) {
  // Installer file-name fields as the wizard takes them (code page 936 for Chinese).
  const std::string names[] = {
      "web#1", "a&b=c", "100%", "c+d", "two words (1)", "\xd6\xd0\xce\xc4\xb0\xe6",
      "q\"uote\\back", "mix #&%+ \xb2\xe2",
  };
  for (const std::string& name : names) {
    context_.bdvid = name;
    // The same name goes out as pos and as bdvid, so both fields are tried with each set of
    // characters.
    net::SendReportTo(base_, context_, kMachine, "clipmorph", "inst", "", name.c_str());
  }
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), std::size(names));
  for (size_t i = 0; i < events.size(); ++i) {
    const std::vector<std::string> columns = Columns(events[i]);
    // The sign check, the target and nine values make 11; fatal because the lines below index as
    // far as column 10.
    ASSERT_EQ(columns.size(), 11u) << "the JSON did not parse: " << events[i];
    EXPECT_EQ(columns[0], "1") << "sign rejected: " << events[i];
    // The 2 skips the sign check and the target. Comparing hex shows that the bytes arrived
    // unchanged, whatever their code page.
    EXPECT_EQ(columns[2 + 6], Hex(names[i])) << "pos of " << events[i];
    EXPECT_EQ(columns[2 + 8], Hex(names[i])) << "bdvid of " << events[i];
    EXPECT_EQ(columns[2 + 4], Hex("inst")) << events[i];
  }
}

TEST_F(SendReportTest, AnUnreachableServerIsIgnored) {
  // The call returns nothing to check: the test passes if it comes back and the server at base_
  // has recorded no event.
  net::SendReportTo("https://127.0.0.1:1", context_, kMachine, "clipmorph", "inst", "", "web");
  EXPECT_TRUE(Events().empty());
}

}  // namespace
