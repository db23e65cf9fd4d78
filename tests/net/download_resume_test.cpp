/*
 * Feeds response header lines to net::ResponseFacts and checks the status, validator and range
 * numbers it reports. Facts stands in for the transfer: it hands over the lines one at a time in
 * wire order, so a test can write a redirect and its final answer as a single list.
 */
#include "net/download_resume.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

net::ResponseFacts Facts(const std::vector<std::string>& lines) {
  net::ResponseFacts facts;
  // The line end is put back here, so an empty string in a list becomes the blank line that closes
  // a header block.
  for (const std::string& line : lines) facts.AddHeaderLine(line + "\r\n");
  return facts;
}

TEST(ResponseFactsTest, ReadsStatusValidatorAndRangeOfTheLastResponse) {
  const net::ResponseFacts redirected =
      Facts({"HTTP/1.1 302 Found", "ETag: \"old\"", "Location: /x", "",
             "HTTP/1.1 206 Partial Content", "content-range: bytes 1000-1999/2000",
             "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT", ""});
  // The 302 block must leave nothing behind: were its tag kept, Validator would give "old" instead
  // of the date.
  EXPECT_EQ(redirected.status(), 206);
  EXPECT_EQ(redirected.Validator(), "Tue, 01 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(redirected.RangeStart(), 1000);
  EXPECT_EQ(redirected.CompleteLength(), 2000);

  const net::ResponseFacts tagged =
      Facts({"HTTP/2 200", "Last-Modified: Mon, 30 Nov 2026 10:00:00 GMT", "ETAG:  \"a b\"  "});
  EXPECT_EQ(tagged.status(), 200);
  EXPECT_EQ(tagged.Validator(), "\"a b\"");
  EXPECT_EQ(tagged.RangeStart(), -1);
  EXPECT_EQ(tagged.CompleteLength(), -1);

  // A weak tag cannot guard a range: the date takes its place, or nothing.
  EXPECT_EQ(Facts({"HTTP/1.1 200 OK", "ETag: W/\"w\""}).Validator(), "");
  // A range beyond the end (416) names only the whole length.
  const net::ResponseFacts beyond = Facts({"HTTP/1.1 416 x", "Content-Range: bytes */2000"});
  EXPECT_EQ(beyond.RangeStart(), -1);
  EXPECT_EQ(beyond.CompleteLength(), 2000);
  EXPECT_EQ(Facts({"HTTP/1.1 206 x", "Content-Range: bytes 0-1/*"}).CompleteLength(), -1);
  EXPECT_EQ(Facts({"HTTP/1.1 206 x", "Content-Range: items 1-2/3"}).RangeStart(), -1);
  EXPECT_EQ(Facts({"HTTP/1.1 206 x", "Content-Range: items 1-2/3"}).CompleteLength(), -1);
}

}  // namespace
