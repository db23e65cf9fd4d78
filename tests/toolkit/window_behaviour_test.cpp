// Window behaviour driven by messages: the rich edit (scrolling, focus,
// selection, copy, opaque text), modal display, keyboard activation and the
// message box of a layout that cannot be loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_fixture.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/render/surface.h"
#include "toolkit/ui_toolkit.h"

namespace {

using toolkit_test::PumpFor;

// A window whose layout is given as text, or, when that text is empty, is looked up under the file
// name. The file name also shows up in the load error, which the last test checks.
class TestWindow : public ui::WindowImplBase {
 public:
  TestWindow(std::wstring layout, std::wstring file = L"inline.xml") : file_(std::move(file)) {
    if (!layout.empty()) SetLayoutText(layout);
  }
  std::vector<std::wstring> clicks;

 protected:
  std::wstring GetWindowClassName() const override { return L"vx_behaviour_test"; }
  std::wstring GetSkinFolder() override { return L"test"; }
  std::wstring GetSkinFile() override { return file_; }
  // One handler on the root records the clicks of all controls below it, in order, because the
  // event bubbles up.
  void InitWindow() override {
    GetRoot()->AttachBubbledEvent(ui::EventType::kClick, [this](const ui::EventArgs& args) {
      clicks.push_back(args.sender->GetName());
      return false;
    });
  }
  // The windows are locals of the tests, so nothing is released at the last message.
  void OnFinalMessage(HWND) override {}

 private:
  std::wstring file_;
};

// Handles what is already queued and returns without waiting, which is enough for posted requests
// such as closing.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

using WindowBehaviourTest = toolkit_test::FixtureSkinTest;

const wchar_t kEditLayout[] =
    L"<Window size=\"300,200\"><VBox bkcolor=\"white\">"
    L"<RichEdit name=\"edit\" width=\"200\" height=\"100\" multiline=\"true\" readonly=\"true\" "
    L"vscrollbar=\"true\" rich=\"true\" font=\"system_14\" normaltextcolor=\"darkcolor\"/>"
    L"<Button name=\"ok\" width=\"50\" height=\"20\" text=\"OK\"/>"
    L"</VBox></Window>";

std::wstring Lines(int count) {
  std::wstring text;
  for (int i = 1; i <= count; ++i) text += L"line " + std::to_wstring(i) + L"\r\n";
  return text;
}

// The steps share one window and its scroll position, so their order matters: each scroll check
// starts from where the previous one stopped.
TEST_F(WindowBehaviourTest, RichEditScrollsSelectsAndCopiesReadOnlyText) {
  TestWindow window(kEditLayout);
  HWND hwnd = window.Create(nullptr, L"edit test", 0x00CE0000, 0, true, RECT{});
  ASSERT_NE(hwnd, nullptr);
  window.ShowWindow(true, true);
  auto* edit = window.FindControlAs<ui::RichEdit>(L"edit");
  ASSERT_NE(edit, nullptr);
  ui::ScrollBar* bar = edit->vertical_scroll_bar();
  EXPECT_EQ(bar->thickness(), 10);  // styled by the class "vscrollbar"

  // One line fits the 100-pixel edit, so the bar must stay hidden; the 60 lines set next overflow
  // it.
  edit->SetText(L"short");
  window.PaintNow();
  EXPECT_FALSE(bar->IsVisible());

  edit->SetText(Lines(60));
  window.PaintNow();
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->fade_alpha(), 0);  // fades in
  EXPECT_GT(edit->GetScrollRange(), 100);
  EXPECT_EQ(edit->GetScrollPos(), 0);
  // Two samples bracket the fade: it must be under way after the first wait and complete after the
  // second.
  PumpFor(100);
  EXPECT_GT(bar->fade_alpha(), 0);
  EXPECT_LT(bar->fade_alpha(), 255);
  PumpFor(400);
  EXPECT_EQ(bar->fade_alpha(), 255);

