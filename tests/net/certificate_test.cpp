// The server's certificate is checked by Windows' chain engine and SSL policy before
// any request byte leaves: net_driver.py fails the run when one of the refused servers
// below received a request line at all (a report's query string included).
#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "file_helpers.h"
#include "gtest/gtest.h"
#include "loopback_env.h"
#include "net/http_client.h"
#include "net/verified_https.h"

namespace {

struct CertificateServer {
  const char* what;
  const char* port_variable;
};

// Servers whose certificate must not be accepted, each with a port from the driver.
const CertificateServer kRefused[] = {
    {"unknown CA", "VX_UNKNOWN_CA_PORT"},
    {"self-signed", "VX_SELF_SIGNED_PORT"},
    {"wrong host name", "VX_WRONG_HOST_PORT"},
    {"expired", "VX_EXPIRED_PORT"},
};

// What a usage report sends: the query string must never reach a refused server.
constexpr char kReportPath[] = "/api/count/flow?data=%7B%22mac%22:%22secret%22%7D";

// Certificates of a CA in the ROOT store: one without a revocation source, and one
// whose source does not answer (revocation is checked best effort).
const CertificateServer kAccepted[] = {
    {"trusted", "VX_TLS_PORT"},
    {"trusted, revocation source offline", "VX_REVOCATION_OFFLINE_PORT"},
};

TEST(CertificateTest, GetAndDownloadAcceptCertificatesFromATrustedRoot) {
  const std::wstring target = net_test::TestDir() + L"accepted.bin";
  for (const CertificateServer& server : kAccepted) {
    net::HttpClient client;
    ASSERT_TRUE(client.InitLibCurl());
    std::string body;
    EXPECT_EQ(client.Get(net_test::TlsUrl("/status/200", server.port_variable), &body, L""), 200)
        << server.what << ": " << body;
    EXPECT_EQ(body, "<html><body>page 200</body></html>") << server.what;
    const std::string url = net_test::TlsUrl("/bytes/1000", server.port_variable);
    EXPECT_TRUE(client.DownloadFile(nullptr, url.c_str(), "", target)) << server.what;
    EXPECT_EQ(net_test::ReadFile(target), net_test::PatternBytes(1000)) << server.what;
  }
}

// Wine's chain engine never reports a certificate as revoked, so the verdict on
// the chain's status is checked on its own: only an unanswered revocation
// source is forgiven.
TEST(CertificateTest, ChainVerdictRefusesRevokedAndForgivesAnOfflineSource) {
  const struct {
    unsigned long status;
    bool accepted;
  } cases[] = {
      {CERT_TRUST_NO_ERROR, true},
      {CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION, true},
      {CERT_TRUST_IS_REVOKED, false},
      {CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_OFFLINE_REVOCATION, false},
      {CERT_TRUST_IS_UNTRUSTED_ROOT, false},
      {CERT_TRUST_IS_PARTIAL_CHAIN, false},
      {CERT_TRUST_IS_NOT_TIME_VALID, false},
      {CERT_TRUST_IS_EXPLICIT_DISTRUST, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::ChainErrorsAccepted(c.status), c.accepted) << std::hex << c.status;
  }
}

TEST(CertificateTest, GetRefusesBadCertificatesBeforeSendingTheRequest) {
  for (const CertificateServer& server : kRefused) {
    net::HttpClient client;
    ASSERT_TRUE(client.InitLibCurl());
    std::string body;
    EXPECT_EQ(client.Get(net_test::TlsUrl(kReportPath, server.port_variable), &body, L""), 0)
        << server.what;
    EXPECT_EQ(body.find("page"), std::string::npos) << server.what;
    EXPECT_FALSE(body.empty()) << server.what;
  }
}

TEST(CertificateTest, DownloadRefusesBadCertificatesAndLeavesNoFile) {
  const std::wstring target = net_test::TestDir() + L"refused.bin";
  for (const CertificateServer& server : kRefused) {
    net::HttpClient client;
    const std::string url = net_test::TlsUrl("/bytes/1000?from=download", server.port_variable);
    EXPECT_FALSE(client.DownloadFile(nullptr, url.c_str(), "", target)) << server.what;
    EXPECT_FALSE(net_test::FileExists(target)) << server.what;
  }
}

TEST(CertificateTest, RedirectsGoToHttpsOnly) {
  // A trusted server sending the client on to plain HTTP: no downgrade is followed.
  const std::string plain = net_test::PlainUrl("/status/200");
  net::HttpClient client;
  ASSERT_TRUE(client.InitLibCurl());
  std::string body;
  EXPECT_NE(client.Get(net_test::TlsUrl("/to?" + plain), &body, L""), 200) << body;
  EXPECT_EQ(body.find("page 200"), std::string::npos) << body;
  const std::wstring target = net_test::TestDir() + L"downgraded.bin";
  const std::string download = net_test::TlsUrl("/to?" + net_test::PlainUrl("/bytes/1000"));
  EXPECT_FALSE(client.DownloadFile(nullptr, download.c_str(), "", target));
  EXPECT_FALSE(net_test::FileExists(target));
}

TEST(CertificateTest, RedirectsEndAfterAHandful) {
  net::HttpClient client;
  ASSERT_TRUE(client.InitLibCurl());
  std::string body;
  EXPECT_EQ(client.Get(net_test::TlsUrl("/redirect/5/status/200"), &body, L""), 200) << body;
  EXPECT_NE(client.Get(net_test::TlsUrl("/redirect/6/status/200"), &body, L""), 200) << body;
}

}  // namespace
