// The shipped layouts, read from the packed skin (embedded here under the installer's
// resource id) and built and arranged by the toolkit: the
// controls land where the wizard's and the prompt's artwork expect them, and
// the name lookups return the copies the window classes rely on. The one home
// of the shipped layouts' placement tests.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "profile/resource_ids.h"
#include "toolkit/render/surface.h"
#include "toolkit/ui_toolkit.h"

namespace ui {
// Rectangles in failure messages as (left,top)-(right,bottom).
void PrintTo(const UiRect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
}  // namespace ui

namespace {

constexpr int kShadow = ui::Window::kShadowMargin;

using ui::UiRect;

// The control's rectangle in layout-area coordinates (the window minus its
// shadow margins).
UiRect InLayout(const ui::Control* control) {
  const ui::UiRect& r = control->GetPos();
  return {r.left - kShadow, r.top - kShadow, r.right - kShadow, r.bottom - kShadow};
}

// First control named `name` inside `root`, depth first in document order.
ui::Control* FindInTree(ui::Control* root, const std::wstring& name) {
  if (root->GetName() == name) return root;
  if (!root->IsContainer()) return nullptr;
  for (const auto& child : static_cast<ui::Box*>(root)->children()) {
    if (ui::Control* found = FindInTree(child.get(), name)) return found;
  }
  return nullptr;
}

// How many controls inside `root` are named `name` (the name index keeps only one).
int CountInTree(const ui::Control* root, const std::wstring& name) {
  int count = root->GetName() == name ? 1 : 0;
  if (!root->IsContainer()) return count;
  for (const auto& child : static_cast<const ui::Box*>(root)->children()) {
    count += CountInTree(child.get(), name);
  }
  return count;
}

// A hidden window built from one of the package's layouts; owned by the test.
class LayoutWindow : public ui::WindowImplBase {
 public:
  explicit LayoutWindow(std::wstring layout_file) : layout_file_(std::move(layout_file)) {}
  ~LayoutWindow() override {
    if (GetHWND() != nullptr) DestroyWindow(GetHWND());
  }

 protected:
  std::wstring GetWindowClassName() const override { return L"vx_skin_layout_test"; }
  std::wstring GetSkinFolder() override { return L"clipmorph"; }
  std::wstring GetSkinFile() override { return layout_file_; }
  void OnFinalMessage(HWND) override {}

 private:
  std::wstring layout_file_;
};

std::unique_ptr<LayoutWindow> BuildWindow(const wchar_t* layout_file) {
  auto window = std::make_unique<LayoutWindow>(layout_file);
  if (window->Create(nullptr, L"skin layout test", 0x00CE0000, 0, true, RECT{}) == nullptr) {
    return nullptr;
  }
  window->LayoutNow();
  return window;
}

// The installer's start-up: skin package from the resource, theme and language.
class SkinEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    opened = ui::GlobalManager::OpenSkinZip(L"ZIP", VX_RES_SKIN_ZIP, "");
    ui::GlobalManager::Startup(L"", L"themes\\default", L"lang\\zh_CN");
  }
  void TearDown() override { ui::GlobalManager::Shutdown(); }
  static bool opened;
};
bool SkinEnvironment::opened = false;

class WizardLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { window_ = BuildWindow(L"controls.xml"); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(SkinEnvironment::opened) << "no skin package in the resources";
    ASSERT_NE(window_, nullptr) << "controls.xml was not built";
    maintab_ = window_->FindControlAs<ui::Box>(L"maintab");
    ASSERT_NE(maintab_, nullptr);
    ASSERT_EQ(maintab_->GetCount(), 5);
  }

  // Shows page `index` (0-4) alone, as the window class does, and lays out.
  ui::Control* ShowPage(int index) {
    for (int i = 0; i < maintab_->GetCount(); ++i) maintab_->GetItemAt(i)->SetVisible(i == index);
    window_->LayoutNow();
    return maintab_->GetItemAt(index);
  }

  ui::Control* OnPage(int index, const std::wstring& name) {
    ui::Control* page = ShowPage(index);
    ui::Control* control = FindInTree(page, name);
    EXPECT_NE(control, nullptr) << "page " << index + 1;
    return control;
  }

  static std::unique_ptr<LayoutWindow> window_;
  ui::Box* maintab_ = nullptr;
};
std::unique_ptr<LayoutWindow> WizardLayout::window_;