  // The text is drawn opaque over the white page.
  window.PaintNow();
  const ui::UiRect r = edit->GetPos();
  int dark = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    // Leaves out the rightmost 10 pixels, the thickness of the bar, so that its pixels are not
    // counted as text.
    for (int x = r.left; x < r.right - 10; ++x) {
      const uint32_t pixel = window.surface()->PixelAt(x, y);
      ASSERT_EQ(pixel >> 24, 0xFFu) << x << "," << y;
      // The low byte is blue: 0xFF on the white page, below 0x80 in dark glyphs.
      if ((pixel & 0xFF) < 0x80) ++dark;
    }
  }
  EXPECT_GT(dark, 20);

  // Keyboard, wheel and scroll bar scrolling.
  edit->SetFocus();
  EXPECT_TRUE(edit->IsFocused());
  // Keys sent to the window reach the edit through the focus set above.
  SendMessageW(hwnd, WM_KEYDOWN, VK_NEXT, 0);
  const int after_page = edit->GetScrollPos();
  EXPECT_GT(after_page, 0);
  POINT inside{r.left + 20, r.top + 20};
  // Wheel messages carry screen coordinates, while the button messages further down carry client
  // coordinates and need no conversion.
  ClientToScreen(hwnd, &inside);
  // A positive delta scrolls up, which can only show because Page Down has already left position
  // 0.
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(inside.x, inside.y));
  EXPECT_LT(edit->GetScrollPos(), after_page);
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(inside.x, inside.y));
  const int before_track = edit->GetScrollPos();
  const ui::UiRect track = bar->GetPos();
  // Aims at the track under the thumb, not at the thumb itself; the assertion stops the test if no
  // track is left there.
  const int below_thumb = bar->ThumbRect().bottom + 5;
  ASSERT_LT(below_thumb, track.bottom);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(track.left + 5, below_thumb));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(track.left + 5, below_thumb));
  EXPECT_GT(edit->GetScrollPos(), before_track);

  // Read-only: typing changes nothing; selection and copy work.
  SendMessageW(hwnd, WM_CHAR, L'x', 0);
  EXPECT_EQ(edit->GetText().rfind(L"line 1\r", 0), 0u);
  edit->SelectAll();
  EXPECT_EQ(edit->GetSelectedText().rfind(L"line 1", 0), 0u);
  edit->Copy();
  ASSERT_TRUE(OpenClipboard(hwnd));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  // The clipboard owns the handle, so the text is copied out before unlocking and closing.
  const std::wstring copied(static_cast<const wchar_t*>(GlobalLock(data)));
  GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(copied.rfind(L"line 1", 0), 0u);
  DestroyWindow(hwnd);
}

