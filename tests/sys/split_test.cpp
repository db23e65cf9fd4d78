/*
 * Pins down how the three splitters treat empty pieces. SplitString keeps leading and inner ones,
 * SplitList drops them all, and GetNameField returns an existing empty field as "" but a field
 * that is not there as "empty".
 */
#include <gtest/gtest.h>

#include "split.h"

namespace {

using Narrow = std::vector<std::string>;
using Wide = std::vector<std::wstring>;

TEST(SplitTest, SplitStringKeepsInnerEmptyPiecesButNoTrailingOne) {
  EXPECT_EQ(sys::SplitString("a__b", "_"), (Narrow{"a", "", "b"}));
  EXPECT_EQ(sys::SplitString("a_b_", "_"), (Narrow{"a", "b"}));
  EXPECT_EQ(sys::SplitString("_a", "_"), (Narrow{"", "a"}));
  EXPECT_EQ(sys::SplitString("abc", "_"), (Narrow{"abc"}));
  // SplitString takes the separator as one whole string, while SplitList below splits at any
  // single character of its separator.
  EXPECT_EQ(sys::SplitString("a::b", "::"), (Narrow{"a", "b"}));
}

TEST(SplitTest, SplitListDropsEmptyPiecesAndKeepsSpaces) {
  EXPECT_EQ(sys::SplitList(L"a.dll||b.dll|", L"|"), (Wide{L"a.dll", L"b.dll"}));
  EXPECT_EQ(sys::SplitList(L"|x| y |", L"|"), (Wide{L"x", L" y "}));
  EXPECT_EQ(sys::SplitList(L"", L"|"), Wide{});
  EXPECT_EQ(sys::SplitList(L"a,b;c", L",;"), (Wide{L"a", L"b", L"c"}));
}

TEST(SplitTest, InstallerNameFields) {
  struct Case {
    const char* name;
    const char* pos;
    const char* bdvid;
  };
  // Fields count from 0 and come back in lower case: "VexaroSetup_A1_XyZ_more" gives "a1" for 1
  // and "xyz" for 2, and the rest is ignored.
  const Case cases[] = {
      {"Setup_123_abc", "123", "abc"},
      {"Setup_123", "123", "empty"},
      {"setup", "empty", "empty"},
      {"VexaroSetup_A1_XyZ_more", "a1", "xyz"},
      {"a_b_c (1)", "b", "c (1)"},
      {"Setup__x", "", "x"},
      // A double-byte character whose trail byte is an upper-case letter.
      {"Setup_\x81\x41Q_\xD6\xD0", "\x81\x41q", "\xD6\xD0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sys::GetNameField(c.name, 1), c.pos) << c.name;
    EXPECT_EQ(sys::GetNameField(c.name, 2), c.bdvid) << c.name;
  }
}

}  // namespace
