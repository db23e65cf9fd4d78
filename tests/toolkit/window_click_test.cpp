// A real layered window built from a layout on disk, clicked through the
// system's input path by the driver (xdotool under Xvfb). The program prints
// the screen points to click; the driver clicks "ok", then "closebtn".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/ui_toolkit.h"
// After windows.h.
#include <commctrl.h>

namespace {

class ClickWindow : public ui::WindowImplBase {
 public:
  std::vector<std::wstring> clicks;
  bool destroyed = false;

 protected:
  std::wstring GetWindowClassName() const override { return L"vx_click_test"; }
  std::wstring GetSkinFolder() override { return L"test"; }
  std::wstring GetSkinFile() override { return L"click.xml"; }
  void InitWindow() override {
    GetRoot()->AttachBubbledEvent(ui::EventType::kClick, [this](const ui::EventArgs& args) {
      clicks.push_back(args.sender->GetName());
      return false;
    });
  }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_DESTROY) {
      destroyed = true;
      PostQuitMessage(0);
    }
    return WindowImplBase::HandleMessage(msg, wparam, lparam);
  }
  // The test owns the object.
  void OnFinalMessage(HWND) override {}
};

// The text of a visible tooltip window of this thread, or an empty text.
std::wstring VisibleTooltipText() {
  std::wstring text;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND wnd, LPARAM param) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(wnd, cls, 64);
        if (std::wstring(cls) != TOOLTIPS_CLASSW || !IsWindowVisible(wnd)) return TRUE;
        wchar_t buffer[128] = {};
        TTTOOLINFOW info{};
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        info.lpszText = buffer;
        SendMessageW(wnd, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        *reinterpret_cast<std::wstring*>(param) = buffer;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

void PrintScreenPoint(const char* name, HWND hwnd, const ui::Control* control) {
  const ui::UiRect& r = control->GetPos();
  POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(hwnd, &pt);
  printf("CLICK %s %ld %ld\n", name, pt.x, pt.y);
  fflush(stdout);
}

TEST(WindowClickTest, ClickReachesTheWindowClassAndCloseButtonClosesIt) {
  ui::GlobalManager::Startup(L"", L"themes\\default", L"lang\\zh_CN");
  {
    ClickWindow window;
    HWND hwnd = window.Create(nullptr, L"toolkit click test", 0x00CE0000, 0, true, RECT{});
    ASSERT_NE(hwnd, nullptr) << testing::PrintToString(window.last_error());
    RECT rc;
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 328);
    EXPECT_EQ(rc.bottom - rc.top, 228);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED, WS_EX_LAYERED);
    window.CenterWindow();
    window.ShowWindow(true, true);
    window.PaintNow();
    // The layout area starts inside the shadow margins.
    EXPECT_EQ(window.GetLayoutRoot()->GetPos(), (ui::UiRect{14, 14, 314, 214}));
    EXPECT_EQ(window.HitTest({40, 25}), HTCAPTION);  // over the title label
    PrintScreenPoint("ok", hwnd, window.FindControl(L"ok"));
    PrintScreenPoint("closebtn", hwnd, window.FindControl(L"closebtn"));
    printf("READY\n");
    fflush(stdout);

    SetTimer(nullptr, 0, 30000, nullptr);  // the driver has 30 s
    std::wstring tooltip;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_TIMER && msg.hwnd == nullptr) break;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (tooltip.empty()) tooltip = VisibleTooltipText();
    }
    // The driver rests on "ok" before clicking: its tooltip shows, "<n>" as a line break.
    EXPECT_EQ(tooltip, L"Press\r\nhere");
    EXPECT_TRUE(window.destroyed);
    EXPECT_EQ(window.clicks, (std::vector<std::wstring>{L"ok", L"closebtn"}));
    EXPECT_EQ(window.close_result(), 1u);
  }
  ui::GlobalManager::Shutdown();
}

}  // namespace
