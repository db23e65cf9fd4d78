/*
 * Runs net::HttpClient::Get against loopback servers and checks the returned status, the body text
 * and the optional file copy. The fixture initialises one client per test, which has to happen
 * before the first Get, and shares it and one body string between the requests of that test, so
 * leftovers of an earlier request would show. A return of 0 means that no HTTP answer came.
 */
#include <string>

#include "file_helpers.h"
#include "gtest/gtest.h"
#include "loopback_env.h"
#include "net/http_client.h"

namespace {

using net_test::FileExists;
using net_test::TlsUrl;

class HttpGetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(client_.InitLibCurl()); }

  net::HttpClient client_;
  std::string body_;
};

TEST_F(HttpGetTest, EmptyUrlSendsNothingButDeletesTheSavePath) {
  const std::wstring save_path = net_test::TestDir() + L"empty-url.txt";
  // The file is made first, so that its absence after the call proves a deletion.
  net_test::WriteFile(save_path, "old");
  body_ = "untouched";
  EXPECT_EQ(client_.Get("", &body_, save_path), 0);
  EXPECT_EQ(body_, "untouched");
  EXPECT_FALSE(FileExists(save_path));
}

TEST(HttpGetWithoutInitTest, TellsThatInitLibCurlWasNotInvoked) {
  net::HttpClient client;
  std::string body;
  // The result is nonzero although no server answered, so the body text is what tells this case
  // from a status.
  EXPECT_NE(client.Get(TlsUrl("/status/200"), &body, L""), 0);
  EXPECT_EQ(body, "InitLibCurl is not invoked");
}

TEST_F(HttpGetTest, ReturnsTheStatusAndTheSanitisedBody) {
  struct Case {
    const char* path;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"/status/200", 200, "<html><body>page 200</body></html>"},
      {"/status/404", 404, "<html><body>page 404</body></html>"},  // error pages are answers
      {"/status/500", 500, "<html><body>page 500</body></html>"},
      {"/redirect/3/status/201", 201, "<html><body>page 201</body></html>"},
      {"/invalid-utf8", 200,
       "ok\xef\xbf\xbd\xef\xbf\xbd"
       "end"},  // each bad byte is U+FFFD
      {"/nul", 200, "before"},
      {"/bytes/0", 200, ""},
  };
  // Order matters for the last row: /bytes/0 follows a body of "before", so an empty answer has to
  // clear the string.
  for (const Case& c : cases) {
    EXPECT_EQ(client_.Get(TlsUrl(c.path), &body_, L""), c.status) << c.path;
    EXPECT_EQ(body_, c.body) << c.path;  // also: nothing of the previous body is left
  }
}

TEST_F(HttpGetTest, PrefixesHttpToAUrlWithoutScheme) {
  const std::string url = "127.0.0.1:" + net_test::Port("VX_HTTP_PORT") + "/status/200";
  EXPECT_EQ(client_.Get(url, &body_, L""), 200);
  EXPECT_EQ(body_, "<html><body>page 200</body></html>");
}

TEST_F(HttpGetTest, SendsTheBrowserHeaderLinesWithTheHostOfTheUrl) {
  ASSERT_EQ(client_.Get(TlsUrl("/headers"), &body_, L""), 200);
  for (const std::string line :
       {"Accept: */*", "Accept-Language: zh-CN",
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/70.0.3538.25 Safari/537.36 Core/1.70.3878.400 QQBrowser/10.8.4518.400",
        "Connection: Keep-Alive"}) {
    EXPECT_NE(body_.find(line + "\n"), std::string::npos) << line << " in\n" << body_;
  }
  const std::string host =
      std::string("Host: ") + net_test::kTestHost + ":" + net_test::Port("VX_TLS_PORT") + "\n";
  EXPECT_NE(body_.find(host), std::string::npos) << body_;
}

TEST_F(HttpGetTest, SavePathGetsTheRawBodyInFoldersItCreates) {
  const std::wstring folder = net_test::TestDir() + L"get-save\\deeper";
  const std::wstring save_path = folder + L"\\body.bin";
  for (int round = 0; round < 2; ++round) {  // the second round must replace, not append
    ASSERT_EQ(client_.Get(TlsUrl("/invalid-utf8"), &body_, save_path), 200);
    // The file holds the 7 bytes as sent, while body_ has 11, because each of the two bad bytes
    // becomes a three-byte U+FFFD.
    EXPECT_EQ(net_test::ReadFile(save_path),
              "ok\xff\xfe"
              "end");
  }
  EXPECT_EQ(body_,
            "ok\xef\xbf\xbd\xef\xbf\xbd"
            "end");
}

TEST_F(HttpGetTest, TransferFailureGivesNoStatusAndLibcurlsMessage) {
  // Port 1 on loopback: nothing listens, the connection is refused.
  EXPECT_EQ(client_.Get("http://127.0.0.1:1/x", &body_, L""), 0);
  // The address appears only if the message is about this very connection; a general error text
  // would lack it.
  EXPECT_NE(body_.find("127.0.0.1"), std::string::npos) << body_;  // the detailed message
  // The handle stays usable for the next request.
  EXPECT_EQ(client_.Get(TlsUrl("/nul"), &body_, L""), 200);
  EXPECT_EQ(body_, "before");
}

}  // namespace
