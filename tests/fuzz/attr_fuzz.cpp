// Attribute values of layout files: integers, lengths, rectangle lists,
// colours, alignment words and the image mini-language.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_text.h"
#include "toolkit/attr/image_attribute.h"
#include "toolkit/attr/text_style.h"
#include "toolkit/attr/value_syntax.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// ParseInteger written out plainly: saturates at INT_MAX in either direction.
int ReferenceInteger(const std::u16string& text, size_t start, size_t* end) {
  // Scans blanks, one optional sign, then digits. `end` moves past them only if a digit was found,
  // so the caller can tell "no number" from a parsed 0.
  size_t i = start;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  const size_t digits = i;
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Clamping at each step keeps the product far inside long long however many digits follow. The
    // loop still consumes the surplus digits: "99999999999" gives 2147483647 with `end` at 11.
    value = std::min(0x7fffffffLL, value * 10 + (text[i] - u'0'));
  }
  // Blanks and a sign without digits are given back: " -x" from 0 returns 0 with `end` at 0, not
  // 2.
  if (i == digits) {
    *end = start;
    return 0;
  }
  *end = i;
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = fuzz::Utf8To16(data, size);
  const std::string shown = "\"" + fuzz::Utf16To8(text) + "\"";

  // The bound includes text.size(), so parsing from the very end of a short text is tried too.
  for (size_t start = 0; start <= text.size() && start < 4; ++start) {
    size_t end = 0, expected_end = 0;
    const int value = ui::ParseInteger(text, start, &end);
    FUZZ_CHECK(value == ReferenceInteger(text, start, &expected_end), shown);
    FUZZ_CHECK(end == expected_end, shown);
  }

  // Starts out of range, so a parser that leaves the count unset fails the check below.
  int count = -1;
  const ui::UiRect rect = ui::ParseRectList(text, &count);
  FUZZ_CHECK(count >= 0 && count <= 4, shown);
  const int values[4] = {rect.left, rect.top, rect.right, rect.bottom};
  for (int i = count; i < 4; ++i) FUZZ_CHECK(values[i] == 0, shown + ": absent values are 0");
  for (int v : values) {
    FUZZ_CHECK(v >= -ui::kNoMaxLength && v <= ui::kNoMaxLength, shown + ": geometry is held");
  }

  int length = 12345;
  if (ui::ParseLength(text, &length)) {
    FUZZ_CHECK((length >= 0 && length <= ui::kNoMaxLength) || length == ui::kLengthStretch ||
                   length == ui::kLengthAuto,
               shown);
  } else {
    FUZZ_CHECK(length == 12345, shown + ": a refused length leaves the value alone");
  }

  // These three results are dropped; the calls only have to return without crashing.
  ui::ParseSizePair(text);
  ui::ParseBorderSize(text);
  ui::ParseHexColor(text);
  const std::u16string trimmed = ui::TrimLeadingBlanks(text);
  FUZZ_CHECK(trimmed.empty() || trimmed[0] > u' ', shown);
  // The trimmed text must be a suffix of the input. The size test comes first because the
  // subtraction would otherwise wrap.
  FUZZ_CHECK(text.size() >= trimmed.size() &&
                 text.compare(text.size() - trimmed.size(), trimmed.size(), trimmed) == 0,
             shown);

  // Starting from 0, every bit set in the result came from the words; only the low four are
  // allowed.
  const unsigned style = ui::ApplyAlignWords(0, text);
  FUZZ_CHECK((style & ~0xFu) == 0, shown + ": alignment words touch alignment bits only");

  const ui::ImageAttribute image = ui::ParseImageAttribute(text);
  FUZZ_CHECK(image.source_count >= 0 && image.source_count <= 4, shown);
  FUZZ_CHECK(image.dest_count >= 0 && image.dest_count <= 4, shown);
  if (text.find(u'=') == std::u16string::npos) {
    FUZZ_CHECK(image.file == text, shown + ": a plain value is the file");
  }
  return 0;
}
