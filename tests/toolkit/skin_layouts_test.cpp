// The product's two layouts, as shipped in skin/, placed by the layout rules.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"
#include "toolkit/controls/box.h"
#include "toolkit/skin/skin_resources.h"
#include "toolkit/window/layout_builder.h"
#include "toolkit/xml/xml_document.h"

namespace {

using toolkit_test::FixedSkinContext;
using ui::UiRect;

// Reads a layout from the source tree and builds its controls. A missing variable, unreadable
// file, parse error or failed build gives null, which the tests check before using the tree.
std::unique_ptr<ui::Control> LoadLayout(const wchar_t* file) {
  const char* source = getenv("VX_SOURCE_DIR");
  if (!source) return nullptr;
  std::wstring path = L"Z:";
  // Turns the slashes of a Unix-style path into backslashes under drive Z:, so /src/app becomes
  // Z:\src\app.
  for (const char* p = source; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  path += std::wstring(L"\\skin\\themes\\default\\clipmorph\\") + file;
  ui::SkinResources skin;
  std::wstring error;
  auto text = skin.ReadTextFile(path, &error);
  if (!text) return nullptr;
  ui::XmlDocument doc;
  if (!doc.Parse(*text)) return nullptr;
  // The document is a local that ends here, so the returned tree must not point into it. The
  // lookup handed to the builder answers every name with an empty string.
  return ui::BuildLayoutTree(*doc.root(), [](const std::wstring&) { return std::wstring(); }).root;
}

// The page's controls in document order (the index keeps only the last of a name).
std::vector<ui::Control*> Named(ui::Control& root, const std::wstring& name) {
  std::vector<ui::Control*> found;
  std::vector<ui::Control*> stack{&root};
  while (!stack.empty()) {
    ui::Control* c = stack.back();
    stack.pop_back();
    if (c->GetName() == name) found.push_back(c);
    if (c->IsContainer()) {
      const auto& children = static_cast<ui::Box*>(c)->children();
      // Pushed last to first, so the first child is popped next and its whole subtree is visited
      // before its siblings. That gives document order without recursion.
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
    }
  }
  return found;
}

// Each test gets a freshly loaded tree, so visibility changes do not carry over. If loading fails,
// the ASSERT in SetUp keeps the test body from running on a null root.
class WizardLayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = LoadLayout(L"controls.xml");
    ASSERT_NE(root_, nullptr) << "skin/themes/default/clipmorph/controls.xml";
    ctx_.images[L"tishi.png"] = toolkit_test::MakeImage(36, 36, 0xFF0000FF);
  }
  // Shows page `index` only and lays the 600 x 400 area out.
  void ShowPage(int index) {
    auto* tab = static_cast<ui::Box*>(root_.get());
    // Visibility is set before Arrange because the layout gives no space to hidden children; the
    // other way round the positions would belong to the page shown before.
    for (int i = 0; i < tab->GetCount(); ++i) tab->GetItemAt(i)->SetVisible(i == index);
    root_->Arrange({0, 0, 600, 400}, ctx_);
  }
  std::unique_ptr<ui::Control> root_;
  FixedSkinContext ctx_;
};

TEST_F(WizardLayoutTest, PagesPlaceTheirControlsAsDesigned) {
  ASSERT_EQ(root_->GetName(), L"maintab");
  ASSERT_EQ(static_cast<ui::Box*>(root_.get())->GetCount(), 5);
  // Three pages use this name. In document order the entries belong to pages 0, 1 and 4, which is
  // why they are checked by index below.
  const auto install = Named(*root_, L"installPage");
  ASSERT_EQ(install.size(), 3u);

  ShowPage(0);
  EXPECT_EQ(install[0]->GetPos(), (UiRect{191, 283, 410, 347}));
  const ui::Control* opt_user = Named(*root_, L"opt_user").at(0);
  EXPECT_EQ(opt_user->GetPos().Width(), 16);
  EXPECT_EQ(opt_user->GetPos().Height(), 16);
  EXPECT_EQ(opt_user->GetPos().left, 20);
  // The row holding the option has a margin of 20 on both sides and ends at the bottom of the
  // 400-pixel area.
  EXPECT_EQ(opt_user->GetParent()->GetPos(), (UiRect{20, 372, 580, 400}));

  ShowPage(1);
  EXPECT_EQ(install[1]->GetPos(), (UiRect{191, 286, 410, 350}));
  EXPECT_EQ(Named(*root_, L"savepath").at(0)->GetPos(), (UiRect{50, 145, 398, 181}));
  EXPECT_EQ(Named(*root_, L"btn_selpath").at(0)->GetPos(), (UiRect{408, 145, 502, 183}));

  ShowPage(2);
  EXPECT_EQ(Named(*root_, L"progress").at(0)->GetPos(), (UiRect{55, 280, 545, 290}));
  // Only the vertical place is compared; the horizontal extent of the message is left open.
  const UiRect msg = Named(*root_, L"progress_msg").at(0)->GetPos();
  EXPECT_EQ(msg.top, 300);
  EXPECT_EQ(msg.bottom, 320);
  // The retry button shows only after a failed installation, centred under the text.
  ui::Control* retry = Named(*root_, L"btn_retry").at(0);
  EXPECT_FALSE(retry->IsVisible());
  // ShowPage changes the visibility of pages only, so this flag survives the second call, which is
  // needed to give the button a position. Its centre is (253 + 347) / 2 = 300, half of 600.
  retry->SetVisible(true);
  ShowPage(2);
  EXPECT_EQ(retry->GetPos(), (UiRect{253, 332, 347, 370}));

  ShowPage(3);
  EXPECT_EQ(Named(*root_, L"openmain").at(0)->GetPos(), (UiRect{191, 265, 410, 329}));

  ShowPage(4);
  EXPECT_EQ(install[2]->GetPos(), (UiRect{191, 302, 410, 366}));
  EXPECT_EQ(Named(*root_, L"edt_shouquan").at(0)->GetPos(), (UiRect{45, 45, 555, 259}));
}

TEST(PromptLayoutTest, ButtonsAndIconSitAsDesigned) {
  auto root = LoadLayout(L"popwnd.xml");
  ASSERT_NE(root, nullptr) << "skin/themes/default/clipmorph/popwnd.xml";
  FixedSkinContext ctx;
  // The icon's size comes from this image: 36 x 36 placed at 40,60 ends at 76,96.
  ctx.images[L"tishi.png"] = toolkit_test::MakeImage(36, 36, 0xFF0000FF);
  root->Arrange({0, 0, 360, 180}, ctx);
  EXPECT_EQ(Named(*root, L"msg_text").at(0)->GetPos(), (UiRect{40, 60, 76, 96}));
  // Both buttons are 80 x 30 and share a row, with a gap of 15 between them.
  EXPECT_EQ(Named(*root, L"btn_ok").at(0)->GetPos(), (UiRect{135, 135, 215, 165}));
  EXPECT_EQ(Named(*root, L"btn_cancel").at(0)->GetPos(), (UiRect{230, 135, 310, 165}));
}

}  // namespace
