#include "net/system_proxy.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(SystemProxyTest, TakesTheHostOutOfTheUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://Pkg.Example.com:8443/dl/p.zip", "pkg.example.com"},
      {"https://user:pw@host.test/x", "host.test"},
      {"http://127.0.0.1", "127.0.0.1"},
      {"https://[::1]:443/", "::1"},
      {"https://h.test?q=a:b", "h.test"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::UrlHost(c.first), c.second) << c.first;
}

TEST(SystemProxyTest, ChoosesTheManualProxyUnlessTheHostBypassesIt) {
  struct Case {
    const char* proxy;
    const char* bypass;
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"", "", "https://dl.example.com/p.zip", ""},
      {"127.0.0.1:3128", "", "https://dl.example.com/p.zip", "http://127.0.0.1:3128"},
      {"127.0.0.1:3128", "*.direct.test;<local>", "https://a.direct.test/p", ""},
      {"127.0.0.1:3128", "*.direct.test;<local>", "https://intranet/p", ""},
      {"127.0.0.1:3128", "*.direct.test;<local>", "https://dl.example.com/p", "http://127.0.0.1:3128"},
      {"127.0.0.1:3128", "10.*, 127.0.0.1", "http://127.0.0.1:18444/x", ""},
      {"127.0.0.1:3128", "10.*", "http://10.1.2.3/x", ""},
      {"127.0.0.1:3128", "DL.EXAMPLE.COM", "https://dl.example.com/p", ""},
      // Per-scheme lists: the entry of the URL's scheme, else nothing for it.
      {"http=p1:80;https=p2:443", "", "https://dl.example.com/p", "http://p2:443"},
      {"http=p1:80;https=p2:443", "", "http://dl.example.com/p", "http://p1:80"},
      {"http=p1:80", "", "https://dl.example.com/p", ""},
      {"ftp=f:21 p3:8080", "", "https://dl.example.com/p", "http://p3:8080"},
  };
  for (const Case& c : cases) {
    net::ProxySettings settings;
    settings.proxy = c.proxy;
    settings.bypass = c.bypass;
    EXPECT_EQ(net::ManualProxyFor(settings, c.url), c.expected)
        << c.proxy << " / " << c.bypass << " / " << c.url;
  }
}

}  // namespace
