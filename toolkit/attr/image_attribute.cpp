/*
 * Parses an image attribute by first taking the whole value as the file path, then scanning it for
 * key='value' pairs that each overwrite one field. The scan stops at the first thing that does not
 * fit and keeps the fields set so far, so a plain path needs no case of its own.
 */
#include "toolkit/attr/image_attribute.h"

#include "toolkit/attr/value_syntax.h"

namespace ui {

namespace {

bool IsBlank(Char16 c) { return c <= L' '; }

void ApplyPair(ImageAttribute* image, const Text16& key, const Text16& value) {
  // An empty value leaves its field untouched: file='' keeps the whole attribute text as the path.
  if (value.empty()) return;
  if (key == UI_TEXT("file") || key == UI_TEXT("res")) {
    image->file = value;
  } else if (key == UI_TEXT("source")) {
    image->source = ParseRectList(value, &image->source_count);
  } else if (key == UI_TEXT("dest")) {
    image->dest = ParseRectList(value, &image->dest_count);
  } else if (key == UI_TEXT("corner")) {
    image->corner = ParseRectList(value);
  } else if (key == UI_TEXT("fade")) {
    image->fade = ParseInteger(value);
  } else if (key == UI_TEXT("xtiled")) {
    image->xtiled = ParseBool(value);
  } else if (key == UI_TEXT("ytiled")) {
    image->ytiled = ParseBool(value);
  } else if (key == UI_TEXT("playcount")) {
    image->playcount = ParseInteger(value);
  } else if (key == UI_TEXT("destscale")) {
    image->destscale = ParseBool(value);
  }
}

}  // namespace

ImageAttribute ParseImageAttribute(const Text16& value) {
  ImageAttribute image;
  image.file = value;
  const size_t n = value.size();
  size_t i = 0;
  for (;;) {
    while (i < n && IsBlank(value[i])) ++i;
    const size_t key_start = i;
    while (i < n && value[i] != L'=' && !IsBlank(value[i])) ++i;
    const Text16 key = value.substr(key_start, i - key_start);
    while (i < n && IsBlank(value[i])) ++i;
    // A plain path such as bg.png ends here, because the key scan finds no equals sign.
    if (i >= n || value[i] != L'=') break;
    ++i;
    while (i < n && IsBlank(value[i])) ++i;
    if (i >= n || value[i] != L'\'') break;
    ++i;
    const size_t close = value.find(L'\'', i);
    if (close == Text16::npos) break;  // unterminated: pair dropped
    // With file='a.png', i is 6 and close is 11, so the five characters between the quotes are
    // passed on.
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
