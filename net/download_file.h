// The transfer behind HttpClient::DownloadFile, with the stall limit as a parameter so
// that tests can show the limit at work in seconds rather than a minute.
#pragma once

#include <string>

#include "net/http_client.h"

namespace net {

struct StallLimit {
  long min_bytes_per_second;
  long seconds;
};

bool DownloadToFile(DownloadProgressReceiver* receiver, const char* url,
                    const std::string& dns_servers, const std::wstring& target_path,
                    StallLimit stall_limit);

}  // namespace net
