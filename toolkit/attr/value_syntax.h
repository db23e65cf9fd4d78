// Value syntax of layout attributes: integers, lengths, rectangle lists,
// booleans. Malformed input never fails: it reads as far as it can.
#pragma once

#include <string>

#include "toolkit/core/geometry.h"
#include "toolkit/core/text16.h"

namespace ui {

// Optional blanks, optional sign, decimal digits up to the first other
// character; no digits read as 0. `end` (optional) receives the stop position.
int ParseInteger(const Text16& text, size_t start = 0, size_t* end = nullptr);

// An integer that measures pixels: ParseInteger held within
// [-kNoMaxLength, kNoMaxLength], so that a few of them summed stay in range.
// Every geometry value below is read this way.
int ParseGeometry(const Text16& text);

// Up to four geometry values, each followed by exactly one separator
// character. Absent values are 0. `count` (optional) receives how many values
// were given.
UiRect ParseRectList(const Text16& text, int* count = nullptr);

// Two geometry values "cx,cy".
UiSize ParseSizePair(const Text16& text);

// "stretch", "auto" or an integer >= 0. Returns false (length unchanged) for
// any other negative number.
bool ParseLength(const Text16& text, int* length);

// Only exactly "true" is true.
inline bool ParseBool(const Text16& text) { return text == UI_TEXT("true"); }

// "bordersize": one width on all sides, or a rectangle list when it has a comma.
UiRect ParseBorderSize(const Text16& text);

// Drops leading blanks (colour names of "bkcolor" and "progresscolor").
Text16 TrimLeadingBlanks(const Text16& text);

// The "#AARRGGBB" rule of global.xml: first character dropped, hex digits read
// up to the first non-hex character.
unsigned int ParseHexColor(const Text16& text);

}  // namespace ui
