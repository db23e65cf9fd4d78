#include "net/download_file.h"

#include <curl/curl.h>
#include <windows.h>

#include <cstring>

#include "net/curl_easy.h"
#include "net/curl_verbose.h"
#include "net/download_resume.h"
#include "net/proxy_option.h"
#include "net/stoppable_perform.h"
#include "net/verified_https.h"
#include "sys/folders.h"
#include "sys/held_file.h"
#include "sys/support_log.h"

namespace net {
namespace {

// Lives for one transfer: the held file, what the response said, and where the
// body lands in the file.
struct TransferState {
  sys::HeldFile* file;
  const ResumeRequest* resume;
  DownloadProgressReceiver* receiver;
  CURL* handle;
  ResponseFacts response;
  bool body_started = false;
  // The body continues the bytes in the file (206 for our range) rather than replacing them.
  bool appending = false;
  bool receiver_stopped = false;
};

size_t CollectHeader(char* data, size_t size, size_t count, void* state_data) {
  auto* state = static_cast<TransferState*>(state_data);
  state->response.AddHeaderLine(std::string(data, size * count));
  return size * count;
}

// Decides once, at the first body byte, whether the body continues the file.
bool StartBody(TransferState* state) {
  state->body_started = true;
  if (!state->resume->active()) return true;
  if (state->response.status() == 206) {
    // A range that does not start where the file ends cannot be spliced on: the
    // bytes are dropped and the next attempt starts over.
    if (state->response.RangeStart() != state->resume->from()) {
      state->file->Truncate();
      return false;
    }
    state->appending = true;
    return true;
  }
  // A whole body: the server ignored the range or the file has changed.
  return state->file->Truncate();
}

// The one place where downloaded bytes reach the disk.
size_t WriteToFile(char* data, size_t size, size_t count, void* state_data) {
  auto* state = static_cast<TransferState*>(state_data);
  if (!state->body_started && !StartBody(state)) return 0;
  // A short count makes libcurl end the transfer with a write error.
  return state->file->Append(data, size * count) ? size * count : 0;
}

int ReportProgress(void* state_data, curl_off_t download_total, curl_off_t download_now,
                   curl_off_t, curl_off_t) {
  auto* state = static_cast<TransferState*>(state_data);
  if (state->receiver == nullptr) return 0;
  // The receiver sees the whole file: the bytes a continued transfer started from count.
  const curl_off_t before = state->appending ? state->resume->from() : 0;
  if (download_total > 0) download_total += before;
  if (download_now > 0) download_now += before;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(state->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) speed = 0;
  const bool go_on =
      state->receiver->OnDownloadProgress(download_total, download_now, static_cast<double>(speed));
  if (!go_on) state->receiver_stopped = true;
  return go_on ? 0 : 1;
}

// One support-log line per transfer: where it went, what came back, how long it took.
void LogTransfer(CURL* curl, const char* url, const std::string& dns_servers,
                 const std::string& proxy, CURLcode result, long status,
                 const TransferState& state, const char* error) {
  curl_off_t bytes = 0;
  curl_off_t micros = 0;
  curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
  curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &micros);
  const char* const failure =
      result == CURLE_OK ? "" : (*error != '\0' ? error : curl_easy_strerror(result));
  // The URL without its query; "%.0lld" prints nothing for a transfer that did not resume.
  sys::Log("download %.*s (dns %s, proxy %s): HTTP %ld%s%s, %lld bytes, %s%.0lld, %lld ms",
           static_cast<int>(std::strcspn(url, "?#")), url,
           dns_servers.empty() ? "system" : dns_servers.c_str(),
           proxy.empty() ? "direct" : proxy.c_str(), status, *failure ? ", " : "", failure,
           static_cast<long long>(bytes), state.appending ? "resumed at " : "not resumed",
           static_cast<long long>(state.appending ? state.resume->from() : 0),
           static_cast<long long>(micros / 1000));
}

bool Transfer(DownloadProgressReceiver* receiver, const char* url, const std::string& dns_servers,
              sys::HeldFile* file, StallLimit stall_limit, PartialDownload* partial) {
  const CurlEasy handle = NewCurlEasy();
  if (!handle) return false;
  CURL* const curl = handle.get();
  const ResumeRequest resume(curl, partial != nullptr ? *partial : PartialDownload());
  TransferState state{file, &resume, receiver, curl, ResponseFacts()};
  curl_easy_setopt(curl, CURLOPT_URL, url);
  SetVerifiedHttps(curl);
  curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  // libcurl's default 16 KB receive buffer costs a callback, a file write and a
  // progress report per 16 KB. 64 KB takes about a quarter less CPU per MB, and
  // keeps a stop request waiting for at most a few MB on a fast line (libcurl
  // reads up to 100 buffers before it reports progress again).
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
  SetVerboseTrace(curl);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  const std::string proxy = ApplySystemProxy(curl, url);
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  if (!dns_servers.empty()) curl_easy_setopt(curl, CURLOPT_DNS_SERVERS, dns_servers.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // No overall time-out (a big package on a slow line takes long), but a connection
  // that stays open without delivering data is cut so that the caller can retry.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, stall_limit.min_bytes_per_second);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall_limit.seconds);

  const auto result = static_cast<CURLcode>(PerformUnlessStopped(curl, receiver));
  // Only the receiver aborts a transfer, through its progress calls or a stop request.
  if (result == CURLE_ABORTED_BY_CALLBACK) state.receiver_stopped = true;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  LogTransfer(curl, url, dns_servers, proxy, result, status, state, error);
  // A transfer that broke after its last byte asks for a range that starts at
  // the end: the server's 416 names the whole length, which the file holds.
  const bool already_whole = resume.active() && status == 416 &&
                             state.response.CompleteLength() == resume.from();
  const bool complete =
      already_whole || (result == CURLE_OK && status >= 200 && status <= 399);
  if (partial != nullptr && !complete && !state.body_started && resume.active() &&
      !state.receiver_stopped && status != 416) {
    return false;  // broken before any new byte: the earlier bytes are still good
  }
  if (partial != nullptr) {
    // Only a body of a good response, broken by the line (not by the receiver), with a
    // validator to guard the next range, is worth continuing.
    const long body_status = state.response.status();
    const bool resumable = !complete && !state.receiver_stopped && state.body_started &&
                           (body_status == 200 || body_status == 206);
    partial->validator = resumable ? state.response.Validator() : std::string();
    partial->bytes = 0;
  }
  return complete;
}

}  // namespace

bool DownloadInto(DownloadProgressReceiver* receiver, const char* url,
                  const std::string& dns_servers, sys::HeldFile& target, StallLimit stall_limit,
                  PartialDownload* partial) {
  if (partial != nullptr && !(partial->Resumable() && target.Size() == partial->bytes)) {
    // Nothing to continue: the transfer starts from an empty file.
    *partial = PartialDownload();
    if (target.valid() && !target.Truncate()) return false;
  }
  if (url == nullptr || *url == '\0' || !target.valid()) {
    if (partial != nullptr) *partial = PartialDownload();
    return false;
  }
  // No flush at the end: a write to a full local disk fails in Append already,
  // and the file is read back through this handle, so forcing it to the disk
  // would only make the user wait for the whole package to be written out.
  const bool complete = Transfer(receiver, url, dns_servers, &target, stall_limit, partial);
  if (partial != nullptr && !complete && !partial->validator.empty()) {
    partial->bytes = target.Size();
    if (partial->Resumable()) return false;  // the bytes stay for the next attempt
  }
  if (partial != nullptr) *partial = PartialDownload();
  return complete;
}

bool DownloadToFile(DownloadProgressReceiver* receiver, const char* url,
                    const std::string& dns_servers, const std::wstring& target_path,
                    StallLimit stall_limit) {
  DeleteFileW(target_path.c_str());
  if (url == nullptr || *url == '\0') return false;
  sys::CreateParentDirs(target_path);
  sys::HeldFile file = sys::HeldFile::CreateFresh(target_path);
  if (!file.valid()) return false;
  const bool complete = DownloadInto(receiver, url, dns_servers, file, stall_limit);
  if (!complete) file.Delete();
  return complete;
}

}  // namespace net