// Enter and Space must each give one click and 'A' none, hence exactly two entries.
TEST_F(WindowBehaviourTest, FocusedButtonIsActivatedByEnterAndSpace) {
  TestWindow window(kEditLayout);
  HWND hwnd = window.Create(nullptr, L"key test", 0x00CE0000, 0, true, RECT{});
  ASSERT_NE(hwnd, nullptr);
  window.FindControl(L"ok")->SetFocus();
  SendMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageW(hwnd, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(hwnd, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(window.clicks, (std::vector<std::wstring>{L"ok", L"ok"}));
  DestroyWindow(hwnd);
}

TEST_F(WindowBehaviourTest, ModalWindowDisablesItsOwnerUntilItCloses) {
  TestWindow owner(kEditLayout);
  HWND owner_hwnd = owner.Create(nullptr, L"owner", 0x00CE0000, 0, true, RECT{});
  ASSERT_NE(owner_hwnd, nullptr);
  owner.CenterWindow();
  owner.ShowWindow(true, true);
  TestWindow prompt(L"<Window size=\"100,60\"><VBox bkcolor=\"white\"/></Window>");
  HWND prompt_hwnd = prompt.Create(owner_hwnd, L"prompt", 0x00CE0000, 0, true, RECT{});
  ASSERT_NE(prompt_hwnd, nullptr);
  prompt.CenterWindow();
  RECT o, p;
  GetWindowRect(owner_hwnd, &o);
  GetWindowRect(prompt_hwnd, &p);
  EXPECT_EQ((o.left + o.right) / 2, (p.left + p.right) / 2);
  EXPECT_EQ((o.top + o.bottom) / 2, (p.top + p.bottom) / 2);
  // The window is larger than its layout by a margin of 14 on each side: 100 + 28 = 128, and 60 +
  // 28 = 88 for the height.
  EXPECT_EQ(p.right - p.left, 128);
  EXPECT_EQ(p.bottom - p.top, 88);

  // ShowModal has to return while the prompt is still open, since the following lines check the
  // owner and close the prompt.
  prompt.ShowModal(owner_hwnd);
  EXPECT_FALSE(IsWindowEnabled(owner_hwnd));
  prompt.Close(7);
  EXPECT_TRUE(IsWindow(prompt_hwnd));  // closing is a posted request
  Pump();
  EXPECT_FALSE(IsWindow(prompt_hwnd));
  // Read after the window is gone; the result is kept in the object, which outlives the handle.
  EXPECT_EQ(prompt.close_result(), 7u);
  EXPECT_TRUE(IsWindowEnabled(owner_hwnd));
  EXPECT_EQ(GetFocus(), owner_hwnd);
  DestroyWindow(owner_hwnd);
}

// Two buttons share the name "closebtn", and the name index keeps the last one. Only that one gets
// the closing behaviour, though both report clicks.
TEST_F(WindowBehaviourTest, FrameButtonsOfTheLastIndexedNames) {
  TestWindow window(
      L"<Window size=\"200,100\"><VBox bkcolor=\"white\"><HBox height=\"20\">"
      L"<Button name=\"closebtn\" width=\"10\" text=\"first\"/>"
      L"<Button name=\"minbtn\" width=\"10\"/><Button name=\"maxbtn\" width=\"10\"/>"
      L"<Button name=\"restorebtn\" width=\"10\" visible=\"false\"/>"
      L"<Button name=\"closebtn\" width=\"10\" text=\"last\"/></HBox></VBox></Window>");
  HWND hwnd = window.Create(nullptr, L"frame test", WS_OVERLAPPEDWINDOW, 0, true, RECT{});
  ASSERT_NE(hwnd, nullptr);
  window.ShowWindow(true, true);
  // These casts are unchecked and rely on the layout above: a VBox whose first item is the HBox.
  // In that row, item 0 is the first "closebtn" and item 4 the last.
  auto* root = static_cast<ui::Box*>(window.GetLayoutRoot());
  auto* row = static_cast<ui::Box*>(root->GetItemAt(0));
  // Calls the control directly, so neither focus nor window messages are involved.
  auto press = [](ui::Control* c) { c->OnKeyDown(VK_SPACE); };

  press(window.FindControl(L"maxbtn"));
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_FALSE(window.FindControl(L"maxbtn")->IsVisible());
  EXPECT_TRUE(window.FindControl(L"restorebtn")->IsVisible());
  press(window.FindControl(L"restorebtn"));
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_TRUE(window.FindControl(L"maxbtn")->IsVisible());
  EXPECT_FALSE(window.FindControl(L"restorebtn")->IsVisible());

  // Only the close button that the index returns closes the window.
  press(row->GetItemAt(0));
  // Closing is posted, so without this the next check would pass even if the wrong button had
  // asked to close.
  Pump();
  EXPECT_TRUE(IsWindow(hwnd));
  press(row->GetItemAt(4));
  Pump();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(window.close_result(), 1u);
  EXPECT_EQ(window.clicks,
            (std::vector<std::wstring>{L"maxbtn", L"restorebtn", L"closebtn", L"closebtn"}));
}

// Reads and dismisses the toolkit's message box from inside its modal loop.
std::wstring g_box_caption;
// Globals, because a timer procedure has no parameter for test data.
std::wstring g_box_text;

// Runs while Create is blocked in the message box, whose own loop dispatches the timer. It looks
// through the windows of this thread for the box by its caption.
void CALLBACK DismissMessageBox(HWND, UINT, UINT_PTR id, DWORD) {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND wnd, LPARAM) -> BOOL {
        wchar_t caption[64] = {};
        GetWindowTextW(wnd, caption, 64);
        if (std::wstring(caption) != L"Duilib") return TRUE;
        g_box_caption = caption;
        wchar_t text[256] = {};
        GetDlgItemTextW(wnd, 0xFFFF, text, 256);
        g_box_text = text;
        // Posted, not sent, so the callback finishes before the box handles OK.
        PostMessageW(wnd, WM_COMMAND, IDOK, 0);
        return FALSE;
      },
      0);
  // A tick that comes before the box is up finds no text and leaves the timer running for another
  // try.
  if (!g_box_text.empty()) KillTimer(nullptr, id);
}

TEST_F(WindowBehaviourTest, UnloadableLayoutShowsTheMessageBoxAndCreatesNothing) {
  // Three ways to fail: a file that is not there, a Window with a Class but no control, and
  // mismatched tags.
  struct Case {
    const wchar_t* layout;
    const wchar_t* file;
  } cases[] = {
      {L"", L"missing.xml"},
      {L"<Window size=\"10,10\"><Class name=\"a\" width=\"1\"/></Window>", L"nocontrol.xml"},
      {L"<Window><VBox></Window>", L"broken.xml"},
  };
  for (const auto& c : cases) {
    // Text left from the previous case would satisfy the checks below and make the callback stop
    // its timer too early.
    g_box_caption.clear();
    g_box_text.clear();
    // Set before Create, which does not return until the box is dismissed. Without a window the
    // system chooses the timer id, so the returned value is the one to kill.
    UINT_PTR timer = SetTimer(nullptr, 0, 100, DismissMessageBox);
    TestWindow window(c.layout, c.file);
    EXPECT_EQ(window.Create(nullptr, L"failing", 0x00CE0000, 0, true, RECT{}), nullptr);
    // Stops the timer also when no box appeared and the callback never did so.
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_box_caption, L"Duilib");
    // The path joins the skin folder and the file name, as in "test\missing.xml".
    EXPECT_EQ(g_box_text, std::wstring(L"Failed to load xml file test\\") + c.file);
  }
}

}  // namespace
