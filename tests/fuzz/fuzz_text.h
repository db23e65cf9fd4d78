// Input helpers shared by the fuzz targets: UTF-8 to the 16-bit text the
// parsers take, and splitting one input into fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

// UTF-8 to UTF-16 as Windows decodes skin files and archive names: an invalid
// sequence becomes U+FFFD; `stop_at_nul` ends the text at the first NUL (as the
// archive-name conversion does).
inline std::u16string Utf8To16(const uint8_t* data, size_t size, bool stop_at_nul = false) {
  std::u16string out;
  out.reserve(size);
  size_t i = 0;
  while (i < size) {
    const uint8_t lead = data[i];
    if (lead == 0 && stop_at_nul) break;
    uint32_t code = 0xFFFD;
    size_t length = 1;
    size_t need = 0;
    uint32_t min = 0;
    if (lead < 0x80) {
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3, min = 0x10000, code = lead & 0x07;
    }
    if (need > 0) {
      size_t k = 1;
      for (; k <= need && i + k < size && (data[i + k] & 0xC0) == 0x80; ++k) {
        code = (code << 6) | (data[i + k] & 0x3F);
      }
      if (k <= need || code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
        length = k;  // the lead and the continuation bytes read so far
      } else {
        length = need + 1;
      }
    } else if (lead >= 0x80) {
      code = 0xFFFD;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return out;
}

// UTF-16 to UTF-8 for failure messages (lone surrogates become U+FFFD).
inline std::string Utf16To8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// The input cut at every `separator` byte; the last field runs to the end.
inline std::vector<std::string> SplitFields(const uint8_t* data, size_t size, char separator) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < size; ++i) {
    if (static_cast<char>(data[i]) == separator) {
      fields.emplace_back();
    } else {
      fields.back() += static_cast<char>(data[i]);
    }
  }
  return fields;
}

}  // namespace fuzz

// A property failure: prints what broke and aborts, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition, message)                                                          \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      fprintf(stderr, "property failed: %s\n  %s\n", #condition, std::string(message).c_str()); \
      abort();                                                                                  \
    }                                                                                           \
  } while (0)