TEST_F(WizardLayout, WindowIsLayoutPlusShadowAndOnlyTheWelcomePageShowsAtStart) {
  RECT client{};
  GetClientRect(window_->GetHWND(), &client);
  EXPECT_EQ(client.right, 628);
  EXPECT_EQ(client.bottom, 428);
  EXPECT_EQ(InLayout(maintab_), (UiRect{0, 0, 600, 400}));

  for (int i = 0; i < 5; ++i) EXPECT_EQ(maintab_->GetItemAt(i)->IsVisible(), i == 0) << i;
  auto* agree = window_->FindControlAs<ui::CheckBox>(L"opt_user");
  ASSERT_NE(agree, nullptr);
  EXPECT_TRUE(agree->IsSelected());
  auto* progress = window_->FindControlAs<ui::Progress>(L"progress");
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->GetValue(), 1.0);
  EXPECT_EQ(progress->GetMaxValue(), 100);
}

struct Placement {
  int page;  // 0-based
  const wchar_t* name;
  UiRect expected;
};

TEST_F(WizardLayout, ControlsLandWhereTheArtworkExpectsThem) {
  const Placement cases[] = {
      {0, L"installPage", {191, 283, 410, 347}}, {0, L"closebtn", {580, 10, 590, 20}},
      {0, L"opt_user", {20, 372, 36, 388}},      {0, L"opt_custom", {510, 375, 580, 390}},
      {1, L"installPage", {191, 286, 410, 350}}, {1, L"savepath", {50, 145, 398, 181}},
      {1, L"btn_selpath", {408, 145, 502, 183}}, {1, L"closebtn", {580, 5, 590, 15}},
      {2, L"progress", {55, 280, 545, 290}},     {2, L"progress_msg", {55, 300, 545, 320}},
      {3, L"openmain", {191, 265, 410, 329}},    {3, L"closebtn", {580, 10, 590, 20}},
      {4, L"edt_shouquan", {45, 45, 555, 259}},  {4, L"installPage", {191, 302, 410, 366}},
  };
  EXPECT_EQ(CountInTree(maintab_, L"installPage"), 3);
  for (const Placement& c : cases) {
    ui::Control* control = OnPage(c.page, c.name);
    if (control == nullptr) continue;
    EXPECT_EQ(InLayout(control), c.expected)
        << "page " << c.page + 1 << " " << std::string(c.name, c.name + wcslen(c.name));
  }
  // The agreement row spans the page below the install button.
  if (ui::Control* agree = OnPage(0, L"opt_user")) {
    EXPECT_EQ(InLayout(agree->GetParent()), (UiRect{20, 372, 580, 400}));
  }
}

TEST_F(WizardLayout, RetryButtonShowsOnlyAfterAFailureCentredUnderTheMessage) {
  ui::Control* retry = OnPage(2, L"btn_retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_FALSE(retry->IsVisible());
  retry->SetVisible(true);
  ShowPage(2);
  EXPECT_EQ(InLayout(retry), (UiRect{253, 332, 347, 370}));
  retry->SetVisible(false);
  ShowPage(0);
}

// A repaint of part of the window draws exactly what a full repaint draws
// there, on every page: stretched, cut and rounded pictures, text and fills.
TEST_F(WizardLayout, PartialRepaintsLeaveTheSamePixelsAsAFullRepaint) {
  uint32_t seed = 20261215;
  auto next = [&seed](int below) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(below));
  };
  for (int page = 0; page < maintab_->GetCount(); ++page) {
    ShowPage(page);
    window_->InvalidateAll();
    window_->PaintNow();
    const ui::Surface& surface = *window_->surface();
    const std::vector<uint32_t> full(surface.pixels(),
                                     surface.pixels() + surface.width() * surface.height());
    // The progress bar and its text, a corner of the rounded root, and random cuts.
    std::vector<ui::UiRect> areas = {{69, 294, 559, 334}, {12, 12, 20, 20}, {610, 406, 616, 416}};
    for (int i = 0; i < 30; ++i) {
      const int x = next(surface.width()), y = next(surface.height());
      areas.push_back({x, y, x + 1 + next(200), y + 1 + next(120)});
    }
    for (const ui::UiRect& area : areas) {
      window_->Invalidate(area);
      window_->PaintNow();
      const std::vector<uint32_t> partial(surface.pixels(),
                                          surface.pixels() + surface.width() * surface.height());
      size_t first = 0;
      while (first < full.size() && partial[first] == full[first]) ++first;
      ASSERT_EQ(first, full.size())
          << "page " << page + 1 << ", area (" << area.left << "," << area.top << ")-("
          << area.right << "," << area.bottom << "): pixel (" << first % surface.width() << ","
          << first / surface.width() << ") " << std::hex << partial[first] << " instead of "
          << full[first];
    }
  }
  ShowPage(0);
}

