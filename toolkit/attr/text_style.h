// Text style flags of text controls and the "align" word rules.
#pragma once

#include <string>

#include "toolkit/core/text16.h"

namespace ui {

enum TextStyle : unsigned {
  kTextLeft = 0,
  kTextCenter = 1u << 0,
  kTextRight = 1u << 1,
  kTextTop = 0,
  kTextVCenter = 1u << 2,
  kTextBottom = 1u << 3,
  kTextSingleLine = 1u << 4,
  kTextEndEllipsis = 1u << 5,
};

// Applies the words of an "align" value to `style` in the fixed word order.
unsigned ApplyAlignWords(unsigned style, const Text16& align);

}  // namespace ui
