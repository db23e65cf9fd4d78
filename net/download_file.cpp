#include "net/download_file.h"

#include <curl/curl.h>
#include <windows.h>

#include "net/curl_easy.h"
#include "net/curl_verbose.h"
#include "net/ensure_dir.h"
#include "net/proxy_option.h"
#include "net/verified_https.h"
#include "sys/held_file.h"

namespace net {
namespace {

// Lives for one transfer: handed to libcurl as the progress callback's data.
struct DownloadProgressRecord {
  DownloadProgressReceiver* receiver;
  CURL* handle;
};

// The one place where downloaded bytes reach the disk.
size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  // A short count makes libcurl end the transfer with a write error.
  return static_cast<sys::HeldFile*>(file)->Append(data, size * count) ? size * count : 0;
}

int ReportProgress(void* record_data, curl_off_t download_total, curl_off_t download_now,
                   curl_off_t, curl_off_t) {
  const auto* record = static_cast<const DownloadProgressRecord*>(record_data);
  if (record->receiver == nullptr) return 0;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(record->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) speed = 0;
  const bool go_on = record->receiver->OnDownloadProgress(download_total, download_now,
                                                          static_cast<double>(speed));
  return go_on ? 0 : 1;
}

bool Transfer(DownloadProgressReceiver* receiver, const char* url, const std::string& dns_servers,
              sys::HeldFile* file, StallLimit stall_limit) {
  const CurlEasy handle = NewCurlEasy();
  if (!handle) return false;
  CURL* const curl = handle.get();
  DownloadProgressRecord record{receiver, curl};
  curl_easy_setopt(curl, CURLOPT_URL, url);
  SetVerifiedHttps(curl);
  curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  SetVerboseTrace(curl);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  ApplySystemProxy(curl, url);
  if (!dns_servers.empty()) curl_easy_setopt(curl, CURLOPT_DNS_SERVERS, dns_servers.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &record);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // No overall time-out (a big package on a slow line takes long), but a connection
  // that stays open without delivering data is cut so that the caller can retry.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, stall_limit.min_bytes_per_second);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall_limit.seconds);

  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return result == CURLE_OK && status >= 200 && status <= 399;
}

}  // namespace

bool DownloadInto(DownloadProgressReceiver* receiver, const char* url,
                  const std::string& dns_servers, sys::HeldFile& target, StallLimit stall_limit) {
  if (url == nullptr || *url == '\0' || !target.valid()) return false;
  // A full disk can still show when the data is flushed.
  return Transfer(receiver, url, dns_servers, &target, stall_limit) && target.Flush();
}

bool DownloadToFile(DownloadProgressReceiver* receiver, const char* url,
                    const std::string& dns_servers, const std::wstring& target_path,
                    StallLimit stall_limit) {
  DeleteFileW(target_path.c_str());
  if (url == nullptr || *url == '\0') return false;
  EnsureParentDir(target_path);
  sys::HeldFile file = sys::HeldFile::CreateFresh(target_path);
  if (!file.valid()) return false;
  const bool complete = DownloadInto(receiver, url, dns_servers, file, stall_limit);
  if (!complete) file.Delete();
  return complete;
}

}  // namespace net
