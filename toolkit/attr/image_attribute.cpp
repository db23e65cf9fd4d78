#include "toolkit/attr/image_attribute.h"

#include "toolkit/attr/value_syntax.h"

namespace ui {

namespace {

bool IsBlank(wchar_t c) { return c <= L' '; }

void ApplyPair(ImageAttribute* image, const std::wstring& key, const std::wstring& value) {
  if (value.empty()) return;
  if (key == L"file" || key == L"res") {
    image->file = value;
  } else if (key == L"source") {
    image->source = ParseRectList(value, &image->source_count);
  } else if (key == L"dest") {
    image->dest = ParseRectList(value, &image->dest_count);
  } else if (key == L"corner") {
    image->corner = ParseRectList(value);
  } else if (key == L"fade") {
    image->fade = ParseInteger(value);
  } else if (key == L"xtiled") {
    image->xtiled = ParseBool(value);
  } else if (key == L"ytiled") {
    image->ytiled = ParseBool(value);
  } else if (key == L"playcount") {
    image->playcount = ParseInteger(value);
  } else if (key == L"destscale") {
    image->destscale = ParseBool(value);
  }
}

}  // namespace

ImageAttribute ParseImageAttribute(const std::wstring& value) {
  ImageAttribute image;
  image.file = value;
  const size_t n = value.size();
  size_t i = 0;
  for (;;) {
    while (i < n && IsBlank(value[i])) ++i;
    const size_t key_start = i;
    while (i < n && value[i] != L'=' && !IsBlank(value[i])) ++i;
    const std::wstring key = value.substr(key_start, i - key_start);
    while (i < n && IsBlank(value[i])) ++i;
    if (i >= n || value[i] != L'=') break;
    ++i;
    while (i < n && IsBlank(value[i])) ++i;
    if (i >= n || value[i] != L'\'') break;
    ++i;
    const size_t close = value.find(L'\'', i);
    if (close == std::wstring::npos) break;  // unterminated: pair dropped
    ApplyPair(&image, key, value.substr(i, close - i));
    i = close + 1;
    // Another pair follows only after exactly one blank that is not the end.
    if (i + 1 < n && value[i] == L' ') {
      ++i;
      continue;
    }
    break;
  }
  return image;
}

}  // namespace ui
