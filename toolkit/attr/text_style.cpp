#include "toolkit/attr/text_style.h"

namespace ui {

unsigned ApplyAlignWords(unsigned style, const std::wstring& align) {
  auto has = [&align](const wchar_t* word) { return align.find(word) != std::wstring::npos; };
  if (has(L"left")) {
    style &= ~(kTextCenter | kTextRight | kTextVCenter);
  }
  if (has(L"right")) {
    style &= ~(kTextCenter | kTextVCenter);
    style |= kTextRight;
  }
  if (has(L"top")) {
    style &= ~(kTextBottom | kTextVCenter);
  }
  if (has(L"vcenter")) {
    style &= ~(kTextBottom | kTextRight);
    style |= kTextVCenter | kTextCenter;
  } else if (has(L"center")) {
    style &= ~kTextRight;
    style |= kTextCenter;
  }
  if (has(L"bottom")) {
    style &= ~kTextVCenter;
    style |= kTextBottom;
  }
  return style;
}

}  // namespace ui
