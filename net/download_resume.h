// Continuing a package transfer that broke mid-body: the bytes already on disk
// stay, and the next request asks only for the rest (Range), guarded by the
// validator of the first response (If-Range), so that a changed file on the
// server comes whole instead of being spliced onto the old bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct curl_slist;

namespace net {

// What a broken transfer leaves for the next attempt.
struct PartialDownload {
  std::string validator;  // the response's ETag, else its Last-Modified; empty: none
  int64_t bytes = 0;      // body bytes on disk

  bool Resumable() const { return !validator.empty() && bytes > 0; }
};

// The facts of the last response of a transfer, collected from its header lines
// (a redirect's response is forgotten when the next one starts).
class ResponseFacts {
 public:
  void AddHeaderLine(const std::string& line);

  long status() const { return status_; }
  // The ETag when the response has one, else its Last-Modified, else empty.
  std::string Validator() const { return etag_.empty() ? last_modified_ : etag_; }
  // First byte position of a Content-Range, -1 when there is none or it is unreadable.
  int64_t RangeStart() const { return range_start_; }
  // The whole file's length that a Content-Range names ("bytes */N" answers a
  // range beyond the end), -1 when there is none or it is unreadable.
  int64_t CompleteLength() const { return complete_length_; }

 private:
  long status_ = 0;
  std::string etag_;
  std::string last_modified_;
  int64_t range_start_ = -1;
  int64_t complete_length_ = -1;
};

// The request's Range and If-Range for a transfer that continues `partial`;
// lives as long as the transfer (libcurl keeps a pointer to the header list).
class ResumeRequest {
 public:
  // Sets the options on `handle` (a CURL*); nothing when `partial` is not resumable.
  ResumeRequest(void* handle, const PartialDownload& partial);
  ~ResumeRequest();
  ResumeRequest(const ResumeRequest&) = delete;
  ResumeRequest& operator=(const ResumeRequest&) = delete;

  bool active() const { return from_ > 0; }
  int64_t from() const { return from_; }

 private:
  int64_t from_ = 0;
  curl_slist* headers_ = nullptr;
};

}  // namespace net
