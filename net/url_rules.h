// How Get turns the caller's URL into the request: the URL it asks for and the
// Host header line it sends.
#pragma once

#include <string>

namespace net {

// `url` when it contains "http://" or "https://" anywhere, otherwise "http://" + url.
std::string RequestUrl(const std::string& url);

// "Host: " + the text between "://" and the next "/" of the space-trimmed URL (port
// and user part included); empty when the URL has no "://".
std::string HostLine(const std::string& url);

}  // namespace net
