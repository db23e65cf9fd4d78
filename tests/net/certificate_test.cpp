#include <string>

#include "file_helpers.h"
#include "gtest/gtest.h"
#include "loopback_env.h"
#include "net/http_client.h"

namespace {

struct RefusedServer {
  const char* what;
  const char* port_variable;
};

// Servers whose certificate must not be accepted, each with a port from the driver.
const RefusedServer kRefused[] = {
    {"unknown CA", "VX_UNKNOWN_CA_PORT"},
    {"wrong host name", "VX_WRONG_HOST_PORT"},
    {"expired", "VX_EXPIRED_PORT"},
};

std::string UrlOf(const RefusedServer& server, const std::string& path) {
  return "https://127.0.0.1:" + net_test::Port(server.port_variable) + path;
}

TEST(CertificateTest, GetRefusesBadCertificates) {
  for (const RefusedServer& server : kRefused) {
    net::HttpClient client;
    ASSERT_TRUE(client.InitLibCurl());
    std::string body;
    EXPECT_EQ(client.Get(UrlOf(server, "/status/200"), &body, L""), 0) << server.what;
    EXPECT_EQ(body.find("page 200"), std::string::npos) << server.what;
    EXPECT_FALSE(body.empty()) << server.what;
  }
}

TEST(CertificateTest, DownloadRefusesBadCertificatesAndLeavesNoFile) {
  const std::wstring target = net_test::TestDir() + L"refused.bin";
  for (const RefusedServer& server : kRefused) {
    net::HttpClient client;
    const std::string url = UrlOf(server, "/bytes/1000");
    EXPECT_FALSE(client.DownloadFile(nullptr, url.c_str(), "", target)) << server.what;
    EXPECT_FALSE(net_test::FileExists(target)) << server.what;
  }
}

}  // namespace
