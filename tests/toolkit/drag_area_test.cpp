/*
 * Checks which points of a window may drag it. One test lays out a small control tree, asks about
 * points over different controls and margins, then probes the edges of the caption area alone,
 * without a tree.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "toolkit/window/drag_area.h"

namespace {

using toolkit_test::BuildTree;
using toolkit_test::FixedSkinContext;
using ui::UiRect;

TEST(DragAreaTest, CaptionPointsOverPlainControlsMoveTheWindow) {
  auto root = BuildTree(
      L"<Box padding=\"14,14,14,14\"><VBox>"
      L"<HBox height=\"40\"><Label name=\"logo\" width=\"24\" height=\"24\"/>"
      L"<Button name=\"closebtn\" width=\"10\" height=\"10\"/>"
      L"<CheckBox name=\"opt\" width=\"16\" height=\"16\"/>"
      L"<RichEdit name=\"edit\" width=\"50\" height=\"30\"/></HBox>"
      L"<Progress name=\"bar\" mouse=\"false\" width=\"100\" height=\"10\"/>"
      L"</VBox></Box>");
  FixedSkinContext ctx;
  const UiRect client{0, 0, 628, 428};
  // The points are matched against control positions, so the layout has to run first. With the 14
  // pixel padding the logo spans x 14 to 38, the button 38 to 48, the check box 48 to 64 and the
  // edit 64 to 114.
  root->Arrange(client, ctx);
  const UiRect shadow{14, 14, 14, 14};
  const UiRect caption{0, 0, 0, 400};
  struct Case {
    ui::UiPoint pt;
    bool drag;
    const char* what;
  } cases[] = {
      {{20, 20}, true, "logo label"},
      {{40, 20}, false, "button"},
      {{55, 20}, false, "check box"},
      {{80, 20}, false, "rich edit"},
      {{30, 60}, true, "progress (ignores the pointer)"},
      {{300, 300}, true, "empty box"},
      {{5, 5}, false, "shadow margin"},
      {{620, 200}, false, "right shadow"},
      {{300, 420}, false, "below the caption"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::IsDragPoint(*root, c.pt, client, shadow, caption), c.drag) << c.what;
  }
  // Right is an inset from the right edge, bottom a distance from the top.
  EXPECT_TRUE(ui::InCaptionArea({14 + 10, 14 + 119}, client, shadow, {10, 0, 20, 120}));
  // The bottom is exclusive: 14 + 120 = 134 is the first row outside.
  EXPECT_FALSE(ui::InCaptionArea({14 + 10, 14 + 120}, client, shadow, {10, 0, 20, 120}));
  // The shadow ends the content at 628 - 14 = 614; an inset of 20 makes 594 the first column
  // outside and 593 the last inside.
  EXPECT_FALSE(ui::InCaptionArea({614 - 20, 20}, client, shadow, {10, 0, 20, 120}));
  EXPECT_TRUE(ui::InCaptionArea({614 - 21, 20}, client, shadow, {10, 0, 20, 120}));
  // The left inset is inclusive: 14 + 10 = 24 is the first column inside, so 23 fails.
  EXPECT_FALSE(ui::InCaptionArea({14 + 9, 20}, client, shadow, {10, 0, 20, 120}));
}

}  // namespace
