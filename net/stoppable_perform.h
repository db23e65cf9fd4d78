// A libcurl transfer that a stop request ends within a fixed short time, whatever
// the server does.
#pragma once

#include "net/http_client.h"

namespace net {

// How long a stop request waits at most (plus the time libcurl takes to close).
inline constexpr int kStopCheckMs = 50;

// Runs the transfer of `handle` (a CURL*) like curl_easy_perform, and returns its
// result. `receiver` (may be null) is asked StopRequested between libcurl's waits,
// which last at most kStopCheckMs, so also while nothing arrives: during a stalled
// connect or TLS handshake and in a silent body, where libcurl's own progress
// calls thin out to one a second. When it answers true the transfer ends at once
// with CURLE_ABORTED_BY_CALLBACK and its connection is closed.
int PerformUnlessStopped(void* handle, const DownloadProgressReceiver* receiver);

}  // namespace net
