#include "toolkit/window/tooltip.h"

#include <commctrl.h>

namespace ui {

namespace {

TOOLINFOW MakeToolInfo(HWND owner, const RECT& rect, wchar_t* text) {
  TOOLINFOW info{};
  // The version 5 size works with every comctl32.
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.uFlags = 0;
  info.hwnd = owner;
  info.uId = 1;
  info.rect = rect;
  info.lpszText = text;
  return info;
}

}  // namespace

Tooltip::Tooltip(HWND owner) : owner_(owner) {}

bool Tooltip::Create() {
  // The skin's start-up loads the common controls on a helper thread; this
  // waits for them when they are still loading.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
  if (!tip_) return false;
  // A maximum width lets "\r\n" break lines.
  SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 600);
  return true;
}

Tooltip::~Tooltip() {
  if (tip_) DestroyWindow(tip_);
}

void Tooltip::SetTip(const std::wstring& text, const RECT& rect) {
  if (!tip_ && (text.empty() || !Create())) return;
  if (active_) {
    TOOLINFOW old = MakeToolInfo(owner_, rect, nullptr);
    SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&old));
    active_ = false;
  }
  text_ = text;
  if (text_.empty()) return;
  TOOLINFOW info = MakeToolInfo(owner_, rect, &text_[0]);
  active_ = SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

void Tooltip::RelayMouse(const MSG& msg) {
  if (tip_ && active_) {
    MSG copy = msg;
    SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
  }
}

}  // namespace ui
