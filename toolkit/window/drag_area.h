// Which points of a window drag it: the caption area of its layout, minus the
// controls that take the pointer there.
#pragma once

#include "toolkit/controls/control.h"

namespace ui {

// True when client point `pt` lies in the drag area: the caption rectangle
// (left, top, right inset from the right edge, bottom distance from the top)
// measured in the content rectangle (client minus shadow margins).
bool InCaptionArea(UiPoint pt, const UiRect& client, const UiRect& shadow, const UiRect& caption);

// True when the point drags the window: inside the caption area and not over
// a Button, CheckBox or RichEdit (the topmost control accepting the pointer).
bool IsDragPoint(Control& root, UiPoint pt, const UiRect& client, const UiRect& shadow,
                 const UiRect& caption);

}  // namespace ui
