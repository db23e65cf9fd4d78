/*
 * Checks the text-to-value rules of the skin attributes by feeding literal strings to the parse
 * functions and comparing exact results. The tests run from single values (rectangles, integers,
 * lengths, booleans, colours) up to the quoted image notation and the align words. Most are tables
 * of cases, where a failure prints the input text, so a new rule is usually one new row. Many rows
 * hold malformed input, because skins rely on what the parsers keep as much as on what they
 * reject.
 */
#include <gtest/gtest.h>

#include "toolkit/attr/image_attribute.h"
#include "toolkit/attr/text_style.h"
#include "toolkit/attr/value_syntax.h"

namespace {

using ui::UiRect;

TEST(ValueSyntaxTest, RectangleListsFillMissingValuesWithZero) {
  struct Case {
    const wchar_t* text;
    UiRect rect;
    // Number of values read, not of non-zero ones: "0,82" gives 2 although the rectangle starts
    // with 0.
    int count;
  } cases[] = {
      {L"18,10,0", {18, 10, 0, 0}, 3},   {L"15,10", {15, 10, 0, 0}, 2},
      {L"10", {10, 0, 0, 0}, 1},         {L"0,82", {0, 82, 0, 0}, 2},
      {L"0,0,94,38", {0, 0, 94, 38}, 4}, {L" 1, 2, 3, 4", {1, 2, 3, 4}, 4},
      {L"5;6;7;8", {5, 6, 7, 8}, 4},     {L"", {0, 0, 0, 0}, 0},
      {L"1,,3,4", {1, 0, 0, 0}, 1},  // exactly one separator: ",," stops the list
      // Pixel values beyond any screen are held at the largest length.
      {L"11111111111111110,-99999999,0,9999999",
       {ui::kNoMaxLength, -ui::kNoMaxLength, 0, ui::kNoMaxLength}, 4},
  };
  for (const auto& c : cases) {
    // Starts at -1, so the empty text has to write 0 for the row to pass.
    int count = -1;
    EXPECT_EQ(ui::ParseRectList(c.text, &count), c.rect) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
  }
}

TEST(ValueSyntaxTest, IntegersLengthsAndBooleans) {
  EXPECT_EQ(ui::ParseInteger(L"  -12px"), -12);
  EXPECT_EQ(ui::ParseInteger(L"+7"), 7);
  EXPECT_EQ(ui::ParseInteger(L"abc"), 0);

  struct Case {
    const wchar_t* text;
    bool ok;
    int length;
  } lengths[] = {{L"stretch", true, ui::kLengthStretch},
                 {L"auto", true, ui::kLengthAuto},
                 {L"219", true, 219},
                 {L"0", true, 0},
                 {L"-5", false, 99},
                 {L"2147483647", true, ui::kNoMaxLength},
                 {L"Auto", true, 0}};  // keywords are case-sensitive: reads as 0
  for (const auto& c : lengths) {
    // 99 is a marker: "-5" must return false and leave it untouched, while "0" and "Auto" must
    // overwrite it with 0.
    int length = 99;
    EXPECT_EQ(ui::ParseLength(c.text, &length), c.ok) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
  EXPECT_TRUE(ui::ParseBool(L"true"));
  EXPECT_FALSE(ui::ParseBool(L"True"));
  EXPECT_FALSE(ui::ParseBool(L"1"));
  // A single number goes to all four sides, whereas a longer list follows the rectangle rule:
  // "1,0,1" leaves the fourth side 0.
  EXPECT_EQ(ui::ParseBorderSize(L"2"), (UiRect{2, 2, 2, 2}));
  EXPECT_EQ(ui::ParseBorderSize(L"1,0,1"), (UiRect{1, 0, 1, 0}));
}

TEST(ValueSyntaxTest, HexColoursDropTheFirstCharacter) {
  EXPECT_EQ(ui::ParseHexColor(L"#ffffffff"), 0xFFFFFFFFu);
  EXPECT_EQ(ui::ParseHexColor(L"#80000000"), 0x80000000u);
  EXPECT_EQ(ui::ParseHexColor(L"#333333"), 0x00333333u);
  // The first character goes whatever it is: without '#' the leading f is lost, leaving f333333,
  // that is 0x0F333333.
  EXPECT_EQ(ui::ParseHexColor(L"ff333333"), 0x0F333333u);
  EXPECT_EQ(ui::ParseHexColor(L"#FF3083FE"), 0xFF3083FEu);
  // Reading ends at the first character that is no hex digit, and the digits so far count: 0x12.
  EXPECT_EQ(ui::ParseHexColor(L"#12zz"), 0x12u);
}

// A last value without its closing quote is dropped, so corner='5,5,5,5 leaves a zero corner while
// the source before it stays. Unknown keys are skipped. With an empty file the name stays the
// whole text, yet the source is still read.
TEST(ImageAttributeTest, MiniLanguage) {
  struct Case {
    const wchar_t* value;
    const wchar_t* file;
    int source_count;
    UiRect source;
    int dest_count;
    UiRect corner;
  } cases[] = {
      {L"bg.png", L"bg.png", 0, {}, 0, {}},
      {L"file='x.png' source='0,0,94,38' corner='5,5,5,5", L"x.png", 4, {0, 0, 94, 38}, 0, {}},
      {L"file='Pb_Green.png' corner='6,2,6,2' ", L"Pb_Green.png", 0, {}, 0, {6, 2, 6, 2}},
      {L"file='a.png'  source='0,13,13,26'", L"a.png", 4, {0, 13, 13, 26}, 0, {}},
      {L"file='a.png' dest='0,0,16,16", L"a.png", 0, {}, 0, {}},
      {L"file='a.png',source='0,0,1,1'", L"a.png", 0, {}, 0, {}},  // no blank: stop
      {L"res='r.png' unknown='1' fade='x'", L"r.png", 0, {}, 0, {}},
      {L"file='' source='1,2,3,4'", L"file='' source='1,2,3,4'", 4, {1, 2, 3, 4}, 0, {}},
      {L"file='common_choose.png' source='0,16,16,32' dest='0,0,16,16'",
       L"common_choose.png",
       4,
       {0, 16, 16, 32},
       4,
       {}},
  };
  for (const auto& c : cases) {
    const ui::ImageAttribute image = ui::ParseImageAttribute(c.value);
    EXPECT_EQ(image.file, c.file) << c.value;
    EXPECT_EQ(image.source_count, c.source_count) << c.value;
    // Rows with a count of 0 expect no particular source; their {} only fills the column.
    if (c.source_count) {
      EXPECT_EQ(image.source, c.source) << c.value;
    }
    EXPECT_EQ(image.dest_count, c.dest_count) << c.value;
    EXPECT_EQ(image.corner, c.corner) << c.value;
  }
  const ui::ImageAttribute all =
      ui::ParseImageAttribute(L"file='t.png' fade='128' xtiled='true' ytiled='true' playcount='2'");
  EXPECT_EQ(all.fade, 128);
  EXPECT_TRUE(all.xtiled);
  EXPECT_TRUE(all.ytiled);
  EXPECT_EQ(all.playcount, 2);
}

// Top left is the absence of the other align bits. A word resets both axes: "left" on the button
// style also removes the vertical centring, and "vcenter" on the label style centres horizontally
// too. The single-line bit survives in all rows.
TEST(TextStyleTest, AlignWordsApplyInFixedOrder) {
  const unsigned button = ui::kTextCenter | ui::kTextVCenter | ui::kTextSingleLine;
  const unsigned label = ui::kTextLeft | ui::kTextTop | ui::kTextSingleLine;
  struct Case {
    unsigned start;
    const wchar_t* align;
    unsigned expected;
  } cases[] = {
      {button, L"left", ui::kTextSingleLine},  // top left
      {label, L"center", ui::kTextCenter | ui::kTextSingleLine},
      {label, L"vcenter", ui::kTextCenter | ui::kTextVCenter | ui::kTextSingleLine},
      {button, L"right", ui::kTextRight | ui::kTextSingleLine},
      {label, L"bottom", ui::kTextBottom | ui::kTextSingleLine},
      {button, L"left bottom", ui::kTextBottom | ui::kTextSingleLine},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::ApplyAlignWords(c.start, c.align), c.expected) << c.align;
}

}  // namespace
