// The window's keyboard handling: Tab order, Esc, the opening focus of each
// page and the focus mark that appears once the keyboard is used.
#include <algorithm>
#include <vector>

#include "toolkit/access/accessible_info.h"
#include "toolkit/access/accessible_tree.h"
#include "toolkit/controls/box.h"
#include "toolkit/window/window.h"

namespace ui {

bool Window::OnKeyDown(UINT key) {
  if (!root_) return false;
  if (layout_needed_) LayoutNow();
  EnsureFocus();
  if (!focus_marks_shown_ && key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU) {
    focus_marks_shown_ = true;
    if (focus_) focus_->Invalidate();
  }
  switch (key) {
    case VK_TAB:
      MoveFocus(GetKeyState(VK_SHIFT) >= 0);
      return true;
    case VK_ESCAPE:
      // A close request, as from the close button or Alt+F4.
      if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
      return true;
    default:
      return focus_ && focus_->OnKeyDown(key);
  }
}

void Window::MoveFocus(bool forward) {
  const std::vector<Control*> order = TabOrder(*root_);
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), focus_);
  Control* next = nullptr;
  if (it == order.end()) {
    next = forward ? order.front() : order.back();
  } else if (forward) {
    next = ++it == order.end() ? order.front() : *it;
  } else {
    next = it == order.begin() ? order.back() : *--it;
  }
  SetFocusControl(next);
}

void Window::EnsureFocus() {
  if (!root_) return;
  if (focus_ && focus_->IsEnabled() && IsShown(*focus_)) return;
  AssignFocus(InitialFocus(*root_), false);
}

void Window::NotifyAccessible(Control* control, DWORD event) {
  if (access_) access_->Notify(control, event);
}

}  // namespace ui
