#include "toolkit/window/layout_builder.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/label.h"
#include "toolkit/xml/xml_document.h"

namespace {

using toolkit_test::Find;

// The map stands for the global classes, from class name to attribute text. The returned layout
// owns the root, so pointers from Find hold only while the result is alive.
ui::BuiltLayout Build(const std::wstring& xml,
                      std::map<std::wstring, std::wstring> global_classes = {}) {
  ui::XmlDocument doc;
  EXPECT_TRUE(doc.Parse(xml)) << doc.last_error();
  return ui::BuildLayoutTree(*doc.root(), [global_classes](const std::wstring& name) {
    auto it = global_classes.find(name);
    // An empty string says that the name is not global; the builder then turns to the classes of
    // the window itself.
    return it == global_classes.end() ? std::wstring() : it->second;
  });
}

TEST(LayoutBuilderTest, WindowSettingsAndRootControl) {
  // The first control under the window becomes the root, here the VBox; the Font before it does
  // not count as one.
  auto built = Build(
      L"<Window size=\"360,180\" caption=\"0,0,0,120\" shadowattached=\"false\">"
      L"<Font name=\"x\"/><VBox name=\"root\"><Label name=\"a\"/></VBox>"
      L"<Label name=\"beside\"/></Window>");
  EXPECT_EQ(built.settings.size, (ui::UiSize{360, 180}));
  EXPECT_EQ(built.settings.caption, (ui::UiRect{0, 0, 0, 120}));
  EXPECT_FALSE(built.settings.shadow_attached);
  ASSERT_NE(built.root, nullptr);
  EXPECT_EQ(built.root->GetName(), L"root");
  EXPECT_NE(Find(*built.root, L"a"), nullptr);
  EXPECT_EQ(Find(*built.root, L"beside"), nullptr);  // built and not shown
}

// A class declaration is not a control, and an element the builder does not know creates none, so
// both windows end with a null root. Code that uses a built layout has to test for it.
TEST(LayoutBuilderTest, NoControlMeansNoRoot) {
  EXPECT_EQ(Build(L"<Window size=\"1,1\"><Class name=\"c\" width=\"1\"/></Window>").root, nullptr);
  EXPECT_EQ(Build(L"<Window><Combo name=\"x\"/></Window>").root, nullptr);
}

TEST(LayoutBuilderTest, RootThatIsNotAWindowStillBuilds) {
  auto built = Build(L"<Root size=\"5,5\"><HBox name=\"h\"/></Root>");
  ASSERT_NE(built.root, nullptr);
  EXPECT_EQ(built.root->GetKind(), L"HBox");
  // The size on the outer element is read only from a Window, so 5,5 is ignored and the setting
  // keeps 0,0.
  EXPECT_EQ(built.settings.size, (ui::UiSize{0, 0}));
}

TEST(LayoutBuilderTest, UnknownElementsAreSkippedWithTheirSubtree) {
  auto built = Build(
      L"<Window><VBox><Slider name=\"s\"><Button name=\"inner\"/></Slider>"
      L"<Button name=\"after\"/></VBox></Window>");
  EXPECT_EQ(Find(*built.root, L"inner"), nullptr);
  EXPECT_NE(Find(*built.root, L"after"), nullptr);
  // Only "after" is a child: the contents of the unknown element are not moved up into the VBox.
  EXPECT_EQ(static_cast<ui::Box*>(built.root.get())->GetCount(), 1);
}

// A Label takes no children. The first one ends the reading of that level, so b2 is lost along
// with b1, but the level above goes on and "c" is still built.
TEST(LayoutBuilderTest, ControlInsideANonContainerIsDroppedWithItsLaterSiblings) {
  auto built = Build(
      L"<Window><VBox><Label name=\"l\"><Button name=\"b1\"/><Button name=\"b2\"/></Label>"
      L"<Button name=\"c\"/></VBox></Window>");
  EXPECT_NE(Find(*built.root, L"l"), nullptr);
  EXPECT_EQ(Find(*built.root, L"b1"), nullptr);
  EXPECT_EQ(Find(*built.root, L"b2"), nullptr);
  EXPECT_NE(Find(*built.root, L"c"), nullptr);
}

TEST(LayoutBuilderTest, NameIndexVisitsChildrenBeforeContainersAndLastWins) {
  auto built = Build(
      L"<Window><VBox name=\"x\">"
      L"<HBox><Button name=\"closebtn\" text=\"1\"/></HBox>"
      L"<HBox><Button name=\"closebtn\" text=\"2\"/><Button name=\"x\"/></HBox>"
      L"<Button name=\"closebtn\" text=\"3\"/>"
      L"<HBox name=\"y\"><Label name=\"y\"/></HBox>"
      L"<HBox><Button name=\"closebtn\" text=\"4\"/></HBox>"
      L"</VBox></Window>");
  auto* close = dynamic_cast<ui::Button*>(Find(*built.root, L"closebtn"));
  ASSERT_NE(close, nullptr);
  // The four buttons are visited in document order 1, 2, 3, 4, and a later one replaces an earlier
  // one of the same name.
  EXPECT_EQ(close->GetText(), L"4");
  EXPECT_EQ(Find(*built.root, L"x"), built.root.get());  // the container comes after its child
  EXPECT_EQ(Find(*built.root, L"y")->GetKind(), L"HBox");
}

// Attributes apply from left to right, with a class expanded where it stands. "before" sets width
// 1 and then takes 10 from the class; "after" takes 10 and then sets 1.
TEST(LayoutBuilderTest, ClassesApplyAtTheirPositionGlobalTableFirst) {
  auto built = Build(
      L"<Window><Class name=\"w\" width=\"20\" height=\"7\"/>"
      L"<Class name=\"own\" height=\"9\"/>"
      L"<VBox>"
      L"<Control name=\"before\" width=\"1\" class=\"w\"/>"
      L"<Control name=\"after\" class=\"w\" width=\"1\"/>"
      L"<Control name=\"both\" class=\"w own\"/>"
      L"<Control name=\"broken\" class=\"broken\"/>"
      L"</VBox></Window>",
      {{L"w", L"width=\"10\""}, {L"broken", L"height=\"3\" width=5 margin=\"1\""}});
  EXPECT_EQ(Find(*built.root, L"before")->GetFixedWidth(), 10);
  EXPECT_EQ(Find(*built.root, L"after")->GetFixedWidth(), 1);
  // The global "w" wins over the window's "w" (so no height 7); "own" is the window's.
  EXPECT_EQ(Find(*built.root, L"both")->GetFixedHeight(), 9);
  // Class text is read up to the first malformed attribute: height 3 is kept, the unquoted width=5
  // stops the reading, and the margin behind it is never reached.
  ui::Control* broken = Find(*built.root, L"broken");
  EXPECT_EQ(broken->GetFixedHeight(), 3);
  EXPECT_EQ(broken->GetFixedWidth(), ui::kLengthStretch);
  EXPECT_EQ(broken->GetMargin(), (ui::UiRect{}));
  // The window's own class is still recorded, as its attribute text without the name, even though
  // a global class of that name took precedence.
  EXPECT_EQ(built.window_classes[L"w"], L"width=\"20\" height=\"7\"");
}

TEST(LayoutBuilderTest, AttributeValuesAsTheControlsSeeThem) {
  auto built = Build(
      L"<Window><VBox>"
      L"<Button name=\"back\" text=\"&lt;返回\" tooltiptext=\"关闭<n>窗口\" margin=\"18,10,0\"/>"
      L"<Label name=\"hidden\" visible=\"False\"/>"
      L"<CheckBox name=\"opt\" selected=\"true\" selected=\"true\"/>"
      L"<HBox name=\"pad\" padding=\"15,10\"/>"
      L"<Label name=\"tp\" textpadding=\"10,10\" width=\"-3\" height=\"stretch\"/>"
      L"</VBox></Window>");
  auto* back = dynamic_cast<ui::Button*>(Find(*built.root, L"back"));
  EXPECT_EQ(back->GetText(), L"<返回");
  // The mark <n> inside a tooltip text turns into a line break.
  EXPECT_EQ(back->GetToolTipText(), L"关闭\r\n窗口");
  EXPECT_EQ(back->GetMargin(), (ui::UiRect{18, 10, 0, 0}));
  // Booleans are case-sensitive: "False" is not "true" and so hides the label, as any other word
  // would.
  EXPECT_FALSE(Find(*built.root, L"hidden")->IsVisible());
  auto* opt = dynamic_cast<ui::CheckBox*>(Find(*built.root, L"opt"));
  EXPECT_TRUE(opt->IsSelected());
  // The attribute is given twice in the XML. Both must set the state, not toggle it, and one key
  // press must then unselect exactly once.
  int unselects = 0;
  opt->AttachUnSelect([&unselects](const ui::EventArgs&) { return ++unselects, true; });
  opt->OnKeyDown(VK_SPACE);  // one flip, as with a single attribute
  EXPECT_FALSE(opt->IsSelected());
  EXPECT_EQ(unselects, 1);
  EXPECT_EQ(static_cast<ui::Box*>(Find(*built.root, L"pad"))->GetPadding(),
            (ui::UiRect{15, 10, 0, 0}));
  auto* tp = dynamic_cast<ui::Label*>(Find(*built.root, L"tp"));
  EXPECT_EQ(tp->GetTextPadding(), (ui::UiRect{10, 10, 0, 0}));
  EXPECT_EQ(tp->GetFixedWidth(), ui::kLengthAuto);  // a negative length is ignored
  EXPECT_EQ(tp->GetFixedHeight(), ui::kLengthStretch);
}

TEST(LayoutBuilderTest, PaintedImageFilesAreThoseOfShownControlsInTheirState) {
  auto built = Build(
      L"<Window><VBox bkimage=\"file='bg.png' corner='1,1,1,1'\">"
      L"<Button normalimage=\"btn.png\" hotimage=\"btn_hot.png\"/>"
      L"<HBox visible=\"false\" bkimage=\"hidden.png\"><Button normalimage=\"inner.png\"/></HBox>"
      L"<HBox><Label bkimage=\"../public/x.png\"/><Button visible=\"false\" normalimage=\"n.png\"/>"
      L"</HBox></VBox></Window>");
  ASSERT_NE(built.root, nullptr);
  std::vector<std::wstring> files;
  built.root->AppendPaintedImageFiles(&files, ui::Reach::kShown);
  EXPECT_EQ(files, (std::vector<std::wstring>{L"bg.png", L"btn.png", L"../public/x.png"}));
  // The other pages' pictures, for decoding ahead once the window shows.
  files.clear();
  built.root->AppendPaintedImageFiles(&files, ui::Reach::kHiddenToo);
  EXPECT_EQ(files, (std::vector<std::wstring>{L"bg.png", L"btn.png", L"hidden.png", L"inner.png",
                                              L"../public/x.png", L"n.png"}));
}

TEST(ControlEventsTest, ClicksBubbleToTheRootWithTheSender) {
  auto built = Build(L"<Window><VBox><HBox><Button name=\"b\"/></HBox></VBox></Window>");
  std::vector<std::wstring> seen;
  // The sender stays the clicked button while the event climbs, so one handler at the root can
  // tell the controls below it apart.
  built.root->AttachBubbledEvent(ui::EventType::kClick, [&seen](const ui::EventArgs& args) {
    seen.push_back(L"root:" + args.sender->GetName());
    return false;
  });
  ui::Control* button = Find(*built.root, L"b");
  button->AttachClick([&seen](const ui::EventArgs& args) {
    seen.push_back(L"own:" + args.sender->GetName());
    return false;
  });
  button->OnKeyDown(VK_SPACE);
  // The button's own handler runs first, and its return value of false does not keep the click
  // from reaching the root.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"own:b", L"root:b"}));
}

}  // namespace
