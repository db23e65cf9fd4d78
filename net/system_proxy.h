// The proxy that the user's Windows settings name for a URL: a manual proxy with
// its bypass list, or an automatic configuration script run by WinHTTP's
// resolver. libcurl does not read these settings itself.
#pragma once

#include <string>

namespace net {

// What the current user's Internet settings hold (all may be empty).
struct ProxySettings {
  std::string proxy;            // "host:port", or per scheme "http=h:p;https=h:p"
  std::string bypass;           // "*.example.com;10.*;<local>"
  std::string auto_config_url;  // the configuration script
};

// Reads the current user's settings (WinHttpGetIEProxyConfigForCurrentUser).
// "Detect settings automatically" (WPAD) is not followed: it would send name
// queries for the network's configuration host on every transfer.
ProxySettings ReadProxySettings();

// Host of `url`, lower case, without user part, port or brackets.
std::string UrlHost(const std::string& url);

// Whether `host` is on the bypass list: entries separated by ";", "," or spaces,
// "*" matching any text, "<local>" matching host names without a dot; case does
// not matter.
bool BypassesProxy(const std::string& bypass, const std::string& host);

// The manual proxy for `url` as libcurl takes it ("http://host:port"), or empty
// for a direct connection (no proxy named, or the host bypasses it).
std::string ManualProxyFor(const ProxySettings& settings, const std::string& url);

// The proxy for `url` by the settings: the configuration script's answer when a
// script is named and WinHTTP can run it, else the manual proxy. Empty: direct.
std::string SystemProxyFor(const std::string& url);

}  // namespace net
