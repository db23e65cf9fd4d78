/*
 * Prepares a caller's URL by plain text search, without parsing or validating it.
 */
#include "net/url_rules.h"

namespace net {

std::string RequestUrl(const std::string& url) {
  const bool has_scheme =
      url.find("http://") != std::string::npos || url.find("https://") != std::string::npos;
  return has_scheme ? url : "http://" + url;
}

std::string HostLine(const std::string& url) {
  const size_t first = url.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const std::string trimmed = url.substr(first, url.find_last_not_of(' ') - first + 1);
  const size_t scheme_end = trimmed.find("://");
  if (scheme_end == std::string::npos) return std::string();
  const size_t host_start = scheme_end + 3;
  const size_t host_end = trimmed.find('/', host_start);
  const size_t host_length = host_end == std::string::npos ? host_end : host_end - host_start;
  return "Host: " + trimmed.substr(host_start, host_length);
}

}  // namespace net
