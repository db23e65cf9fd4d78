#include <gtest/gtest.h>

#include "test_support.h"
#include "toolkit/controls/box.h"
#include "toolkit/window/layout_builder.h"

namespace {

using toolkit_test::BuildTree;
using toolkit_test::Find;
using toolkit_test::FixedSkinContext;
using ui::UiRect;

// Rectangles are left, top, right, bottom in the coordinates of the area, not relative to the
// parent.
struct Placed {
  const wchar_t* name;
  UiRect rect;
};

// The area is what the root is given and need not start at 0,0. Only the controls listed as
// expected are compared, so a row can leave out those that do not matter to it.
struct LayoutCase {
  const char* what;
  const wchar_t* xml;
  UiRect area;
  std::vector<Placed> expected;
};

class ArrangementTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(ArrangementTest, PlacesChildren) {
  const LayoutCase& c = GetParam();
  auto root = BuildTree(c.xml);
  ASSERT_NE(root, nullptr);
  FixedSkinContext ctx;
  root->Arrange(c.area, ctx);
  for (const Placed& p : c.expected) {
    ui::Control* control = Find(*root, p.name);
    // Stops at a name missing from the tree, since the next check dereferences the pointer.
    ASSERT_NE(control, nullptr) << p.name;
    EXPECT_EQ(control->GetPos(), p.rect) << c.what << ": " << testing::PrintToString(p.name);
  }
}

// The welcome page of the wizard, without images and texts.
const wchar_t kWelcomePage[] =
    L"<VBox name=\"page1\">"
    L"<HBox name=\"title\" height=\"35\" padding=\"15,10,0,0\"><HBox/>"
    L"<HBox width=\"20\" height=\"10\"><Button name=\"closebtn\" width=\"10\" height=\"10\" "
    L"valign=\"center\"/></HBox></HBox>"
    L"<VBox name=\"spacer\"/>"
    L"<HBox name=\"row\"><HBox name=\"left\"/><Button name=\"installPage\" width=\"219\" "
    L"height=\"64\" margin=\"0,82,0,0\"/><HBox name=\"right\"/></HBox>"
    L"<HBox name=\"agree\" height=\"28\" margin=\"20,5,20,0\"/>"
    L"</VBox>";

// Stretching children split what fixed sizes, margins and gaps leave; an odd pixel goes to the
// earlier one. On the welcome page 400 - 35 - 28 - 5 = 332 gives spacer and row 166 each, and 600
// - 219 = 381 splits into 191 and 190. In the gap case 100 - 10 for gaps - 10 for "b", raised to
// its minimum, leaves 40 each; "a" is cut to 20 and the rest is not handed to "c". When nothing is
// left, a stretching child gets size 0 at the end, as "s" does at 120.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrangementTest,
    testing::Values(
        LayoutCase{"three stretching children share 100",
                   L"<VBox><Control name=\"a\"/><Control name=\"b\"/><Control name=\"c\"/></VBox>",
                   {0, 0, 50, 100},
                   {{L"a", {0, 0, 50, 34}}, {L"b", {0, 34, 50, 67}}, {L"c", {0, 67, 50, 100}}}},
        LayoutCase{"welcome page",
                   kWelcomePage,
                   {14, 14, 614, 414},
                   {{L"title", {14, 14, 614, 49}},
                    {L"spacer", {14, 49, 614, 215}},
                    {L"row", {14, 215, 614, 381}},
                    {L"left", {14, 215, 205, 381}},
                    {L"installPage", {205, 297, 424, 361}},
                    {L"right", {424, 215, 614, 381}},
                    {L"agree", {34, 386, 594, 414}},
                    {L"closebtn", {594, 24, 604, 34}}}},
        LayoutCase{
            "hidden child takes no space",
            L"<HBox><Control name=\"a\" visible=\"false\" width=\"40\"/><Control name=\"b\"/>"
            L"<Control name=\"c\" width=\"10\"/></HBox>",
            {0, 0, 100, 20},
            {{L"b", {0, 0, 90, 20}}, {L"c", {90, 0, 100, 20}}}},
        LayoutCase{"only visible page fills the container",
                   L"<VBox><VBox name=\"p0\" visible=\"false\"/><VBox name=\"p1\"/>"
                   L"<VBox name=\"p2\" visible=\"false\"/></VBox>",
                   {0, 0, 600, 400},
                   {{L"p1", {0, 0, 600, 400}}}},
        LayoutCase{"empty auto label takes only its margins",
                   L"<VBox><Label name=\"e\" margin=\"3,4,5,6\"/><Control name=\"rest\"/></VBox>",
                   {0, 0, 100, 100},
                   {{L"e", {3, 4, 3, 4}}, {L"rest", {0, 10, 100, 100}}}},
        LayoutCase{"auto text label measures text plus padding",
                   L"<HBox><Label name=\"t\" text=\"abcd\" textpadding=\"10,2,0,0\"/></HBox>",
                   {0, 0, 200, 50},
                   {{L"t", {0, 0, 38, 18}}}},
        LayoutCase{"alignment in rows, columns and overlays",
                   L"<VBox><HBox height=\"40\"><Control name=\"mid\" width=\"10\" height=\"10\" "
                   L"valign=\"center\"/><Control name=\"low\" width=\"10\" height=\"10\" "
                   L"valign=\"bottom\"/></HBox><Control name=\"right\" width=\"30\" height=\"5\" "
                   L"halign=\"right\" margin=\"0,0,4,0\"/><Box height=\"50\"><Control name=\"ctr\" "
                   L"width=\"20\" height=\"10\" halign=\"center\" valign=\"center\"/></Box></VBox>",
                   {0, 0, 100, 100},
                   {{L"mid", {0, 15, 10, 25}},
                    {L"low", {10, 30, 20, 40}},
                    {L"right", {66, 40, 96, 45}},
                    {L"ctr", {40, 65, 60, 75}}}},
        LayoutCase{"gap, min and max",
                   L"<HBox childmargin=\"5\"><Control name=\"a\" maxwidth=\"20\"/>"
                   L"<Control name=\"b\" width=\"2\" minwidth=\"10\"/><Control name=\"c\"/></HBox>",
                   {0, 0, 100, 10},
                   {{L"a", {0, 0, 20, 10}}, {L"b", {25, 0, 35, 10}}, {L"c", {40, 0, 80, 10}}}},
        LayoutCase{"children that do not fit run past the end",
                   L"<VBox><Control name=\"a\" height=\"60\"/><Control name=\"b\" height=\"60\"/>"
                   L"<Control name=\"s\"/></VBox>",
                   {0, 0, 10, 100},
                   {{L"b", {0, 60, 10, 120}}, {L"s", {0, 120, 10, 120}}}}));

