// Value syntax of layout attributes: integers, lengths, rectangle lists,
// booleans. Malformed input never fails: it reads as far as it can.
#pragma once

#include <string>

#include "toolkit/core/geometry.h"

namespace ui {

// Optional blanks, optional sign, decimal digits up to the first other
// character; no digits read as 0. `end` (optional) receives the stop position.
int ParseInteger(const std::wstring& text, size_t start = 0, size_t* end = nullptr);

// Up to four integers, each followed by exactly one separator character.
// Absent values are 0. `count` (optional) receives how many values were given.
UiRect ParseRectList(const std::wstring& text, int* count = nullptr);

// Two integers "cx,cy".
UiSize ParseSizePair(const std::wstring& text);

// "stretch", "auto" or an integer >= 0. Returns false (length unchanged) for
// any other negative number.
bool ParseLength(const std::wstring& text, int* length);

// Only exactly "true" is true.
inline bool ParseBool(const std::wstring& text) { return text == L"true"; }

// "bordersize": one width on all sides, or a rectangle list when it has a comma.
UiRect ParseBorderSize(const std::wstring& text);

// Drops leading blanks (colour names of "bkcolor" and "progresscolor").
std::wstring TrimLeadingBlanks(const std::wstring& text);

// The "#AARRGGBB" rule of global.xml: first character dropped, hex digits read
// up to the first non-hex character.
unsigned int ParseHexColor(const std::wstring& text);

}  // namespace ui
