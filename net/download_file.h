// The transfer behind HttpClient::DownloadFile, with the stall limit as a parameter so
// that tests can show the limit at work in seconds rather than a minute.
#pragma once

#include <string>

#include "net/download_resume.h"
#include "net/http_client.h"
#include "sys/held_file.h"

namespace net {

// libcurl's receive buffer for a download (libcurl's default is 16 KB).
inline constexpr long kDownloadBufferBytes = 64 * 1024;

struct StallLimit {
  long min_bytes_per_second;
  long seconds;
};

// Appends the body of `url` to `target` (a fresh file gets the whole body).
// True when the whole body of a 200-399 response was written and flushed.
//
// With `partial` (may be null) the held file may continue a broken transfer: a
// transfer that breaks after a good response with a validator keeps its bytes in
// `target` and describes them in `partial`; a call given such a `partial`, with
// `target` still that size, asks only for the rest (Range, If-Range) and appends
// it, and cuts `target` back and starts over when the server sends a whole body.
// Any other outcome empties `partial` (a call without a resumable one first cuts
// `target` back to nothing).
bool DownloadInto(DownloadProgressReceiver* receiver, const char* url,
                  const std::string& dns_servers, sys::HeldFile& target, StallLimit stall_limit,
                  PartialDownload* partial = nullptr);

// DownloadInto a freshly created file at `target_path`, deleted again on failure.
bool DownloadToFile(DownloadProgressReceiver* receiver, const char* url,
                    const std::string& dns_servers, const std::wstring& target_path,
                    StallLimit stall_limit);

}  // namespace net
