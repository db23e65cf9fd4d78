#include <gtest/gtest.h>

#include <string>

#include "text.h"

namespace {

TEST(TextTest, Utf8RoundTripAndInvalidBytes) {
  EXPECT_EQ(sys::Utf8ToWide("\xE4\xB8\xAD\xE6\x96\x87"), L"\u4e2d\u6587");
  EXPECT_EQ(sys::WideToUtf8(L"\u4e2d\u6587"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(sys::Utf8ToWide("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(sys::Utf8ToWide(""), L"");
  EXPECT_EQ(sys::WideToUtf8(L""), "");
  // Stops at the first NUL.
  EXPECT_EQ(sys::Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
}

TEST(TextTest, CodePage936ConversionsEndAtTheFirstUnconvertibleCharacter) {
  const std::string zhongwen = "\xD6\xD0\xCE\xC4";  // 中文 in code page 936
  EXPECT_EQ(sys::WideToAnsi(L"ab\u4e2d\u6587"), "ab" + zhongwen);
  EXPECT_EQ(sys::AnsiToWide("ab" + zhongwen), L"ab\u4e2d\u6587");
  // Thai and an emoji are outside code page 936: the text before them is kept.
  EXPECT_EQ(sys::WideToAnsi(L"ab\u4e2d\u0e01cd"), "ab\xD6\xD0");
  EXPECT_EQ(sys::WideToAnsi(L"x\U0001F600y"), "x");
  // A lead byte without its trail byte ends the conversion.
  EXPECT_EQ(sys::AnsiToWide("ab\x81"), L"ab");
  EXPECT_EQ(sys::WideToAnsi(L""), "");
}

TEST(TextTest, FormatKeepsTextsThatFillOrOverflowTheFirstBuffer) {
  for (size_t len : {0u, 1u, 1023u, 1024u, 1025u, 5000u}) {
    const std::wstring wide(len, L'w');
    const std::string narrow(len, 'n');
    EXPECT_EQ(sys::FormatW(L"%s", wide.c_str()), wide) << len;
    EXPECT_EQ(sys::FormatA("%s", narrow.c_str()), narrow) << len;
  }
  EXPECT_EQ(sys::FormatW(L"%s%s%d", L"C:\\dir\\", L"\u4e2d.exe", 7), L"C:\\dir\\\u4e2d.exe7");
  EXPECT_EQ(sys::FormatA("%s=%lld", "time", 1750409850LL), "time=1750409850");
}

}  // namespace
