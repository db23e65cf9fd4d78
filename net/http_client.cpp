#include "net/http_client.h"

#include <curl/curl.h>
#include <windows.h>

#include <cstdio>
#include <memory>

#include "net/curl_verbose.h"
#include "net/download_file.h"
#include "net/proxy_option.h"
#include "net/url_rules.h"
#include "net/verified_https.h"
#include "sys/folders.h"
#include "sys/text.h"

namespace net {
namespace {

constexpr char kUserAgentHeader[] =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/70.0.3538.25 Safari/537.36 Core/1.70.3878.400 QQBrowser/10.8.4518.400";
constexpr char kNotInitialised[] = "InitLibCurl is not invoked";
constexpr long kGetTimeoutSeconds = 30;

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

// On failure curl_slist_append returns null and leaves the old list intact, so that header is
// merely left out. On success the result is usually the old head itself, which a reset without the
// release would free.
void AppendHeader(HeaderList* list, const std::string& line) {
  curl_slist* const grown = curl_slist_append(list->get(), line.c_str());
  if (grown != nullptr) {
    list->release();
    list->reset(grown);
  }
}

// Valid UTF-8 up to the first NUL byte, with invalid sequences as U+FFFD.
std::string SanitisedUtf8(const std::string& body) {
  return sys::WideToUtf8(sys::Utf8ToWide(body.substr(0, body.find('\0'))));
}

}  // namespace

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

bool HttpClient::InitLibCurl() {
  const std::lock_guard<std::mutex> guard(lock_);
  error_text_.clear();
  handle_ = NewCurlEasy();
  if (!handle_) return false;
  CURL* const curl = handle_.get();
  SetVerifiedHttps(curl);
  // The reports of a run go to one server, each on a client of its own: the
  // second and later resume the first one's TLS session.
  ShareTlsSessions(curl);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header_text_);
  curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
  SetVerboseTrace(curl);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kGetTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kGetTimeoutSeconds);
  return true;
}

// The full count is returned even when the save file cannot be opened, because libcurl aborts a
// transfer on any other number; the copy in memory is then still complete.
size_t HttpClient::WriteBody(char* data, size_t size, size_t count, void* client) {
  auto* const self = static_cast<HttpClient*>(client);
  const size_t bytes = size * count;
  if (!self->save_path_.empty()) {
    // Opened per piece so that the instance never keeps a file open.
    FILE* const file = _wfopen(self->save_path_.c_str(), L"ab+");
    if (file != nullptr) {
      fwrite(data, 1, bytes, file);
      fclose(file);
    }
  }
  self->body_text_.append(data, bytes);
  return bytes;
}

size_t HttpClient::CollectHeader(char* data, size_t size, size_t count, void* header_text) {
  static_cast<std::string*>(header_text)->append(data, size * count);
  return size * count;
}

bool HttpClient::Perform(const std::string& url) {
  header_text_.clear();
  body_text_.clear();
  HeaderList headers;
  AppendHeader(&headers, "Accept: */*");
  AppendHeader(&headers, "Accept-Language: zh-CN");
  AppendHeader(&headers, kUserAgentHeader);
  const std::string host_line = HostLine(url);
  if (!host_line.empty()) AppendHeader(&headers, host_line);
  AppendHeader(&headers, "Connection: Keep-Alive");

  CURL* const curl = handle_.get();
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Set for each request, since the kept handle would otherwise carry over the proxy of the
  // previous URL.
  ApplySystemProxy(curl, url);
  const CURLcode result = curl_easy_perform(curl);
  // The list must not outlive its registration with the handle.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  if (result != CURLE_OK) {
    error_text_ = curl_easy_strerror(result);
    return false;
  }
  return true;
}

int HttpClient::Get(const std::string& url, std::string* body_out, const std::wstring& save_path) {
  const std::lock_guard<std::mutex> guard(lock_);
  save_path_ = save_path;
  // WriteBody appends, so an old file has to go first or the new body would be added to it. This
  // happens before the check for an empty url, which therefore also removes the file.
  DeleteFileW(save_path_.c_str());
  if (url.empty()) return 0;
  sys::CreateParentDirs(save_path_);
  const std::string request_url = RequestUrl(url);

  int status = 0;
  bool ok = false;
  char message[CURL_ERROR_SIZE] = {};
  if (handle_) {
    curl_easy_setopt(handle_.get(), CURLOPT_ERRORBUFFER, message);
    ok = Perform(request_url);
    long response_code = 0;
    const CURLcode query = curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &response_code);
    // The status does not depend on `ok`: a transfer that breaks after a 200 header still returns
    // 200, with a failure text in `body_out`.
    status = query == CURLE_OK ? static_cast<int>(response_code) : static_cast<int>(query);
  } else {
    // What libcurl answers for a missing handle, without handing it a null one.
    error_text_ = curl_easy_strerror(CURLE_BAD_FUNCTION_ARGUMENT);
    status = CURLE_BAD_FUNCTION_ARGUMENT;
  }

  body_text_ = SanitisedUtf8(body_text_);
  std::string result_text;
  if (ok) {
    result_text = body_text_.empty() ? message : body_text_;
  } else if (!handle_) {
    result_text = kNotInitialised;
  } else {
    // libcurl may leave the buffer empty; the general text for the result code, stored by Perform,
    // then stands in.
    result_text = message[0] != '\0' ? message : error_text_;
  }
  if (body_out != nullptr) *body_out = result_text;
  // The buffer is a local array, so the kept handle must forget it before this function returns.
  if (handle_) curl_easy_setopt(handle_.get(), CURLOPT_ERRORBUFFER, nullptr);
  return status;
}

bool HttpClient::DownloadFile(DownloadProgressReceiver* receiver, const char* url,
                              const std::string& dns_servers,
                              const std::wstring& target_path) const {
  // Get's 30-second cap does not apply to downloads, as a large file may take longer.
  return DownloadToFile(receiver, url, dns_servers, target_path,
                        {kDownloadStallBytesPerSecond, kDownloadStallSeconds});
}

bool HttpClient::DownloadFile(DownloadProgressReceiver* receiver, const char* url,
                              const std::string& dns_servers, sys::HeldFile& target,
                              PartialDownload* partial) const {
  return DownloadInto(receiver, url, dns_servers, target,
                      {kDownloadStallBytesPerSecond, kDownloadStallSeconds}, partial);
}

}  // namespace net
