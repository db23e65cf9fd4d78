#include "safe_entry_name.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const wchar_t* entry;
  // Empty when nothing of the entry is left, as for "a/..".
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
      {L"/", L""},  // these name the install folder itself
      {L"C:", L""},
      {L".\\", L""},
      {L"./.", L""},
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

struct AmbiguityCase {
  const wchar_t* name;  // as SafeEntryName leaves it
  bool unambiguous;
};

TEST(IsUnambiguousNameTest, RefusesNamesWindowsWouldReadAsSomethingElse) {
  // The near misses mark the edges of each rule. COM and LPT count as devices with one digit from
  // 1 to 9, so com0 and com10 pass. A tilde marks a short name only with text before it and digits
  // up to the dot or the end of the segment: "PROGRA~12" is refused, while "~1.txt" and
  // "v1.2~3x.txt" pass.
  const AmbiguityCase cases[] = {
      // Streams, reserved characters and control characters.
      {L"a.txt:evil", false},
      {L"bin\\a.txt::$DATA", false},
      {L"a<b.txt", false},
      {L"a>b.txt", false},
      {L"a\"b.txt", false},
      {L"a|b.txt", false},
      {L"a?.txt", false},
      {L"*.txt", false},
      {L"a\tb.txt", false},
      {L"bin\\x\x01", false},
      // Devices, in any case, with an extension, in any segment.
      {L"CON", false},
      {L"con.txt", false},
      {L"nul.txt", false},
      {L"Nul .txt", false},
      {L"PRN", false},
      {L"aux.tar.gz", false},
      {L"COM1", false},
      {L"com9.log", false},
      {L"LPT1", false},
      {L"lpt9.txt", false},
      {L"COM\u00b9", false},
      {L"CONIN$", false},
      {L"bin\\NUL\\a.txt", false},
      // Names Windows trims.
      {L"name.", false},
      {L"name ", false},
      {L"dir.\\a.txt", false},
      {L"dir \\a.txt", false},
      {L".\\a.txt", false},
      // Short-name aliases of another file.
      {L"CLIPMO~1.EXE", false},
      {L"bin\\PROGRA~12\\a.txt", false},
      {L"clipmo~1", false},
      // Names that must still install.
      {L"Clipmorph.exe", true},
      {L"bin\\tools\\a.txt", true},
      {L"bin\\", true},
      {L"console.txt", true},
      {L"nullsoft.dll", true},
      {L"com10.txt", true},
      {L"com0.txt", true},
      {L"lpt.txt", true},
      {L"auxiliary\\conf.ini", true},
      {L"a~b.txt", true},
      {L"backup~.txt", true},
      {L"~1.txt", true},
      {L"v1.2~3x.txt", true},
      {L".hidden", true},
      {L"a..b\\c..txt", true},
      {L"My Apps\\read me.txt", true},
      {L"\u4e2d\u6587\\\u89c6\u9891.txt", true},
      {L"\u00c5ngstr\u00f6m.txt", true},
  };
  for (const AmbiguityCase& c : cases) {
    EXPECT_EQ(install::IsUnambiguousName(c.name), c.unambiguous)
        << "name: " << testing::PrintToString(std::wstring(c.name));
  }
}

}  // namespace
