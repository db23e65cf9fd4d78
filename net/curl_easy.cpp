#include "net/curl_easy.h"

#include <curl/curl.h>

#include <mutex>

namespace net {

void CurlEasyCleanup::operator()(void* handle) const { curl_easy_cleanup(handle); }

CurlEasy NewCurlEasy() {
  // curl_global_init is not thread-safe; the first handle of any thread pays for it.
  // There is no process-wide clean-up.
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_ALL); });
  return CurlEasy(curl_easy_init());
}

}  // namespace net
