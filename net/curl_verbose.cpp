#include "net/curl_verbose.h"

#include <curl/curl.h>
#include <windows.h>

#include <string>

namespace net {
namespace {

int TraceToDebugger(CURL*, curl_infotype type, char* data, size_t size, void*) {
  // Only libcurl's own messages and the header lines: bodies stay out of the trace.
  if (type == CURLINFO_TEXT || type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT) {
    OutputDebugStringA(std::string(data, size).c_str());
  }
  return 0;
}

}  // namespace

void SetVerboseTrace(void* handle) {
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
  // A debug function also makes libcurl trace every TLS record, which costs a download
  // 10-30 % more CPU under load; only a debugger is worth that.
  if (IsDebuggerPresent()) curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, TraceToDebugger);
}

}  // namespace net
