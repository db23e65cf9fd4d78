// The 16-bit text of the toolkit's parsers. On Windows it is wchar_t, so Text16
// is std::wstring and every caller passes its own strings. The native fuzzing
// build (where wchar_t has 32 bits) uses char16_t, so the parsers see the same
// code units there as on Windows.
#pragma once

#include <string>

namespace ui {

#ifdef _WIN32
using Char16 = wchar_t;
#define UI_TEXT(literal) L##literal
#else
using Char16 = char16_t;
#define UI_TEXT(literal) u##literal
#endif

using Text16 = std::basic_string<Char16>;

}  // namespace ui