// A source rectangle with all four values decides the size before text or a fixed width is
// considered, and it needs no image file to be loaded.
TEST(SizeEstimateTest, CompleteSourceRectangleFixesTheSize) {
  auto root = BuildTree(
      L"<HBox><CheckBox name=\"opt\" height=\"16\" text=\"我已阅读并同意\" "
      L"textpadding=\"18,0,0,0\" "
      L"normalimage=\"file='common_choose.png' source='0,0,16,16' dest='0,0,16,16'\"/>"
      L"<Button name=\"browse\" width=\"90\" text=\"浏览\" "
      L"normalimage=\"file='bt3.png' source='0,0,94,38' corner='5,5,5,5'\"/>"
      L"<Label name=\"icon\" bkimage=\"file='tishi.png' dest='0,0,36,36'\"/>"
      L"<Label name=\"missing\" bkimage=\"nothere.png\" text=\"ab\"/></HBox>");
  FixedSkinContext ctx;
  // Has to be in the context before the layout runs: "icon" names no source, so its size comes
  // from the image itself.
  ctx.images[L"tishi.png"] = toolkit_test::MakeImage(36, 36, 0xFF0000FF);
  root->Arrange({0, 0, 600, 100}, ctx);
  // The text and its padding of 18 add nothing to the 16 by 16 source.
  EXPECT_EQ(Find(*root, L"opt")->GetPos(), (UiRect{0, 0, 16, 16}));
  // Width is 94 from the source, not the 90 of the attribute: 16 + 94 = 110.
  EXPECT_EQ(Find(*root, L"browse")->GetPos(), (UiRect{16, 0, 110, 38}));
  EXPECT_EQ(Find(*root, L"icon")->GetPos(), (UiRect{110, 0, 146, 36}));
  // A missing image sizes as if there were none.
  EXPECT_EQ(Find(*root, L"missing")->GetPos(), (UiRect{146, 0, 160, 16}));
}

}  // namespace
