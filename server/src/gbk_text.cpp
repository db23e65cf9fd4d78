/*
 * Turns GBK/GB18030 bytes into UTF-8 with iconv. GbkToUtf8 hands plain ASCII straight back and
 * sends the rest through a converter kept per thread, which works in runs between NUL bytes and
 * puts U+FFFD where a byte cannot be decoded.
 */
#include "gbk_text.h"

#include <iconv.h>

#include <cerrno>

namespace collector {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// One converter per thread: an iconv handle keeps state between calls.
class Converter {
 public:
  Converter() : cd_(iconv_open("UTF-8", "GB18030")) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string Convert(const std::string& bytes) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    // A call with null buffers resets the handle, so that an earlier text leaves no state behind.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    size_t at = 0;
    char buffer[256];
    while (at < bytes.size()) {
      if (bytes[at] == '\0') {
        out += kReplacement;
        ++at;
        continue;
      }
      // Up to the next NUL, which iconv would pass through.
      size_t stop = bytes.find('\0', at);
      if (stop == std::string::npos) stop = bytes.size();
      char* in = const_cast<char*>(bytes.data() + at);
      size_t in_left = stop - at;
      while (in_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof(buffer);
        const size_t rc = iconv(cd_, &in, &in_left, &dst, &dst_left);
        out.append(buffer, dst - buffer);
        if (rc != static_cast<size_t>(-1)) continue;
        // The 256-byte buffer was full, but in and in_left have moved on, so the next call resumes
        // where this one stopped.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a cut sequence at the end): skip one byte.
        out += kReplacement;
        // Only one byte is dropped, so the next one is tried on its own: 0xFF followed by 'A'
        // gives U+FFFD and then A.
        ++in;
        --in_left;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
      at = stop;
    }
    return out;
  }

 private:
  iconv_t cd_;
};

bool PlainAscii(const std::string& bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // NUL has to reach the converter to be replaced, so it does not count as plain.
    if (byte == 0 || byte >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string GbkToUtf8(const std::string& bytes) {
  if (PlainAscii(bytes)) return bytes;
  thread_local Converter converter;
  return converter.Convert(bytes);
}

}  // namespace collector
