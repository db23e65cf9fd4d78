// Sends a transfer through the proxy of the user's Windows settings.
#pragma once

#include <string>

namespace net {

// Sets CURLOPT_PROXY on `handle` (a CURL*) to the system proxy for `url`, or to
// none at all when the connection is direct (libcurl then ignores proxy
// variables of the environment too). Returns the proxy set, empty for direct.
std::string ApplySystemProxy(void* handle, const std::string& url);

}  // namespace net
