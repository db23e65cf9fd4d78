/*
 * Turns attribute text into numbers, rectangles, lengths and colours. The decimal forms all go
 * through ParseInteger, whose stop position lets ParseRectList walk along a list, and are clamped
 * before they serve as geometry.
 */
#include "toolkit/attr/value_syntax.h"

#include <algorithm>

namespace ui {

namespace {

bool IsDigit(Char16 c) { return c >= L'0' && c <= L'9'; }
bool IsBlank(Char16 c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

int HeldToGeometry(int value) { return std::clamp(value, -kNoMaxLength, kNoMaxLength); }

int HexValue(Char16 c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

int ParseInteger(const Text16& text, size_t start, size_t* end) {
  size_t i = start;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  const size_t digits_start = i;
  long long value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    // Growth stops once the int maximum is reached, so the product stays near 21 billion at most
    // and fits a long long. Further digits are still consumed, which puts the stop position after
    // the whole number.
    if (value < 0x7fffffffLL) value = value * 10 + (text[i] - L'0');
    ++i;
  }
  if (i == digits_start) {
    // No digits: nothing was read.
    if (end) *end = start;
    return 0;
  }
  if (value > 0x7fffffffLL) value = 0x7fffffffLL;
  if (end) *end = i;
  return static_cast<int>(negative ? -value : value);
}

int ParseGeometry(const Text16& text) { return HeldToGeometry(ParseInteger(text)); }

UiRect ParseRectList(const Text16& text, int* count) {
  int values[4] = {0, 0, 0, 0};
  int given = 0;
  size_t pos = 0;
  for (int i = 0; i < 4 && pos < text.size(); ++i) {
    size_t end = pos;
    values[i] = HeldToGeometry(ParseInteger(text, pos, &end));
    if (end == pos) break;  // no digits: the rest stays 0
    ++given;
    // For "1,2" the first value stops at 1, so the next read starts at 2. For "1,,3" that read
    // meets the second comma, finds no digits and ends the list with a count of 1.
    pos = end + 1;  // exactly one separator character
  }
  if (count) *count = given;
  return {values[0], values[1], values[2], values[3]};
}

UiSize ParseSizePair(const Text16& text) {
  const UiRect r = ParseRectList(text);
  return {r.left, r.top};
}

bool ParseLength(const Text16& text, int* length) {
  if (text == UI_TEXT("stretch")) {
    *length = kLengthStretch;
    return true;
  }
  if (text == UI_TEXT("auto")) {
    *length = kLengthAuto;
    return true;
  }
  // Text without digits reads as 0 and is accepted as a zero length. Only a negative number is
  // refused.
  const int value = ParseGeometry(text);
  if (value < 0) return false;
  *length = value;
  return true;
}

UiRect ParseBorderSize(const Text16& text) {
  if (text.find(L',') != Text16::npos) return ParseRectList(text);
  const int width = ParseGeometry(text);
  return {width, width, width, width};
}

Text16 TrimLeadingBlanks(const Text16& text) {
  size_t i = 0;
  while (i < text.size() && text[i] <= L' ') ++i;
  return text.substr(i);
}

unsigned int ParseHexColor(const Text16& text) {
  unsigned int value = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0) break;
    // Each digit moves the earlier ones up four bits: "#1F" gives 0x1, then 0x1F. Six digits leave
    // the top byte zero, and beyond eight the leading digits are shifted out.
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  return value;
}

}  // namespace ui
