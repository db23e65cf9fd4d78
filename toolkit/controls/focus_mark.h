// The keyboard focus mark: a thin rounded frame inside the focused control,
// shown only once the keyboard has been used in its window.
#pragma once

#include <string>

namespace ui {

class Control;
class Painter;
class SkinContext;

// Colour of the mark when the control names none: the skin's link blue.
inline constexpr unsigned kDefaultFocusColor = 0xFF0167FE;

// ARGB of a colour attribute: "#AARRGGBB" directly, else a name from the
// skin's colour table; 0 when unknown.
unsigned ResolveColor(const std::wstring& value, SkinContext& ctx);

void PaintFocusMark(const Control& control, Painter& painter, SkinContext& ctx);

}  // namespace ui
