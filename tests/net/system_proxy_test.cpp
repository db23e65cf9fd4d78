/*
 * Table-driven checks of manual proxy selection: one test pins how the host is cut from a URL, the
 * other fills settings from each row's proxy and bypass strings and compares the proxy chosen for
 * its URL.
 */
#include "net/system_proxy.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(SystemProxyTest, TakesTheHostOutOfTheUrl) {
  // The host is lower-cased and loses user info, port and IPv6 brackets. A "?" also ends it, so
  // the colon in "q=a:b" is not taken for a port.
  const std::pair<const char*, const char*> cases[] = {
      {"https://PKG.Vexaro.test:8443/dl/p.zip", "pkg.vexaro.test"},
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
      {"", "", "https://dl.vexaro.test/p.zip", ""},
      {"127.0.0.1:3128", "", "https://dl.vexaro.test/p.zip", "http://127.0.0.1:3128"},
      {"127.0.0.1:3128", "*.direct.test;<local>", "https://a.direct.test/p", ""},
      {"127.0.0.1:3128", "*.direct.test;<local>", "https://intranet/p", ""},
      {"127.0.0.1:3128", "*.direct.test;<local>", "https://dl.vexaro.test/p", "http://127.0.0.1:3128"},
      {"127.0.0.1:3128", "127.0.1.*, 127.0.0.1", "http://127.0.0.1:18444/x", ""},
      {"127.0.0.1:3128", "127.0.0.*", "http://127.0.0.9/x", ""},
      {"127.0.0.1:3128", "DL.VEXARO.TEST", "https://dl.vexaro.test/p", ""},
      // Per-scheme lists: the entry of the URL's scheme, else nothing for it.
      {"http=p1.test:80;https=p2.test:443", "", "https://dl.vexaro.test/p", "http://p2.test:443"},
      {"http=p1.test:80;https=p2.test:443", "", "http://dl.vexaro.test/p", "http://p1.test:80"},
      {"http=p1.test:80", "", "https://dl.vexaro.test/p", ""},
      {"ftp=f.test:21 p3.test:8080", "", "https://dl.vexaro.test/p", "http://p3.test:8080"},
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
