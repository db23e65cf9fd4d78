/*
 * Drives one easy handle through a private multi handle, alternating between moving data, asking
 * for a stop and a bounded wait.
 */
#include "net/stoppable_perform.h"

#include <curl/curl.h>

#include <memory>

namespace net {
namespace {

struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

}  // namespace

int PerformUnlessStopped(void* handle, const DownloadProgressReceiver* receiver) {
  const std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return CURLE_FAILED_INIT;
  // Stands when curl_multi_perform itself fails, or when no completion message can be read.
  CURLcode result = CURLE_RECV_ERROR;
  int running = 1;
  while (curl_multi_perform(multi.get(), &running) == CURLM_OK) {
    if (running == 0) {
      int left = 0;
      const CURLMsg* const done = curl_multi_info_read(multi.get(), &left);
      if (done != nullptr) result = done->data.result;
      break;
    }
    if (receiver != nullptr && receiver->StopRequested()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Returns early on socket activity, so the limit delays the stop check but not the data.
    curl_multi_poll(multi.get(), nullptr, 0, kStopCheckMs, nullptr);
  }
  // Taking a running transfer off ends it and closes its connection.
  curl_multi_remove_handle(multi.get(), handle);
  return result;
}

}  // namespace net
