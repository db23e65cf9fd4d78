// The limits that keep a dead connection from holding a thread forever, with their real
// values: slow by nature (about 90 s), so they run as a test program of their own.
#include <chrono>
#include <string>

#include "file_helpers.h"
#include "gtest/gtest.h"
#include "loopback_env.h"
#include "net/http_client.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(TimeoutTest, GetGivesUpOnASilentServerAfterThirtySeconds) {
  net::HttpClient client;
  ASSERT_TRUE(client.InitLibCurl());
  std::string body;
  const auto start = std::chrono::steady_clock::now();
  // The status line arrived, so the handle still reports 200; the body is the failure text.
  EXPECT_EQ(client.Get(net_test::TlsUrl("/stall/10"), &body, L""), 200);
  const double seconds = SecondsSince(start);
  EXPECT_GE(seconds, 29.0);
  EXPECT_LT(seconds, 45.0);
  EXPECT_NE(body.find("timed out"), std::string::npos) << body;
}

TEST(TimeoutTest, DownloadOfAStalledServerEndsAfterTheStallLimit) {
  EXPECT_EQ(net::kDownloadStallBytesPerSecond, 1);
  EXPECT_EQ(net::kDownloadStallSeconds, 60);
  net::HttpClient client;
  const std::wstring target = net_test::TestDir() + L"stalled-real.bin";
  const std::string url = net_test::TlsUrl("/stall/10");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.DownloadFile(nullptr, url.c_str(), "", target));
  const double seconds = SecondsSince(start);
  EXPECT_GE(seconds, 59.0);
  EXPECT_LT(seconds, 90.0);
  EXPECT_FALSE(net_test::FileExists(target));
}

}  // namespace
