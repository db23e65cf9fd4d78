#include "net/stoppable_perform.h"

#include <curl/curl.h>

#include <memory>

namespace net {
namespace {

struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The easy handle belongs to the multi handle for this object's lifetime.
class Attached {
 public:
  Attached(CURLM* multi, CURL* easy)
      : multi_(multi), easy_(easy), ok_(curl_multi_add_handle(multi, easy) == CURLM_OK) {}
  ~Attached() {
    // Removing a running transfer ends it and closes its connection.
    if (ok_) curl_multi_remove_handle(multi_, easy_);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
  bool ok() const { return ok_; }

 private:
  CURLM* const multi_;
  CURL* const easy_;
  const bool ok_;
};

CURLcode ResultOf(CURLM* multi) {
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE) return message->data.result;
  }
  return CURLE_RECV_ERROR;
}

}  // namespace

int PerformUnlessStopped(void* handle, const std::function<bool()>& stop_requested) {
  const std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
  if (!multi) return CURLE_OUT_OF_MEMORY;
  const Attached attached(multi.get(), handle);
  if (!attached.ok()) return CURLE_FAILED_INIT;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_RECV_ERROR;
    if (running == 0) return ResultOf(multi.get());
    if (stop_requested && stop_requested()) return CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_poll(multi.get(), nullptr, 0, kStopCheckMs, nullptr) != CURLM_OK) {
      return CURLE_RECV_ERROR;
    }
  }
}

}  // namespace net
