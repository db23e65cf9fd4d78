#include "net/curl_easy.h"

#include <windows.h>

#include <curl/curl.h>

#include <mutex>

namespace net {

void CurlEasyCleanup::operator()(void* handle) const { curl_easy_cleanup(handle); }

CurlEasy NewCurlEasy() {
  // curl_global_init is not thread-safe; the first handle of any thread pays for it.
  // There is no process-wide clean-up.
  static std::once_flag global_init;
  std::call_once(global_init, [] {
    curl_global_init(CURL_GLOBAL_ALL);
    // The certificate check of every TLS connection loads this library for its
    // revocation step and unloads it again; each of those takes the loader lock,
    // which every thread of the program needs now and then. Kept for good (from
    // the system folder only; where that search is unknown, nothing is kept).
    LoadLibraryExW(L"cryptnet.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  });
  return CurlEasy(curl_easy_init());
}

}  // namespace net
