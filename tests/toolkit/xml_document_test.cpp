/*
 * Checks which texts ui::XmlDocument accepts, the exact error it gives for the ones it refuses,
 * and the element tree it leaves behind. Malformed texts sit in a table that drives one
 * parameterised test, while the separate tests cover decoding, the attribute limit and the depth
 * limit. Only the depth test parses several times with the same document, so it also shows that a
 * failed parse can follow a successful one.
 */
#include "toolkit/xml/xml_document.h"

#include <gtest/gtest.h>

namespace {

struct ErrorCase {
  const wchar_t* xml;
  const wchar_t* error;
};

class XmlErrorTest : public testing::TestWithParam<ErrorCase> {};

// The error must match in full, so a message with a position or element name added would fail. A
// refused text leaves no partial tree.
TEST_P(XmlErrorTest, RejectsWithFixedText) {
  ui::XmlDocument doc;
  EXPECT_FALSE(doc.Parse(GetParam().xml));
  EXPECT_EQ(doc.last_error(), GetParam().error);
  EXPECT_EQ(doc.root(), nullptr);
}

// A closing tag is unmatched both when its name differs from the open element and when nothing is
// open. Single quotes do not delimit a value.
INSTANTIATE_TEST_SUITE_P(
    Errors, XmlErrorTest,
    testing::Values(ErrorCase{L"", L"Expected start tag"},
                    ErrorCase{L"stray <Window/>", L"Expected start tag"},
                    ErrorCase{L"< Window/>", L"Error parsing element name"},
                    ErrorCase{L"<Window/ >", L"Expected start-tag closing"},
                    ErrorCase{L"<Window a=\"1\"", L"Expected start-tag closing"},
                    ErrorCase{L"<Window>", L"Expected end-tag start"},
                    ErrorCase{L"<Window><Label></Window>", L"Unmatched closing tag"},
                    ErrorCase{L"</Window>", L"Unmatched closing tag"},
                    ErrorCase{L"<Window a=\"1\" b/>", L"Error while parsing attributes"},
                    ErrorCase{L"<Window size='600,400'/>", L"Expected attribute value"},
                    ErrorCase{L"<Window a=\"1/>", L"Error while parsing attribute string"}));

// The five standard entities are decoded, while &nbsp; and a bare & stay as written. Double blanks
// and line breaks inside a value survive.
TEST(XmlDocumentTest, SkipsDeclarationCommentsAndTextAndKeepsValuesVerbatim) {
  ui::XmlDocument doc;
  ASSERT_TRUE(doc.Parse(
      L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- a comment -->\n"
      L"<Window size=\"600,400\">text is ignored<!-- x -->\n"
      L"  <Label text=\"&lt;返回 &amp; &gt;&quot;&apos; &nbsp; a&b\" t2=\"two  blanks\nline\"/>"
      L"  <VBox></VBox >\n</Window >"));
  const ui::XmlElement* root = doc.root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name, L"Window");
  EXPECT_EQ(root->Attribute(L"size"), L"600,400");
  // Text and comments between the tags add no children.
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0]->Attribute(L"text"), L"<返回 & >\"' &nbsp; a&b");
  EXPECT_EQ(root->children[0]->Attribute(L"t2"), L"two  blanks\nline");
  EXPECT_EQ(root->children[1]->name, L"VBox");
}

TEST(XmlDocumentTest, KeepsOrderAndRepeatsAndSeesAtMost64Attributes) {
  std::wstring xml = L"<Control a=\"1\" a=\"2\"";
  for (int i = 0; i < 70; ++i)
    xml += L" n" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
  xml += L"/>";
  ui::XmlDocument doc;
  ASSERT_TRUE(doc.Parse(xml));
  const auto& attrs = doc.root()->attributes;
  // The two "a" attributes and n0 to n61 make 64; n62 to n69 are dropped without failing the
  // parse.
  ASSERT_EQ(attrs.size(), 64u);
  EXPECT_EQ(attrs[0].value, L"1");
  EXPECT_EQ(attrs[1].value, L"2");
  EXPECT_EQ(attrs[63].name, L"n61");
}

TEST(XmlDocumentTest, RefusesNestingDeeperThanTheLimitBeforeTheStackRunsOut) {
  // Opens and closes the same number of elements, so the text is well formed and depth alone can
  // make it fail.
  auto nested = [](size_t depth) {
    std::wstring xml;
    for (size_t i = 0; i < depth; ++i) xml += L"<Box>";
    for (size_t i = 0; i < depth; ++i) xml += L"</Box>";
    return xml;
  };
  ui::XmlDocument doc;
  EXPECT_TRUE(doc.Parse(nested(ui::XmlDocument::kMaxDepth)));
  for (size_t depth : {ui::XmlDocument::kMaxDepth + 1, size_t{200000}}) {
    EXPECT_FALSE(doc.Parse(nested(depth))) << depth;
    EXPECT_EQ(doc.last_error(), L"Elements nested too deeply");
  }
}

}  // namespace
