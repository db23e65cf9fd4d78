// The exit prompt: asks whether the user really wants to leave the
// installation. OK ends the installer through the wizard; Cancel and the close
// button only close the prompt.
#pragma once

#include <memory>
#include <string>

#include "toolkit/base/weak_callback.h"
#include "toolkit/core/event.h"
#include "toolkit/window/window_impl_base.h"

class ExePageWnd;

class MessageWnd : public ui::WindowImplBase {
 public:
  explicit MessageWnd(ExePageWnd& owner);

 protected:
  std::wstring GetWindowClassName() const override;
  void InitWindow() override;
  std::wstring GetSkinFolder() override;
  std::wstring GetSkinFile() override;

 private:
  bool HandleClick(const ui::EventArgs& args);

  ExePageWnd& owner_;
  std::weak_ptr<nbase::WeakFlag> owner_alive_;
};
