#include "net/download_file.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "file_helpers.h"
#include "gtest/gtest.h"
#include "loopback_env.h"
#include "net/http_client.h"
#include "sys/held_file.h"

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
  // dns-only.vexaro.test exists only in the driver's DNS responder.
  const std::string url =
      "https://dns-only.vexaro.test:" + net_test::Port("VX_TLS_PORT") + "/bytes/5000";
  const std::wstring target = Target(L"via-dns.bin");
  const std::string dns = "127.0.0.1:" + net_test::Port("VX_DNS_PORT");
  ASSERT_TRUE(client_.DownloadFile(nullptr, url.c_str(), dns, target));
  EXPECT_EQ(net_test::ReadFile(target), net_test::PatternBytes(5000));

  // A responder that does not know the name: the download fails, nothing is left.
  const std::string unknowing = "127.0.0.1:" + net_test::Port("VX_DNS_EMPTY_PORT");
  EXPECT_FALSE(client_.DownloadFile(nullptr, url.c_str(), unknowing, target));
  EXPECT_FALSE(FileExists(target));
}

// What a held file holds, read through its own handle (others cannot open it for
// reading while it is held for writing).
std::string HeldBytes(const sys::HeldFile& file) {
  std::string bytes(static_cast<size_t>(file.Size() > 0 ? file.Size() : 0), '\0');
  const int64_t got = bytes.empty() ? 0 : file.ReadAt(0, &bytes[0], bytes.size());
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// The server's record of its /resume requests: Range, If-Range, body bytes sent.
std::vector<std::string> ResumeLog() {
  net::HttpClient client;
  client.InitLibCurl();
  std::string body;
  EXPECT_EQ(client.Get(TlsUrl("/resume-log"), &body, L""), 200);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = body.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(body.substr(start, end - start));
  }
  return lines;
}

TEST_F(DownloadFileTest, ABrokenTransferContinuesWithRangeUnlessTheServerSendsItAllAgain) {
  constexpr int kSize = 2 * 1024 * 1024 + 3;
  constexpr int kHalf = kSize / 2;
  const std::string last_modified = "Tue, 01 Dec 2026 10:00:00 GMT";
  struct Case {
    const char* mode;
    std::string validator;   // what the first response leaves to guard the range
    int first_body;          // bytes the first, broken response carries
    int second_body;         // bytes the second response carries
  };
  const Case cases[] = {
      {"etag", "\"v1\"", kHalf, kSize - kHalf},
      {"lm", last_modified, kHalf, kSize - kHalf},
      {"changed", "\"v1\"", kHalf, kSize},  // If-Range no longer matches: the whole file
      {"norange", "\"v1\"", kHalf, kSize},  // the server ignores Range
      // Broken after its last byte: the range from the end gets 416, and the file is whole.
      {"cutend", "\"v1\"", kSize, 0},
  };
  ResumeLog();
  for (const Case& c : cases) {
    const std::wstring target = Target(L"resumed.bin");
    sys::HeldFile file = sys::HeldFile::CreateFresh(target);
    ASSERT_TRUE(file.valid());
    const std::string url = TlsUrl("/resume/" + std::to_string(kSize) + "/" + c.mode);
    net::PartialDownload partial;
    RecordingReceiver receiver;
    EXPECT_FALSE(client_.DownloadFile(&receiver, url.c_str(), "", file, &partial)) << c.mode;
    EXPECT_EQ(partial.validator, c.validator) << c.mode;
    EXPECT_EQ(partial.bytes, c.first_body) << c.mode;
    EXPECT_EQ(HeldBytes(file), net_test::PatternBytes(c.first_body)) << c.mode;

    receiver.calls.clear();
    // The same held file: the rest is appended, or the whole body replaces the half.
    EXPECT_TRUE(client_.DownloadFile(&receiver, url.c_str(), "", file, &partial)) << c.mode;
    EXPECT_FALSE(partial.Resumable()) << c.mode;
    EXPECT_EQ(HeldBytes(file), net_test::PatternBytes(kSize)) << c.mode;
    // Progress covers the whole file, also when only its second half travels.
    if (c.second_body > 0) {
      ASSERT_FALSE(receiver.calls.empty());
      EXPECT_EQ(receiver.calls.back().total, kSize) << c.mode;
      EXPECT_EQ(receiver.calls.back().received, kSize) << c.mode;
    }

    const std::string from = std::to_string(c.first_body);
    EXPECT_EQ(ResumeLog(), (std::vector<std::string>{
                               "\t\t" + from,
                               "bytes=" + from + "-\t" + c.validator + "\t" +
                                   std::to_string(c.second_body)}))
        << c.mode;
    file.Delete();
  }
}

