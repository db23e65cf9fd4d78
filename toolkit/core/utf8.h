// UTF-8 <-> UTF-16 for skin files (the toolkit does not depend on sys/).
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// Measures first, then converts into a string of exactly that length. The size is passed
// explicitly, so the data needs no terminating null and n counts none. If measuring fails, n is 0
// and the result is empty.
inline std::wstring Utf8ToWide(const char* data, size_t size) {
  if (size == 0) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), nullptr, 0);
  std::wstring out(n, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), &out[0], n);
  return out;
}

// The same two steps in the other direction; embedded nulls survive because the length is passed.
inline std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(n, '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                        nullptr);
  }
  return out;
}

}  // namespace ui
