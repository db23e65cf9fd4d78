// Text conversions between UTF-16 (wide), UTF-8 and the Simplified Chinese
// ANSI code page 936 (narrow), and printf-style formatting.
#pragma once

#include <string>

namespace sys {

// Invalid UTF-8 becomes U+FFFD; stops at the first NUL; empty on failure.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// Code page 936. A character the code page cannot represent (or an invalid
// byte sequence) ends the conversion: the result is the text before it.
std::string WideToAnsi(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);

// printf-style formatting into a new string: 1024 characters first, then
// twice as large until the text fits (at most 33,554,432 characters). The wide
// form follows the Windows convention: "%s" takes a wide string.
std::wstring FormatW(const wchar_t* format, ...);
std::string FormatA(const char* format, ...);

}  // namespace sys
