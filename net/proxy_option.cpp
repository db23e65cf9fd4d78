/*
 * Looks up the system proxy for one URL and sets it; libcurl copies the string.
 */
#include "net/proxy_option.h"

#include <curl/curl.h>

#include "net/system_proxy.h"

namespace net {

std::string ApplySystemProxy(void* handle, const std::string& url) {
  std::string proxy = SystemProxyFor(url);
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  return proxy;
}

}  // namespace net
