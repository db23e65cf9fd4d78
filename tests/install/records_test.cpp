#include <gtest/gtest.h>

#include <string>

#include "install_records.h"
#include "test_support.h"

namespace {

using namespace install_test;

bool IsMachineId(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string StoredMachineId() {
  char buffer[256] = {};
  DWORD size = sizeof(buffer);
  if (RegGetValueA(HKEY_CURRENT_USER, install::kMakerKey, install::kMachineIdValue, RRF_RT_REG_SZ,
                   nullptr, buffer, &size) != ERROR_SUCCESS) {
    return "<missing>";
  }
  return buffer;
}

TEST(MachineIdTest, MadeOnceAndKeptWhateverItHolds) {
  RegDeleteTreeA(HKEY_CURRENT_USER, install::kMakerKey);
  const std::string first = install::LoadMachineId();
  EXPECT_TRUE(IsMachineId(first)) << first;
  EXPECT_EQ(StoredMachineId(), first);
  EXPECT_EQ(install::LoadMachineId(), first);

  // An empty value counts as none: a new identifier replaces it.
  RegSetKeyValueA(HKEY_CURRENT_USER, install::kMakerKey, install::kMachineIdValue, REG_SZ, "", 1);
  const std::string second = install::LoadMachineId();
  EXPECT_TRUE(IsMachineId(second)) << second;
  EXPECT_NE(second, first);
  EXPECT_EQ(StoredMachineId(), second);

  // Any text is kept as it is.
  const char odd[] = "not hex, but ours";
  RegSetKeyValueA(HKEY_CURRENT_USER, install::kMakerKey, install::kMachineIdValue, REG_SZ, odd,
                  sizeof(odd));
  EXPECT_EQ(install::LoadMachineId(), odd);
  RegDeleteTreeA(HKEY_CURRENT_USER, install::kMakerKey);
}

}  // namespace
