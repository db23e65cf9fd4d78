/*
 * Pins two string rules for URLs, the default scheme and the Host header line, with tables that
 * share one row type.
 */
#include "net/url_rules.h"

#include "gtest/gtest.h"

namespace {

struct UrlCase {
  const char* url;
  const char* expected;
};

TEST(RequestUrlTest, PrefixesHttpOnlyWhenNoSchemeAppearsAnywhere) {
  const UrlCase cases[] = {
      {"h/a", "http://h/a"},
      {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"http://h/a", "http://h/a"},
      {"https://h/a", "https://h/a"},
      {"h/a?next=https://other/", "h/a?next=https://other/"},  // "https://" in the query
      {"HTTP://h/a", "http://HTTP://h/a"},                     // the test is case-sensitive
  };
  for (const UrlCase& c : cases) EXPECT_EQ(net::RequestUrl(c.url), c.expected) << c.url;
}

TEST(HostLineTest, TakesTheAuthorityOfTheTrimmedUrl) {
  // Without "://" there is no authority to take, so "h/a" yields an empty string, as blank input
  // does. User info and port stay in the line, while surrounding spaces are dropped.
  const UrlCase cases[] = {
      {"http://h:8080/x?q=1", "Host: h:8080"},
      {"https://h", "Host: h"},
      {"  https://h/a  ", "Host: h"},
      {"http://user@h:81/", "Host: user@h:81"},
      {"https://h?q=/x", "Host: h?q="},  // up to the next slash, query or not
      {"h/a", ""},
      {"   ", ""},
      {"", ""},
  };
  for (const UrlCase& c : cases) EXPECT_EQ(net::HostLine(c.url), c.expected) << c.url;
}

}  // namespace
