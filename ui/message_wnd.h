// The exit prompt: asks whether the user really wants to leave the
// installation. OK closes the prompt and calls `on_confirm` (the wizard ends the
// installer); Cancel and the close button only close the prompt.
#pragma once

#include <functional>
#include <string>

#include "toolkit/core/event.h"
#include "toolkit/window/window_impl_base.h"

class MessageWnd : public ui::WindowImplBase {
 public:
  // `on_confirm` must do nothing once its owner is gone (a weak callback).
  explicit MessageWnd(std::function<void()> on_confirm);

 protected:
  std::wstring GetWindowClassName() const override;
  void InitWindow() override;
  std::wstring GetSkinFolder() override;
  std::wstring GetSkinFile() override;

 private:
  bool HandleClick(const ui::EventArgs& args);

  std::function<void()> on_confirm_;
};
