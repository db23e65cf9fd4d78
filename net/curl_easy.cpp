#include "net/curl_easy.h"

#include <windows.h>

#include <curl/curl.h>

#include <mutex>

namespace net {
namespace {

// libcurl's share of TLS sessions, with the locks that make it safe across threads.
class TlsSessionShare {
 public:
  TlsSessionShare() : share_(curl_share_init()) {
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &TlsSessionShare::Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &TlsSessionShare::Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  TlsSessionShare(const TlsSessionShare&) = delete;
  TlsSessionShare& operator=(const TlsSessionShare&) = delete;

  CURLSH* get() const { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<TlsSessionShare*>(self)->MutexOf(data).lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<TlsSessionShare*>(self)->MutexOf(data).unlock();
  }
  std::mutex& MutexOf(curl_lock_data data) {
    return mutexes_[data >= 0 && data < CURL_LOCK_DATA_LAST ? data : CURL_LOCK_DATA_NONE];
  }

  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
  CURLSH* const share_;
};

}  // namespace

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

void ShareTlsSessions(void* handle) {
  // Never destroyed: a report may still be in flight on its thread while the
  // program's static objects go at exit.
  static TlsSessionShare* const sessions = new TlsSessionShare();
  if (sessions->get() != nullptr) curl_easy_setopt(handle, CURLOPT_SHARE, sessions->get());
}

}  // namespace net
