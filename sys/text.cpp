/*
 * Converts between UTF-16, UTF-8 and code page 936, and formats text into buffers that grow. The
 * conversions first cut their input at the first NUL. The UTF-8 pair then converts the whole text
 * in two calls, one to measure and one to fill, while the code page 936 pair goes character by
 * character so that it can stop at the first one that fails and keep the text before it.
 */
#include "text.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace sys {
namespace {

constexpr UINT kChineseCodePage = 936;
constexpr size_t kFirstBuffer = 1024;
// 1024 doubled 15 times, so the formatting loops make at most 16 attempts.
constexpr size_t kLargestBuffer = 33554432;

// Without a NUL, find gives npos and substr returns the whole text.
std::wstring UpToNul(const std::wstring& s) { return s.substr(0, s.find(L'\0')); }
std::string UpToNul(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace

std::wstring Utf8ToWide(const std::string& text) {
  const std::string input = UpToNul(text);
  if (input.empty()) return {};
  // The length is passed explicitly, so the count includes no terminator. A length of 0 would make
  // the call fail, hence the check for empty input above.
  const int count = MultiByteToWideChar(CP_UTF8, 0, input.data(), static_cast<int>(input.size()),
                                        nullptr, 0);
  if (count <= 0) return {};
  std::wstring out(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, input.data(), static_cast<int>(input.size()), out.data(), count);
  return UpToNul(out);
}

std::string WideToUtf8(const std::wstring& text) {
  const std::wstring input = UpToNul(text);
  if (input.empty()) return {};
  const int count = WideCharToMultiByte(CP_UTF8, 0, input.data(), static_cast<int>(input.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (count <= 0) return {};
  std::string out(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, input.data(), static_cast<int>(input.size()), out.data(), count,
                      nullptr, nullptr);
  return UpToNul(out);
}

// Converted one character at a time (a surrogate pair counts as one) so that
// an unrepresentable character ends the text exactly where the runtime's
// locale-based conversion would; no process-wide locale is touched.
std::string WideToAnsi(const std::wstring& text) {
  const std::wstring input = UpToNul(text);
  std::string out;
  out.reserve(input.size() * 2);
  for (size_t i = 0; i < input.size();) {
    size_t len = 1;
    if (IS_HIGH_SURROGATE(input[i]) && i + 1 < input.size() && IS_LOW_SURROGATE(input[i + 1]))
      len = 2;
    char buf[8];
    BOOL lossy = FALSE;
    // Without the no-best-fit flag, a similar-looking character could be put in silently and lossy
    // would stay FALSE.
    const int n = WideCharToMultiByte(kChineseCodePage, WC_NO_BEST_FIT_CHARS, input.data() + i,
                                      static_cast<int>(len), buf, sizeof(buf), nullptr, &lossy);
    if (n <= 0 || lossy) break;
    out.append(buf, static_cast<size_t>(n));
    i += len;
  }
  return out;
}

// Steps by one or two bytes, as the lead byte decides: "A" followed by a lone 0x81 gives "A".
std::wstring AnsiToWide(const std::string& text) {
  const std::string input = UpToNul(text);
  std::wstring out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size();) {
    const unsigned char lead = static_cast<unsigned char>(input[i]);
    size_t len = 1;
    if (IsDBCSLeadByteEx(kChineseCodePage, lead)) {
      if (i + 1 >= input.size()) break;  // a lead byte without its trail byte
      len = 2;
    }
    wchar_t buf[4];
    // The flag makes an invalid sequence fail, which ends the text here, instead of yielding a
    // substitute character.
    const int n = MultiByteToWideChar(kChineseCodePage, MB_ERR_INVALID_CHARS, input.data() + i,
                                      static_cast<int>(len), buf, 4);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    i += len;
  }
  return out;
}

std::wstring FormatW(const wchar_t* format, ...) {
  for (size_t size = kFirstBuffer; size <= kLargestBuffer; size *= 2) {
    std::vector<wchar_t> buffer(size);
    va_list args;
    // The argument list is used up by each attempt, so it is started afresh for every size.
    va_start(args, format);
    // The Microsoft runtime's form: "%s" is a wide string, and -1 means too long.
    const int n = _vsnwprintf(buffer.data(), size, format, args);
    va_end(args);
    // A result that exactly fills the buffer has no terminator, so the string is built from the
    // count. A format error also returns -1 and is retried up to the largest size before the empty
    // result.
    if (n >= 0 && static_cast<size_t>(n) <= size) return std::wstring(buffer.data(), n);
  }
  return {};
}

std::string FormatA(const char* format, ...) {
  for (size_t size = kFirstBuffer; size <= kLargestBuffer; size *= 2) {
    // The extra character holds the terminator, so a text of exactly 1024 characters fits the
    // first attempt.
    std::vector<char> buffer(size + 1);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // Here a negative result means a real error, not a short buffer. Too long shows as a count
    // above the size: 1500 characters fail at 1024 and fit at 2048.
    if (n < 0) return {};
    if (static_cast<size_t>(n) <= size) return std::string(buffer.data(), n);
  }
  return {};
}

}  // namespace sys
