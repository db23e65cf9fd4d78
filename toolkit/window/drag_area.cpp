/*
 * Decides whether a client point drags the window, testing the caption rectangle first so that
 * other points need no search of the control tree.
 */
#include "toolkit/window/drag_area.h"

#include "toolkit/controls/button.h"
#include "toolkit/controls/rich_edit.h"

namespace ui {

bool InCaptionArea(UiPoint pt, const UiRect& client, const UiRect& shadow, const UiRect& caption) {
  const int left = client.left + shadow.left;
  const int top = client.top + shadow.top;
  const int right = client.right - shadow.right;
  // With client right 400, shadow 10 and caption right 40, x must be below 390 - 40 = 350.
  return caption.left <= pt.x - left && pt.x < right - caption.right && caption.top <= pt.y - top &&
         pt.y - top < caption.bottom;
}

bool IsDragPoint(Control& root, UiPoint pt, const UiRect& client, const UiRect& shadow,
                 const UiRect& caption) {
  if (!InCaptionArea(pt, client, shadow, caption)) return false;
  Control* hit = root.FindControlAt(pt);
  // No control at the point gives null casts, so bare caption drags.
  return !dynamic_cast<Button*>(hit) && !dynamic_cast<RichEdit*>(hit);
}

}  // namespace ui
