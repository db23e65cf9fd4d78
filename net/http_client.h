// HttpClient: the installer's only network component, a small class over libcurl.
//   Get          fetches one URL into memory (and optionally a file) on a kept handle.
//   DownloadFile streams one URL into a file on a handle of its own, with progress.
// Both verify the server's certificate with Windows' own chain engine (verified_https.h) and
// report failure through their results; nothing is thrown.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "net/curl_easy.h"
#include "net/download_resume.h"
#include "sys/held_file.h"

namespace net {

// Told of a download's progress as data arrives, on the downloading thread.
class DownloadProgressReceiver {
 public:
  // total: bytes expected (0 while unknown); received: bytes so far; speed: average
  // bytes per second. Returns false to abort the transfer.
  virtual bool OnDownloadProgress(int64_t total, int64_t received, double speed) = 0;
  // Asked every few dozen milliseconds, also while nothing arrives (a stalled
  // handshake or body): true ends the transfer as false from OnDownloadProgress does.
  virtual bool StopRequested() const { return false; }

 protected:
  ~DownloadProgressReceiver() = default;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Creates the kept handle used by every Get, joined to the process's TLS session
  // cache (ShareTlsSessions). False when libcurl gives no handle.
  bool InitLibCurl();

  // Fetches `url` ("http://" is put in front when it names neither http:// nor
  // https://). `body_out` receives the body (valid UTF-8, cut at the first NUL) or a
  // failure text; `save_path`, when not empty, is deleted first and then receives the
  // raw body. Returns the HTTP status of the last response (0 when none arrived), or
  // libcurl's result code when the status cannot be read. An empty url returns 0.
  int Get(const std::string& url, std::string* body_out, const std::wstring& save_path);

  // Streams `url` into `target_path` (its folders are created). `dns_servers` is a
  // comma-separated list of resolver addresses, empty for the system's. True when the
  // whole body of a 200-399 response was written; on every failure the target file is
  // gone. A transfer that delivers (almost) nothing for kDownloadStallSeconds ends in
  // failure. `receiver` may be null.
  bool DownloadFile(DownloadProgressReceiver* receiver, const char* url,
                    const std::string& dns_servers, const std::wstring& target_path) const;
  // The same transfer into a file the caller holds: the body is appended to it
  // and nothing is deleted; the caller judges and keeps or drops the file.
  // With `partial`, a failure after part of a good body keeps those bytes in
  // `target` and describes them there, and the next call with it asks only for the
  // rest (see DownloadInto in net/download_file.h).
  bool DownloadFile(DownloadProgressReceiver* receiver, const char* url,
                    const std::string& dns_servers, sys::HeldFile& target,
                    PartialDownload* partial = nullptr) const;

 private:
  bool Perform(const std::string& url);
  static size_t WriteBody(char* data, size_t size, size_t count, void* client);
  static size_t CollectHeader(char* data, size_t size, size_t count, void* header_text);

  std::string header_text_;
  std::string body_text_;
  CurlEasy handle_;
  std::string error_text_;
  std::wstring save_path_;
  std::mutex lock_;
};

// A download slower than kDownloadStallBytesPerSecond for kDownloadStallSeconds in a
// row is a stalled connection: it is cut so that the caller's retries take over.
inline constexpr long kDownloadStallBytesPerSecond = 1;
inline constexpr long kDownloadStallSeconds = 60;

}  // namespace net
