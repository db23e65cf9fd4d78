// Native stand-in for the layered window: controls of a fuzzed tree have none.
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/controls/box.h"
#include "toolkit/nbase/weak_callback.h"

namespace ui {

class Window {
 public:
  void Invalidate(const UiRect&) {}
  void InvalidateAll() {}
  void NotifyAccessible(Control*, uint32_t) {}
  bool ShowsFocusMarkOf(const Control*) const { return false; }
  void RequestLayout() {}
  void SetFocusControl(Control*) {}
  Control* focus_control() const { return nullptr; }
  void StartAnimation() {}
  void ForgetControl(Control*) {}
  std::weak_ptr<nbase::WeakFlag> GetWeakFlag() const { return {}; }
};

}  // namespace ui
