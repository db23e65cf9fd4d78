/*
 * Shows the exit question and answers its buttons. InitWindow sets the text and subscribes at the
 * root to clicks bubbling up from the controls; HandleClick then tells them apart by control name,
 * so these names must match the skin's.
 */
#include "message_wnd.h"

#include "profile/product_profile.h"
#include <utility>

#include "toolkit/controls/label.h"

MessageWnd::MessageWnd(std::function<void()> on_confirm) : on_confirm_(std::move(on_confirm)) {}

namespace {
const wchar_t kClassName[] = L"message";
}  // namespace

std::wstring MessageWnd::GetWindowClassName() const { return kClassName; }

void MessageWnd::InitWindow() {
  if (auto* title = FindControlAs<ui::Label>(L"title")) title->SetText(L"您确定要退出安装吗？");
  GetRoot()->AttachBubbledEvent(ui::EventType::kClick,
                                [this](const ui::EventArgs& args) { return HandleClick(args); });
}

std::wstring MessageWnd::GetSkinFolder() { return product::kAppIdW; }

std::wstring MessageWnd::GetSkinFile() { return L"popwnd.xml"; }

bool MessageWnd::HandleClick(const ui::EventArgs& args) {
  if (!args.sender) return false;
  const std::wstring& name = args.sender->GetName();
  if (name == L"closebtn" || name == L"btn_cancel") {
    Close(0);
  } else if (name == L"btn_ok") {
    // The program is ending: the prompt leaves the screen now, not when its
    // close message comes round.
    ShowWindow(false);
    // The close is requested before the callback runs, because the callback may end the program.
    // An empty callback is skipped.
    Close(1);
    if (on_confirm_) on_confirm_();
  }
  return false;
}
