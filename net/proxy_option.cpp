#include "net/proxy_option.h"

#include <curl/curl.h>

#include "net/system_proxy.h"

namespace net {

void ApplySystemProxy(void* handle, const std::string& url) {
  const std::string proxy = SystemProxyFor(url);
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
}

}  // namespace net
