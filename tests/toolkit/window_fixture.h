// What the tests of real toolkit windows share: the fixture skin,
// tests/toolkit/fixtures/window of the source tree (global.xml with the
// "vscrollbar" class), started once per test suite; and a message pump.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "toolkit/skin/global_manager.h"

namespace toolkit_test {

class FixtureSkinTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::wstring root = L"Z:";
    for (const char* p = getenv("VX_SOURCE_DIR"); p && *p; ++p) {
      root += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    }
    ui::GlobalManager::Startup(root + L"\\tests\\toolkit\\fixtures\\window\\", L"themes\\default",
                               L"lang\\zh_CN");
  }
  static void TearDownTestSuite() { ui::GlobalManager::Shutdown(); }
};

// Dispatches the thread's messages (the windows' timers among them) for `ms`
// milliseconds.
inline void PumpFor(int ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (GetTickCount64() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(2);
  }
}

}  // namespace toolkit_test
