// The request URL and the Host line made from a URL.
#include <cstddef>
#include <cstdint>

#include "fuzz_text.h"
#include "net/url_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const bool has_scheme =
      url.find("http://") != std::string::npos || url.find("https://") != std::string::npos;
  const std::string request = net::RequestUrl(url);
  FUZZ_CHECK(request == (has_scheme ? url : "http://" + url), url);

  const std::string host = net::HostLine(url);
  // Leading spaces are skipped; an empty or all-space URL gives npos and so must yield no host
  // line.
  const size_t first = url.find_first_not_of(' ');
  const bool has_separator =
      first != std::string::npos && url.find("://", first) != std::string::npos;
  FUZZ_CHECK(has_separator == !host.empty(), url + " -> " + host);
  if (!host.empty()) {
    FUZZ_CHECK(host.compare(0, 6, "Host: ") == 0, host);
    // 6 is the length of "Host: ", so the search covers the host alone.
    FUZZ_CHECK(host.find('/', 6) == std::string::npos, url + " -> " + host);
    FUZZ_CHECK(url.find(host.substr(6)) != std::string::npos, url + " -> " + host);
  }
  return 0;
}
