#include "net/download_file.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "file_helpers.h"
#include "gtest/gtest.h"
#include "loopback_env.h"
#include "net/http_client.h"

namespace {

using net_test::FileExists;
using net_test::TlsUrl;

struct ProgressCall {
  int64_t total;
  int64_t received;
  double speed;
};

class RecordingReceiver : public net::DownloadProgressReceiver {
 public:
  explicit RecordingReceiver(int64_t stop_after = -1) : stop_after_(stop_after) {}

  bool OnDownloadProgress(int64_t total, int64_t received, double speed) override {
    calls.push_back({total, received, speed});
    return stop_after_ < 0 || received <= stop_after_;
  }

  std::vector<ProgressCall> calls;

 private:
  int64_t stop_after_;
};

class DownloadFileTest : public ::testing::Test {
 protected:
  std::wstring Target(const std::wstring& name) { return net_test::TestDir() + name; }

  net::HttpClient client_;
  RecordingReceiver receiver_;
};

TEST_F(DownloadFileTest, StreamsTheBodyIntoNewFoldersWithProgress) {
  constexpr int64_t kSize = 3 * 1024 * 1024 + 17;
  const std::wstring folder = Target(L"dl-new\\b");
  const std::wstring target = folder + L"\\c.zip";
  const std::string url = TlsUrl("/bytes/" + std::to_string(kSize));
  ASSERT_TRUE(client_.DownloadFile(&receiver_, url.c_str(), "", target));
  EXPECT_TRUE(net_test::IsFolder(folder));
  EXPECT_EQ(net_test::ReadFile(target), net_test::PatternBytes(kSize));

  ASSERT_FALSE(receiver_.calls.empty());
  int64_t last = 0;
  for (const ProgressCall& call : receiver_.calls) {
    EXPECT_GE(call.received, last);
    EXPECT_GE(call.speed, 0.0);
    last = call.received;
  }
  EXPECT_EQ(receiver_.calls.back().total, kSize);
  EXPECT_EQ(receiver_.calls.back().received, kSize);
  EXPECT_GT(receiver_.calls.back().speed, 0.0);
}

TEST_F(DownloadFileTest, FollowsRedirectsAndReplacesAnOldFile) {
  const std::wstring target = Target(L"redirected.bin");
  net_test::WriteFile(target, "an older, longer download");
  const std::string url = TlsUrl("/redirect/2/bytes/1000");
  ASSERT_TRUE(client_.DownloadFile(nullptr, url.c_str(), "", target));
  EXPECT_EQ(net_test::ReadFile(target), net_test::PatternBytes(1000));
}

TEST_F(DownloadFileTest, EveryFailureLeavesNoFile) {
  struct Case {
    const char* what;
    std::string url;
  };
  const Case cases[] = {
      {"404", TlsUrl("/status/404")},
      {"500", TlsUrl("/status/500")},
      {"closed before the announced length", TlsUrl("/truncated")},
      {"refused connection", "https://127.0.0.1:1/x"},
  };
  const std::wstring target = Target(L"failed.bin");
  for (const Case& c : cases) {
    net_test::WriteFile(target, "old");
    EXPECT_FALSE(client_.DownloadFile(&receiver_, c.url.c_str(), "", target)) << c.what;
    EXPECT_FALSE(FileExists(target)) << c.what;
  }
}

TEST_F(DownloadFileTest, MissingUrlFailsAndRemovesAnOldFile) {
  const std::wstring target = Target(L"no-url.bin");
  for (const char* url : {static_cast<const char*>(nullptr), ""}) {
    net_test::WriteFile(target, "old");
    EXPECT_FALSE(client_.DownloadFile(&receiver_, url, "", target));
    EXPECT_FALSE(FileExists(target));
  }
  EXPECT_TRUE(receiver_.calls.empty());
}

TEST_F(DownloadFileTest, ReceiverThatAnswersFalseAbortsAndTheFileIsDeleted) {
  RecordingReceiver stopping_receiver(/*stop_after=*/0);
  const std::wstring target = Target(L"aborted.bin");
  const std::string url = TlsUrl("/bytes/20000000");
  EXPECT_FALSE(client_.DownloadFile(&stopping_receiver, url.c_str(), "", target));
  EXPECT_FALSE(FileExists(target));
  ASSERT_FALSE(stopping_receiver.calls.empty());
  EXPECT_LT(stopping_receiver.calls.back().received, 20000000);
}

TEST_F(DownloadFileTest, DnsServersTextResolvesTheTestHost) {
  // pkg.vexaro-test.internal exists only in the driver's DNS responder.
  const std::string url =
      "https://pkg.vexaro-test.internal:" + net_test::Port("VX_TLS_PORT") + "/bytes/5000";
  const std::wstring target = Target(L"via-dns.bin");
  const std::string dns = "127.0.0.1:" + net_test::Port("VX_DNS_PORT");
  ASSERT_TRUE(client_.DownloadFile(nullptr, url.c_str(), dns, target));
  EXPECT_EQ(net_test::ReadFile(target), net_test::PatternBytes(5000));

  // A responder that does not know the name: the download fails, nothing is left.
  const std::string unknowing = "127.0.0.1:" + net_test::Port("VX_DNS_EMPTY_PORT");
  EXPECT_FALSE(client_.DownloadFile(nullptr, url.c_str(), unknowing, target));
  EXPECT_FALSE(FileExists(target));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(StallLimitTest, CutsASilentConnectionButNotASlowLivingOne) {
  const net::StallLimit limit{1, 3};
  const std::wstring target = net_test::TestDir() + L"stall.bin";

  const auto stalled_start = std::chrono::steady_clock::now();
  const std::string stalled = TlsUrl("/stall/10");  // headers, 10 bytes, then silence
  EXPECT_FALSE(net::DownloadToFile(nullptr, stalled.c_str(), "", target, limit));
  EXPECT_FALSE(FileExists(target));
  EXPECT_LT(SecondsSince(stalled_start), 20.0);

  // 64 bytes every 1.5 s for 9 s: far longer than the limit's 3 s, but never silent for 3 s.
  const auto slow_start = std::chrono::steady_clock::now();
  const std::string slow = TlsUrl("/slow/6/1500");
  EXPECT_TRUE(net::DownloadToFile(nullptr, slow.c_str(), "", target, limit));
  EXPECT_GT(SecondsSince(slow_start), 8.0);
  EXPECT_EQ(net_test::ReadFile(target), net_test::PatternBytes(6 * 64));
}

}  // namespace
