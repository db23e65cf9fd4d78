#include "net/download_resume.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>

namespace net {
namespace {

// The value of "Name: value" when the line's name is `name` (any case), trimmed.
bool HeaderValue(const std::string& line, const char* name, std::string* value) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  const std::string line_name = line.substr(0, colon);
  if (line_name.size() != std::char_traits<char>::length(name)) return false;
  for (size_t i = 0; i < line_name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line_name[i])) !=
        std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  size_t begin = colon + 1;
  size_t end = line.size();
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(line[end - 1]))) --end;
  *value = line.substr(begin, end - begin);
  return true;
}

}  // namespace

void ResponseFacts::AddHeaderLine(const std::string& line) {
  if (line.compare(0, 5, "HTTP/") == 0) {
    *this = ResponseFacts();
    const size_t space = line.find(' ');
    if (space != std::string::npos) status_ = std::strtol(line.c_str() + space + 1, nullptr, 10);
    return;
  }
  std::string value;
  if (HeaderValue(line, "ETag", &value)) {
    // A weak tag may not guard a range request.
    etag_ = value.compare(0, 2, "W/") == 0 ? std::string() : value;
  } else if (HeaderValue(line, "Last-Modified", &value)) {
    last_modified_ = value;
  } else if (HeaderValue(line, "Content-Range", &value)) {
    // "bytes FIRST-LAST/TOTAL", or "bytes */TOTAL" with a 416
    range_start_ = -1;
    complete_length_ = -1;
    if (value.compare(0, 6, "bytes ") != 0) return;
    if (std::isdigit(static_cast<unsigned char>(value[6]))) {
      char* end = nullptr;
      const long long first = std::strtoll(value.c_str() + 6, &end, 10);
      if (end != nullptr && *end == '-') range_start_ = first;
    }
    const size_t slash = value.find('/');
    if (slash != std::string::npos && std::isdigit(static_cast<unsigned char>(value[slash + 1]))) {
      char* end = nullptr;
      const long long total = std::strtoll(value.c_str() + slash + 1, &end, 10);
      if (end != nullptr && *end == '\0') complete_length_ = total;
    }
  }
}

ResumeRequest::ResumeRequest(void* handle, const PartialDownload& partial) {
  if (!partial.Resumable()) return;
  from_ = partial.bytes;
  const std::string if_range = "If-Range: " + partial.validator;
  headers_ = curl_slist_append(nullptr, if_range.c_str());
  if (headers_ == nullptr) {
    from_ = 0;
    return;
  }
  // CURLOPT_RANGE rather than CURLOPT_RESUME_FROM: a 200 answer (the file changed,
  // or the server has no ranges) is then a whole body to keep, not an error.
  const std::string range = std::to_string(static_cast<long long>(from_)) + "-";
  curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers_);
}

ResumeRequest::~ResumeRequest() { curl_slist_free_all(headers_); }

}  // namespace net
