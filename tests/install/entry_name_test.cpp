#include "entry_name.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const wchar_t* entry;
  const wchar_t* safe;
};

TEST(SafeEntryNameTest, KeepsEveryNameInsideTheInstallFolder) {
  const NameCase cases[] = {
      {L"bin/tools/a.txt", L"bin\\tools\\a.txt"},
      {L"bin/", L"bin\\"},
      {L"../evil.txt", L"evil.txt"},
      {L"..\\..\\evil.txt", L"evil.txt"},
      {L"a/b/../c.txt", L"c.txt"},  // everything before a ".." goes too
      {L"a/../../b/c.txt", L"b\\c.txt"},
      {L"..", L""},
      {L"a/..", L""},
      {L"C:/evil.txt", L"evil.txt"},
      {L"c:\\Windows\\evil.txt", L"Windows\\evil.txt"},
      {L"C:evil.txt", L"evil.txt"},
      {L"C:../evil.txt", L"evil.txt"},  // the drive hid a parent segment
      {L"..\\C:\\evil.txt", L"evil.txt"},
      {L"/abs.txt", L"abs.txt"},
      {L"\\\\server\\share\\x.txt", L"server\\share\\x.txt"},
      {L"sub/.. ./x.txt", L"x.txt"},  // Windows trims trailing dots and spaces
      {L"sub/.../x.txt", L"x.txt"},
      {L"a..b/c..txt", L"a..b\\c..txt"},  // dots inside a name are no segment
      {L"./a.txt", L".\\a.txt"},
      {L"\u4e2d\u6587/\u89c6\u9891.txt", L"\u4e2d\u6587\\\u89c6\u9891.txt"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(install::SafeEntryName(c.entry), c.safe)
        << "entry: " << testing::PrintToString(std::wstring(c.entry));
  }
}

}  // namespace
