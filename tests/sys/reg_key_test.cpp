/*
 * Exercises the string reads and writes of sys::RegKey against the live HKEY_CURRENT_USER hive.
 * One test clears the scratch tree and writes through the class; the other plants values of
 * different types with plain Win32 calls and reads them back. The keys stay in place at the end,
 * because the driver queries one of them afterwards.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "reg_key.h"

namespace {

constexpr char kTestKey[] = "Software\\VexaroTests\\RegKey";

TEST(RegKeyTest, WriteCreatesMissingKeysAndReadsBack) {
  // Clearing the whole tree makes the write below create every level down to Deep; on a first run
  // there is nothing to delete, so the result is ignored.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\VexaroTests");
  sys::RegKey hkcu(HKEY_CURRENT_USER);
  // The driver checks this value with `wine reg query` after the run.
  ASSERT_TRUE(hkcu.WriteString(std::string(kTestKey) + "\\Deep", "written", "hello \xD6\xD0"));
  std::string text;
  // 99 is no registry type, so a changed value must come from the call.
  DWORD type = 99;
  ASSERT_TRUE(hkcu.ReadString(std::string(kTestKey) + "\\Deep", "written", text, type));
  EXPECT_EQ(text, "hello \xD6\xD0");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}

TEST(RegKeyTest, ReadingOtherTypesAndMissingEntries) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 7;
  RegSetValueExA(key, "dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  // Five bytes: two terminated strings plus the literal's own NUL, which closes the REG_MULTI_SZ
  // list.
  const char multi[] = "a\0b\0";
  RegSetValueExA(key, "multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi),
                 sizeof(multi));
  const char expand[] = "%TEMP%\\x";
  RegSetValueExA(key, "expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand),
                 sizeof(expand));
  RegCloseKey(key);

  sys::RegKey hkcu(HKEY_CURRENT_USER);
  std::string text = "unchanged";
  DWORD type = 99;
  EXPECT_TRUE(hkcu.ReadString(kTestKey, "dword", text, type));
  // A value that is not text still counts as found: its type is reported and the text is left
  // alone.
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(text, "unchanged");

  EXPECT_TRUE(hkcu.ReadString(kTestKey, "multi", text, type));
  // The stored bytes come back whole, terminators included.
  EXPECT_EQ(text, std::string(multi, sizeof(multi)));
  EXPECT_TRUE(hkcu.ReadString(kTestKey, "expand", text, type));
  EXPECT_EQ(text, std::string(expand, sizeof(expand)));  // not expanded

  text = "unchanged";
  type = 99;
  EXPECT_FALSE(hkcu.ReadString("Software\\VexaroTests\\Missing", "x", text, type));
  EXPECT_EQ(type, 99u);
  EXPECT_EQ(text, "unchanged");
  EXPECT_FALSE(hkcu.ReadString(kTestKey, "missing", text, type));
  // The type tells the two failures apart: a missing key leaves it at 99, a missing value in an
  // existing key sets it to 0.
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(text, "unchanged");
}

}  // namespace
