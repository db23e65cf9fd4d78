/*
 * Works out which proxy a URL should use from the current user's Windows settings. The settings
 * are read afresh on each SystemProxyFor call; a configuration script is tried first, and the
 * manual proxy with its bypass list is the fallback. Both routes end in ProxyEntryFor, which picks
 * the entry for the URL's scheme. WinHTTP's strings and handles are held by owners that free them
 * on every return path.
 */
#include "net/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <cctype>
#include <memory>
#include <vector>

#include "sys/text.h"

namespace net {
namespace {

struct GlobalFreer {
  void operator()(wchar_t* text) const { GlobalFree(text); }
};
using GlobalText = std::unique_ptr<wchar_t, GlobalFreer>;

struct InternetCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

std::string Narrow(const wchar_t* text) {
  return text != nullptr ? sys::WideToUtf8(text) : std::string();
}

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  // The added ";" flushes the last item, which would otherwise be lost; runs of separators yield
  // no empty items.
  for (const char c : list + ";") {
    if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

bool WildcardMatch(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*') {
    // Lets the star swallow zero characters, then one more each round, up to the end of the text.
    for (const char* rest = text;; ++rest) {
      if (WildcardMatch(pattern + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  return *text != '\0' && *pattern == *text && WildcardMatch(pattern + 1, text + 1);
}

// One entry of a Windows proxy list ("h:p", "http=h:p", "PROXY h:p" from a script)
// as a libcurl proxy URL, for a URL of `scheme`; empty when it does not apply.
std::string ProxyEntryFor(const std::vector<std::string>& entries, const std::string& scheme) {
  std::string plain;
  for (const std::string& entry : entries) {
    if (Lower(entry) == "proxy") continue;  // a script's "PROXY host:port", passed on as is
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (plain.empty()) plain = entry;
    } else if (Lower(entry.substr(0, equals)) == scheme) {
      return "http://" + entry.substr(equals + 1);
    }
  }
  return plain.empty() ? plain : "http://" + plain;
}

std::string UrlScheme(const std::string& url) {
  const size_t colon = url.find("://");
  return colon == std::string::npos ? "http" : Lower(url.substr(0, colon));
}

// The configuration script's proxy for `url`: false when WinHTTP cannot run the
// script; `proxy` empty when the script says DIRECT.
bool ScriptProxyFor(const std::string& script_url, const std::string& url, std::string* proxy) {
  // The session itself uses no proxy, as the proxy is what is being looked up.
  const InternetHandle session(WinHttpOpen(L"Vexaro", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return false;
  const std::wstring wide_script = sys::Utf8ToWide(script_url);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = wide_script.c_str();
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session.get(), sys::Utf8ToWide(url).c_str(), &options, &info)) {
    return false;
  }
  // The caller of WinHttpGetProxyForUrl must free both strings, so the bypass text is owned here
  // although it is not used.
  const GlobalText list(info.lpszProxy);
  const GlobalText bypass(info.lpszProxyBypass);
  proxy->clear();
  // Any other access type leaves the proxy empty and still returns true, so the caller goes direct
  // and does not fall back to the manual proxy.
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && list) {
    *proxy = ProxyEntryFor(SplitList(Narrow(list.get())), UrlScheme(url));
  }
  return true;
}

}  // namespace

ProxySettings ReadProxySettings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  ProxySettings settings;
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return settings;
  // These three strings belong to the caller and are freed with GlobalFree; Narrow turns a null
  // one into an empty string.
  const GlobalText auto_config(config.lpszAutoConfigUrl);
  const GlobalText proxy(config.lpszProxy);
  const GlobalText bypass(config.lpszProxyBypass);
  settings.proxy = Narrow(proxy.get());
  settings.bypass = Narrow(bypass.get());
  settings.auto_config_url = Narrow(auto_config.get());
  return settings;
}

std::string UrlHost(const std::string& url) {
  const size_t scheme_end = url.find("://");
  const size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  // Cuts at the first "/", "?" or "#". When none is found, the length is huge and substr clamps it
  // to the end.
  std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
  // Searches from the right, so an "@" within the user part is dropped with it.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    // The colons inside an IPv6 address are not port separators: "[::1]:8080" has "]" at 4, so
    // three characters, "::1", are taken.
    return Lower(authority.substr(1, authority.find(']') - 1));
  }
  return Lower(authority.substr(0, authority.find(':')));
}

bool BypassesProxy(const std::string& bypass, const std::string& host) {
  const std::string lower_host = Lower(host);
  for (const std::string& entry : SplitList(bypass)) {
    if (Lower(entry) == "<local>") {
      if (lower_host.find('.') == std::string::npos) return true;
    } else if (WildcardMatch(Lower(entry).c_str(), lower_host.c_str())) {
      return true;
    }
  }
  return false;
}

std::string ManualProxyFor(const ProxySettings& settings, const std::string& url) {
  // The bypass list is consulted here alone; a script's answer is not filtered by it.
  if (settings.proxy.empty() || BypassesProxy(settings.bypass, UrlHost(url))) return std::string();
  return ProxyEntryFor(SplitList(settings.proxy), UrlScheme(url));
}

std::string SystemProxyFor(const std::string& url) {
  const ProxySettings settings = ReadProxySettings();
  std::string proxy;
  if (!settings.auto_config_url.empty() && ScriptProxyFor(settings.auto_config_url, url, &proxy)) {
    return proxy;
  }
  return ManualProxyFor(settings, url);
}

}  // namespace net