TEST_F(DownloadFileTest, WithoutAValidatorOrAfterAnErrorNothingIsKept) {
  const std::wstring target = Target(L"unresumable.bin");
  for (const char* path : {"/truncated", "/status/404"}) {  // /truncated has no validator
    sys::HeldFile file = sys::HeldFile::CreateFresh(target);
    ASSERT_TRUE(file.valid());
    net::PartialDownload partial;
    const std::string url = TlsUrl(path);
    EXPECT_FALSE(client_.DownloadFile(nullptr, url.c_str(), "", file, &partial)) << path;
    EXPECT_FALSE(partial.Resumable()) << path;
    file.Delete();
  }
  // A partial whose file has changed size is not continued: the file is cut back
  // and the transfer starts over.
  sys::HeldFile file = sys::HeldFile::CreateFresh(target);
  ASSERT_TRUE(file.valid());
  const std::string stale_bytes = "not five bytes";
  ASSERT_TRUE(file.Append(stale_bytes.data(), stale_bytes.size()));
  net::PartialDownload stale{"\"v1\"", 5};
  const std::string url = TlsUrl("/bytes/3000");
  EXPECT_TRUE(client_.DownloadFile(nullptr, url.c_str(), "", file, &stale));
  EXPECT_EQ(HeldBytes(file), net_test::PatternBytes(3000));
  file.Delete();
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

// Asks to stop from a given moment on, and never through a progress call.
class StopAtReceiver : public net::DownloadProgressReceiver {
 public:
  explicit StopAtReceiver(std::chrono::steady_clock::time_point at) : at_(at) {}
  bool OnDownloadProgress(int64_t, int64_t, double) override { return true; }
  bool StopRequested() const override { return std::chrono::steady_clock::now() >= at_; }

 private:
  const std::chrono::steady_clock::time_point at_;
};

TEST(StopRequestTest, EndsTheTransferWhateverTheServerDoes) {
  // The silent ones would otherwise last until the stall limit (the body) or the
  // connect time-out (the handshake).
  const net::StallLimit limit{1, 20};
  const struct {
    const char* what;
    std::string url;
  } cases[] = {
      {"headers, then silence", TlsUrl("/stall/0")},
      {"TLS handshake never answered", TlsUrl("/bytes/1000", "VX_SILENT_TLS_PORT")},
      {"64 bytes every 50 ms", TlsUrl("/slow/2000/50")},
  };
  for (const auto& c : cases) {
    const std::wstring target = net_test::TestDir() + L"stopped.bin";
    const auto start = std::chrono::steady_clock::now();
    const auto stop_at = start + std::chrono::milliseconds(500);
    StopAtReceiver receiver(stop_at);
    EXPECT_FALSE(net::DownloadToFile(&receiver, c.url.c_str(), "", target, limit)) << c.what;
    EXPECT_GE(SecondsSince(start), 0.45) << c.what << ": ended before the stop";
    EXPECT_LT(SecondsSince(stop_at), 2.0) << c.what << ": the stop was not honoured";
    EXPECT_FALSE(FileExists(target)) << c.what;
  }
}

}  // namespace
