// The window tests' skin: tests/toolkit/fixtures/window of the source tree
// (global.xml with the "vscrollbar" class), started once per test suite.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace toolkit_test
