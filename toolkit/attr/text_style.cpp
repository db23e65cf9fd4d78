/*
 * Edits alignment bits by searching the text for each word in turn. The order of the tests, not of
 * the words, decides conflicts, and bits that no word touches keep their value.
 */
#include "toolkit/attr/text_style.h"

namespace ui {

unsigned ApplyAlignWords(unsigned style, const Text16& align) {
  auto has = [&align](const Char16* word) { return align.find(word) != Text16::npos; };
  if (has(UI_TEXT("left"))) {
    style &= ~(kTextCenter | kTextRight | kTextVCenter);
  }
  if (has(UI_TEXT("right"))) {
    style &= ~(kTextCenter | kTextVCenter);
    style |= kTextRight;
  }
  if (has(UI_TEXT("top"))) {
    style &= ~(kTextBottom | kTextVCenter);
  }
  // Must come before the test for center, which vcenter contains. It centres both ways.
  if (has(UI_TEXT("vcenter"))) {
    style &= ~(kTextBottom | kTextRight);
    style |= kTextVCenter | kTextCenter;
  } else if (has(UI_TEXT("center"))) {
    style &= ~kTextRight;
    style |= kTextCenter;
  }
  if (has(UI_TEXT("bottom"))) {
    style &= ~kTextVCenter;
    style |= kTextBottom;
  }
  return style;
}

}  // namespace ui
