// The image-attribute mini-language: a plain path or key='value' pairs.
#pragma once

#include <string>

#include "toolkit/core/geometry.h"
#include "toolkit/core/text16.h"

namespace ui {

struct ImageAttribute {
  Text16 file;  // relative to the window's skin folder, or absolute
  UiRect source;
  int source_count = 0;  // values given; the source applies only when 4
  UiRect dest;
  int dest_count = 0;  // likewise for dest
  UiRect corner;
  int fade = 255;
  bool xtiled = false;
  bool ytiled = false;
  int playcount = -1;
  bool destscale = true;

  bool HasSource() const { return source_count == 4; }
  bool HasDest() const { return dest_count == 4; }
  bool IsEmpty() const { return file.empty(); }
};

ImageAttribute ParseImageAttribute(const Text16& value);

}  // namespace ui
