/*
 * Checks that downloads and reports follow the system's proxy settings, using a loopback proxy
 * that logs the CONNECT requests it gets. A test first puts its settings in place with
 * ScopedProxySettings, then transfers, then reads the log through ProxyAdmin to see which hosts
 * took the proxy. SetUp clears that log, so the expected lists are complete and an extra entry
 * fails the test.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "file_helpers.h"
#include "gtest/gtest.h"
#include "loopback_env.h"
#include "net/http_client.h"
#include "net/report_url.h"
#include "net/system_proxy.h"
#include "proxy_settings.h"

namespace {

using net_test::Port;
using test_files::ScopedProxySettings;

// The driver's CONNECT-logging proxy (connect_proxy.py) answers /log and /reset itself.
// Every loopback address and host name that other tests in the same prefix use stays
// on the bypass list, so that they keep their direct connections; proxied.vexaro.test
// is the host that goes through the proxy.
class SystemProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { ProxyAdmin("/reset"); }

  static std::string ProxyAddress() { return "127.0.0.1:" + Port("VX_PROXY_PORT"); }

  static std::vector<std::string> ProxyAdmin(const std::string& path) {
    net::HttpClient client;
    client.InitLibCurl();
    std::string body;
    EXPECT_EQ(client.Get("http://" + ProxyAddress() + path, &body, L""), 200) << body;
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = body.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(body.substr(start, end - start));
    }
    return lines;
  }

  static std::string Proxied(const char* port_variable, const std::string& path) {
    return "https://proxied.vexaro.test:" + Port(port_variable) + path;
  }

  bool Download(const std::string& url, const std::wstring& name) {
    // Each test uses file names of its own, so a file left by one cannot satisfy another.
    return client_.DownloadFile(nullptr, url.c_str(), "", net_test::TestDir() + name);
  }

  const std::string kBypass =
      "127.0.0.1;pkg.vexaro.test;stats.vexaro.test;dns-only.vexaro.test";
  net::HttpClient client_;
};

TEST_F(SystemProxyTest, ManualProxyCarriesDownloadsAndReportsButNotBypassedHosts) {
  const ScopedProxySettings settings(ProxyAddress(), kBypass, "");
  // Stops here if the settings were not picked up, since the transfers below would then say
  // nothing about the proxy.
  ASSERT_EQ(net::SystemProxyFor(Proxied("VX_TLS_PORT", "/")), "http://" + ProxyAddress());

  EXPECT_TRUE(Download(Proxied("VX_TLS_PORT", "/bytes/300000"), L"proxied.bin"));
  EXPECT_EQ(net_test::ReadFile(net_test::TestDir() + L"proxied.bin"),
            net_test::PatternBytes(300000));
  net::ReportContext context;
  context.appid = "clipmorph";
  net::SendReportTo(Proxied("VX_STATS_PORT", ""), context, "00112233445566778899aabbccddeeff",
                    "clipmorph", "proxied", "", "web");
  EXPECT_TRUE(Download(net_test::TlsUrl("/bytes/1000"), L"direct.bin"));

  // An entry is only host and port, because the path travels inside the tunnel. The two ports tell
  // the download from the report, and the missing pkg.vexaro.test shows that the bypass worked.
  EXPECT_EQ(ProxyAdmin("/log"),
            (std::vector<std::string>{"proxied.vexaro.test:" + Port("VX_TLS_PORT"),
                                      "proxied.vexaro.test:" + Port("VX_STATS_PORT")}));
}

TEST_F(SystemProxyTest, WithoutSettingsEveryTransferIsDirect) {
  const ScopedProxySettings settings("", "", "");
  // An empty string means a direct connection.
  EXPECT_EQ(net::SystemProxyFor(Proxied("VX_TLS_PORT", "/")), "");
  EXPECT_TRUE(Download(Proxied("VX_TLS_PORT", "/bytes/1000"), L"direct2.bin"));
  EXPECT_TRUE(ProxyAdmin("/log").empty());
}

TEST_F(SystemProxyTest, AProxyThatIsDownFailsTheTransfer) {
  const ScopedProxySettings settings("127.0.0.1:" + Port("VX_CLOSED_PORT"), kBypass, "");
  const std::wstring target = net_test::TestDir() + L"down.bin";
  // The same URL downloads directly in the test without settings, so success here would mean that
  // the dead proxy was silently passed over.
  EXPECT_FALSE(Download(Proxied("VX_TLS_PORT", "/bytes/1000"), L"down.bin"));
  EXPECT_FALSE(net_test::FileExists(target));
}

// What WinHTTP's resolver does with a configuration script here: the script sends
// proxied.vexaro.test through the proxy and everything else direct.
TEST_F(SystemProxyTest, ConfigurationScript) {
  const std::string script = "http://127.0.0.1:" + Port("VX_HTTP_PORT") + "/proxy.pac";
  // No manual proxy is set, so a proxy address can come only from the script.
  const ScopedProxySettings settings("", "", script);
  const std::string proxied = net::SystemProxyFor(Proxied("VX_TLS_PORT", "/"));
  const std::string direct = net::SystemProxyFor(net_test::TlsUrl("/"));
  std::printf("configuration script: proxied.vexaro.test -> \"%s\", 127.0.0.1 -> \"%s\"\n",
              proxied.c_str(), direct.c_str());
  EXPECT_EQ(direct, "");
  // Without settings both answers would be empty, so this check, not the one before it, proves
  // that the script was used.
  EXPECT_EQ(proxied, "http://" + ProxyAddress());
  EXPECT_TRUE(Download(Proxied("VX_TLS_PORT", "/bytes/1000"), L"script.bin"));
  EXPECT_EQ(ProxyAdmin("/log"),
            std::vector<std::string>{"proxied.vexaro.test:" + Port("VX_TLS_PORT")});
}

}  // namespace
