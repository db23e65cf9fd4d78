// The standard tooltip control showing the text of the control under the pointer.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

class Tooltip {
 public:
  explicit Tooltip(HWND owner);
  ~Tooltip();
  Tooltip(const Tooltip&) = delete;
  Tooltip& operator=(const Tooltip&) = delete;

  // Shows `text` (may hold "\r\n") for pointer rests inside `rect` (client
  // coordinates); an empty text hides the tip.
  void SetTip(const std::wstring& text, const RECT& rect);
  void RelayMouse(const MSG& msg);

 private:
  // The tip window, made with the first text.
  bool Create();

  HWND owner_;
  HWND tip_ = nullptr;
  std::wstring text_;
  bool active_ = false;
};

}  // namespace ui