TEST_F(WizardLayout, LicencePageSeparatorIsRow259) {
  auto* page = static_cast<ui::Box*>(ShowPage(4));
  ASSERT_EQ(page->GetCount(), 4);
  EXPECT_EQ(InLayout(page->GetItemAt(2)), (UiRect{0, 259, 600, 260}));
  EXPECT_NE(window_->GetColor(L"bk_main_wnd_Color"), 0u);
}

TEST_F(WizardLayout, NameLookupsReturnTheCopiesTheWindowClassUses) {
  struct Lookup {
    const wchar_t* name;
    int page;  // page whose copy the lookup must return
    const wchar_t* kind;
  };
  const Lookup cases[] = {
      {L"page1", 0, L"VBox"},
      {L"setup_name_pg1", 0, L"Label"},
      {L"opt_user", 0, L"CheckBox"},
      {L"btn_user", 0, L"Button"},
      {L"opt_custom", 0, L"Button"},
      {L"savepath", 1, L"Label"},
      {L"savepath_msg", 1, L"Label"},
      {L"btn_selpath", 1, L"Button"},
      {L"progress", 2, L"Progress"},
      {L"progress_msg", 2, L"Label"},
      {L"setup_name_pg4", 3, L"Label"},
      {L"openmain", 3, L"Button"},
      {L"edt_shouquan", 4, L"RichEdit"},
      {L"installPage", 4, L"Button"},
      {L"closebtn", 4, L"Button"},
      {L"opt_back", 4, L"Button"},
  };
  EXPECT_EQ(window_->FindControl(L"maintab")->GetKind(), L"VBox");
  for (const Lookup& c : cases) {
    const std::string label(c.name, c.name + wcslen(c.name));
    ui::Control* found = window_->FindControl(c.name);
    ASSERT_NE(found, nullptr) << label;
    EXPECT_EQ(found->GetKind(), c.kind) << label;
    EXPECT_EQ(found, FindInTree(maintab_->GetItemAt(c.page), c.name)) << label;
  }
}

TEST_F(WizardLayout, WholeLayoutDragsExceptOverButtons) {
  ShowPage(0);
  // Banner spacer and logo: title bar; install button and check box: the control.
  EXPECT_EQ(window_->HitTest({kShadow + 300, kShadow + 120}), HTCAPTION);
  EXPECT_EQ(window_->HitTest({kShadow + 20, kShadow + 15}), HTCAPTION);
  EXPECT_EQ(window_->HitTest({kShadow + 300, kShadow + 300}), HTCLIENT);
  EXPECT_EQ(window_->HitTest({kShadow + 25, kShadow + 380}), HTCLIENT);
  EXPECT_EQ(window_->HitTest({5, 5}), HTCLIENT);  // shadow margin
}

class PromptLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SkinEnvironment::opened);
    window_ = BuildWindow(L"popwnd.xml");
    ASSERT_NE(window_, nullptr) << "popwnd.xml was not built";
  }
  std::unique_ptr<LayoutWindow> window_;
};

TEST_F(PromptLayout, MessageRowAndButtonsLandWhereExpected) {
  RECT client{};
  GetClientRect(window_->GetHWND(), &client);
  EXPECT_EQ(client.right, 388);
  EXPECT_EQ(client.bottom, 208);
  const std::pair<const wchar_t*, UiRect> cases[] = {
      {L"msg_text", {40, 60, 76, 96}},
      {L"btn_ok", {135, 135, 215, 165}},
      {L"btn_cancel", {230, 135, 310, 165}},
      {L"closebtn", {340, 10, 350, 20}},
  };
  for (const auto& [name, expected] : cases) {
    ui::Control* control = window_->FindControl(name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(InLayout(control), expected) << std::string(name, name + wcslen(name));
  }
  EXPECT_EQ(window_->FindControl(L"title")->GetKind(), L"Label");
}

TEST_F(PromptLayout, DragAreaIsTheUpper120Rows) {
  EXPECT_EQ(window_->HitTest({kShadow + 200, kShadow + 50}), HTCAPTION);
  EXPECT_EQ(window_->HitTest({kShadow + 345, kShadow + 15}), HTCLIENT);  // on closebtn
  EXPECT_EQ(window_->HitTest({kShadow + 20, kShadow + 150}), HTCLIENT);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new SkinEnvironment);
  return RUN_ALL_TESTS();
}
