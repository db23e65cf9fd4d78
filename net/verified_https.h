// The one place that decides how a libcurl handle trusts a server: every transfer
// that may speak HTTPS (Get's kept handle, each DownloadFile) is set up here.
#pragma once

namespace net {

// Sets up `handle` (a CURL*) for verified HTTPS: after the TLS handshake and before
// any request byte is sent, the server's certificate is checked by Windows' own chain
// engine and SSL policy for the URL's host name (unknown or distrusted roots, a wrong
// name, an expired or revoked certificate all end the transfer); revocation is checked
// where the certificate names a source, best effort where that source is offline.
// Redirects go to https only, at most kMaxRedirects of them. Nothing turns this off.
void SetVerifiedHttps(void* handle);

inline constexpr long kMaxRedirects = 5;

// The verdict on a chain's error status (CERT_TRUST_* bits) from a build with
// revocation checks: any error refuses the server, except that a revocation
// source is missing or does not answer. A certificate found revoked is refused.
bool ChainErrorsAccepted(unsigned long error_status);

}  // namespace net
