// Frames of a real layered window: a change repaints only the rectangles of
// the controls it touched, an unchanged value paints nothing, frames keep to
// the display's refresh, and a partial repaint leaves the same pixels as a
// full one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "window_fixture.h"
#include "toolkit/render/surface.h"
#include "toolkit/ui_toolkit.h"

namespace {

using toolkit_test::PumpFor;

// The bar and the msg label are neighbours in the same VBox, so one union rectangle covers both
// when they change together. SetUp finds controls by the names given here, so a rename has to be
// made in both places.
const wchar_t kLayout[] =
    L"<Window size=\"300,200\"><VBox bkcolor=\"white\">"
    L"<Label name=\"title\" height=\"30\" text=\"Title\" font=\"system_14\"/>"
    L"<Progress name=\"bar\" width=\"stretch\" height=\"10\" margin=\"10,0,10,0\" bkcolor=\"darkcolor\" "
    L"progresscolor=\"blue\" min=\"0\" max=\"100\" value=\"10\"/>"
    L"<Label name=\"msg\" width=\"stretch\" height=\"20\" text=\"10%\" font=\"system_14\" "
    L"align=\"center\"/>"
    L"<Control/>"
    L"<HBox height=\"40\"><Control/>"
    L"<Button name=\"ok\" width=\"100\" height=\"40\" text=\"OK\" bkcolor=\"blue\" "
    L"normaltextcolor=\"white\" hottextcolor=\"darkcolor\"/>"
    L"<Control/></HBox>"
    L"</VBox></Window>";

class TestWindow : public ui::WindowImplBase {
 public:
  // The layout is handed over as text before Create runs, so no skin file is read for it by this
  // class.
  TestWindow() { SetLayoutText(kLayout); }

 protected:
  std::wstring GetWindowClassName() const override { return L"vx_repaint_test"; }
  std::wstring GetSkinFolder() override { return L"test"; }
  std::wstring GetSkinFile() override { return L"inline.xml"; }
  // The fixture holds the window as a plain member, so the final window message must not free the
  // object.
  void OnFinalMessage(HWND) override {}
};

// Copies the pixels out, so a later frame drawn on the same surface cannot change the saved
// picture. Reads width times height values in one run.
std::vector<uint32_t> Pixels(const ui::Surface& surface) {
  return {surface.pixels(), surface.pixels() + surface.width() * surface.height()};
}

class WindowRepaintTest : public toolkit_test::FixtureSkinTest {
 protected:
  // Shows the window and pumps messages before any test counts frames, so the opening paint is not
  // mistaken for a frame the test caused. The controls exist only after Create has built the
  // layout.
  void SetUp() override {
    ASSERT_NE(window_.Create(nullptr, L"repaint test", 0x00CE0000, 0, true, RECT{}), nullptr);
    window_.ShowWindow(true, false);
    PumpFor(50);
    bar_ = window_.FindControlAs<ui::Progress>(L"bar");
    msg_ = window_.FindControlAs<ui::Label>(L"msg");
    ok_ = window_.FindControlAs<ui::Button>(L"ok");
    ASSERT_TRUE(bar_ && msg_ && ok_);
  }
  void TearDown() override {
    // Runs while window_ is still alive, since gtest destroys the fixture's members after
    // TearDown.
    if (window_.GetHWND()) DestroyWindow(window_.GetHWND());
  }

  TestWindow window_;
  ui::Progress* bar_ = nullptr;
  ui::Label* msg_ = nullptr;
  ui::Button* ok_ = nullptr;
};

TEST_F(WindowRepaintTest, ProgressTickRepaintsTheBarAndItsLabelWithTheSamePixels) {
  // Counts are taken as differences, because SetUp has already painted frames.
  const int frames = window_.frames_painted();
  bar_->SetValue(55);
  msg_->SetText(L"55%");
  // No message is pumped between the two changes and this call, so both must land in a single
  // frame.
  window_.PaintNow();
  EXPECT_EQ(window_.frames_painted(), frames + 1);
  EXPECT_EQ(window_.last_painted_area(), bar_->GetPos().Union(msg_->GetPos()));

  // The partial frame left exactly what a full repaint draws.
  const std::vector<uint32_t> partial = Pixels(*window_.surface());
  window_.InvalidateAll();
  window_.PaintNow();
  const ui::UiRect all{0, 0, window_.surface()->width(), window_.surface()->height()};
  EXPECT_EQ(window_.last_painted_area(), all);
  EXPECT_TRUE(partial == Pixels(*window_.surface()));
}

TEST_F(WindowRepaintTest, UnchangedValuesPaintNothing) {
  bar_->SetValue(40);
  msg_->SetText(L"40%");
  window_.PaintNow();
  const int frames = window_.frames_painted();
  bar_->SetValue(40);
  // 0.1 on a range of 0 to 100 is a thousandth of the width, under 0.3 pixels in a layout 300
  // wide.
  bar_->SetValue(40.1);  // less than a pixel of fill
  msg_->SetText(L"40%");
  ok_->SetState(ui::ControlState::kNormal);
  window_.PaintNow();
  // Gives a wrongly scheduled frame time to arrive before the count is compared.
  PumpFor(50);
  EXPECT_EQ(window_.frames_painted(), frames);
}

TEST_F(WindowRepaintTest, HotFadeRepaintsOnlyItsButtonAtMostOncePerRefresh) {
  const ui::UiRect button = ok_->GetPos();
  const int frames = window_.frames_painted();
  const ULONGLONG start = GetTickCount64();
  // SendMessageW returns after the window has handled the move, so the state can be checked on the
  // next line.
  SendMessageW(window_.GetHWND(), WM_MOUSEMOVE, 0,
               MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2));
  EXPECT_EQ(ok_->GetState(), ui::ControlState::kHot);
  PumpFor(400);  // the fade takes 250 ms
  const int painted = window_.frames_painted() - frames;
  const int elapsed = static_cast<int>(GetTickCount64() - start);
  EXPECT_EQ(ok_->hot_alpha(), 255);
  EXPECT_GT(painted, 3);
  // Allows one frame per 10 ms plus two: 42 frames for 400 ms. More than three frames shows that
  // the fade runs in steps.
  EXPECT_LE(painted, elapsed / 10 + 2);
  EXPECT_EQ(window_.last_painted_area(), button);
}

TEST_F(WindowRepaintTest, FramesKeepToTheRefreshWhateverTheRateOfChanges) {
  const int frames = window_.frames_painted();
  const ULONGLONG start = GetTickCount64();
  for (int i = 0; GetTickCount64() - start < 300; ++i) {
    // Neighbouring values differ, even 99 and 0 at the wrap, so each pass is a real change.
    bar_->SetValue(i % 100);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Lets the frame for the last change be painted before counting.
  PumpFor(50);
  const int elapsed = static_cast<int>(GetTickCount64() - start);
  const int painted = window_.frames_painted() - frames;
  EXPECT_GT(painted, 3);
  // 60 Hz gives about elapsed / 16.7; anything near one frame per change fails.
  EXPECT_LE(painted, elapsed / 10 + 2);
  EXPECT_EQ(window_.last_painted_area(), bar_->GetPos());
}

}  // namespace
