/*
 * Draws the focus frame by shrinking the control's rectangle by its insets and outlining it in a
 * colour from the skin or from hex digits.
 */
#include "toolkit/controls/focus_mark.h"

#include <cwchar>

#include "toolkit/controls/control.h"
#include "toolkit/layout/skin_context.h"
#include "toolkit/render/painter.h"

namespace ui {

unsigned ResolveColor(const std::wstring& value, SkinContext& ctx) {
  if (value.empty()) return 0;
  if (value[0] != L'#') return ctx.GetColor(value);
  wchar_t* end = nullptr;
  const unsigned long argb = std::wcstoul(value.c_str() + 1, &end, 16);
  // Counts the characters wcstoul consumed: "#FF0167FE" gives 8 and is accepted, "#FFF" gives 3
  // and yields 0.
  const size_t digits = static_cast<size_t>(end - value.c_str()) - 1;
  return digits == 8 ? static_cast<unsigned>(argb) : 0;
}

void PaintFocusMark(const Control& control, Painter& painter, SkinContext& ctx) {
  const UiRect rect = control.GetPos().Deflated(control.focus_inset());
  if (rect.Width() < 3 || rect.Height() < 3) return;
  const unsigned argb = control.focus_color().empty()
                            ? kDefaultFocusColor
                            : ResolveColor(control.focus_color(), ctx);
  painter.DrawBorder(rect, 1, argb, control.focus_round());
}

}  // namespace ui
