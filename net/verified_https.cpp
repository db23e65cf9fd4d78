#include "net/verified_https.h"

#include <curl/curl.h>
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <memory>
#include <string>

#include "sys/text.h"

namespace net {
namespace {

struct CertFree {
  void operator()(const CERT_CONTEXT* cert) const { CertFreeCertificateContext(cert); }
};
struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};

// Host name of the URL the handle is about to request (after any redirect).
std::string RequestHost(CURL* curl) {
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective) {
    return "";
  }
  const std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, effective, 0) != CURLUE_OK) return "";
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return "";
  const std::unique_ptr<char, CurlTextFree> owned(host);
  return host;
}

using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// The chain of `cert` as Windows' own engine builds it: roots fetched on demand,
// the disallowed store honoured, the intermediates the server sent (they travel
// in the certificate's own store) used. Null when no chain could be built.
ChainPtr BuildChain(const CERT_CONTEXT* cert, DWORD flags) {
  LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH),
                    const_cast<LPSTR>(szOID_SERVER_GATED_CRYPTO),
                    const_cast<LPSTR>(szOID_SGC_NETSCAPE)};
  CERT_CHAIN_PARA chain_para{};
  chain_para.cbSize = sizeof(chain_para);
  chain_para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chain_para.RequestedUsage.Usage.cUsageIdentifier = ARRAYSIZE(usages);
  chain_para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  const CERT_CHAIN_CONTEXT* chain = nullptr;
  if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &chain_para, flags,
                               nullptr, &chain)) {
    return nullptr;
  }
  return ChainPtr(chain);
}


// Windows' own verdict on the server certificate: a chain to a trusted root without
// any error (revoked, distrusted, expired, partial...), and the SSL server policy for
// `host` (name, usage) on it. The chain's own status is checked as well as the policy,
// because not every implementation of the policy looks at all of it (Wine's passes a
// chain that ends at an unknown CA).
bool CertificateTrusted(const CERT_CONTEXT* cert, const std::wstring& host) {
  const ChainPtr checked = BuildChain(cert, CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT);
  if (!checked || !ChainErrorsAccepted(checked->TrustStatus.dwErrorStatus)) return false;
  // The policy judges a chain built without revocation checks, so that an
  // unanswered revocation source cannot fail it.
  const ChainPtr chain = BuildChain(cert, 0);
  if (!chain) return false;

  HTTPSPolicyCallbackData ssl_para{};
  ssl_para.cbStruct = sizeof(ssl_para);
  ssl_para.dwAuthType = AUTHTYPE_SERVER;
  ssl_para.pwszServerName = const_cast<wchar_t*>(host.c_str());
  CERT_CHAIN_POLICY_PARA policy_para{};
  policy_para.cbSize = sizeof(policy_para);
  policy_para.pvExtraPolicyPara = &ssl_para;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof(status);
  return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy_para,
                                          &status) &&
         status.dwError == 0;
}

// Called by libcurl once the connection stands, before the request is sent.
int CheckServerBeforeRequest(void* handle, char*, char*, int, int) {
  CURL* const curl = static_cast<CURL*>(handle);
  char* scheme = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme) {
    return CURL_PREREQFUNC_ABORT;
  }
  if (lstrcmpiA(scheme, "https") != 0) return CURL_PREREQFUNC_OK;  // plain HTTP: no peer to check

  curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
      session->backend != CURLSSLBACKEND_SCHANNEL || !session->internals) {
    return CURL_PREREQFUNC_ABORT;
  }
  const CERT_CONTEXT* raw_cert = nullptr;
  if (QueryContextAttributesW(static_cast<CtxtHandle*>(session->internals),
                              SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw_cert) != SEC_E_OK ||
      !raw_cert) {
    return CURL_PREREQFUNC_ABORT;
  }
  const std::unique_ptr<const CERT_CONTEXT, CertFree> cert(raw_cert);
  const std::string host = RequestHost(curl);
  if (host.empty()) return CURL_PREREQFUNC_ABORT;
  return CertificateTrusted(cert.get(), sys::Utf8ToWide(host)) ? CURL_PREREQFUNC_OK
                                                                : CURL_PREREQFUNC_ABORT;
}

}  // namespace

bool ChainErrorsAccepted(unsigned long error_status) {
  // Revocation is checked best effort: a source that is missing or does not
  // answer is no refusal, a certificate found revoked is one.
  constexpr DWORD kTolerated = CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                               CERT_TRUST_IS_OFFLINE_REVOCATION | CERT_TRUST_IS_NOT_TIME_NESTED;
  return (error_status & ~kTolerated) == 0;
}

void SetVerifiedHttps(void* handle) {
  // Schannel checks too where Windows' own Schannel validates (with the same
  // revocation rule); the pre-request check covers every system, Wine included.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, CheckServerBeforeRequest);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, handle);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
}

}  // namespace net
