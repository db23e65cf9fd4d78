/*
 * Runs RegisterShellIntegration in a fresh folder for three profiles and judges it by the files
 * that appear there. Copies of one recording program stand in for the association tool and the
 * post-install tool, and copies of a marker DLL stand in for the libraries to register. Their
 * traces may turn up some time after the call, so the test first waits for what must appear and
 * looks last for what must not.
 */
#include "shell_integration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/text.h"
#include "test_support.h"

namespace {

using install::ShellIntegrationProfile;
using namespace install_test;

struct IntegrationCase {
  const char* label;
  int os_bits;
  // Names are separated by |, and empty items are skipped: "a.dll||b.dll|" gives a.dll and b.dll.
  const wchar_t* register_dlls;
  const wchar_t* register_dlls64;
  const wchar_t* register_dlls_any;
  std::vector<std::wstring> registered;
  std::vector<std::wstring> not_registered;
  const wchar_t* menu_dll;  // handed to the association tool
};

class ShellIntegrationTest : public testing::TestWithParam<IntegrationCase> {};

TEST_P(ShellIntegrationTest, StartsTheToolsAndRegistersTheListForThisBitness) {
  const IntegrationCase& c = GetParam();
  // A space in the folder: every path must reach the tools as one argument.
  const std::wstring dir = FreshDir(sys::Utf8ToWide(c.label) + L" dir");
  // The recorder leaves its arguments in a log named after its own file, so one program can play
  // both tools under two names.
  const std::wstring recorder = EnvPath(L"VX_HARNESS_BIN") + L"\\record_launch.exe";
  CreateDirectoryW((dir + L"tools").c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(recorder.c_str(), (dir + L"tools\\assoc.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(recorder.c_str(), (dir + L"post.exe").c_str(), FALSE));
  for (const wchar_t* dll : {L"a.dll", L"b.dll", L"c.dll", L"d.dll"}) {
    ASSERT_TRUE(CopyFileW(EnvPath(L"VX_MARKER_DLL").c_str(), (dir + dll).c_str(), FALSE));
  }

  ShellIntegrationProfile profile;
  profile.assoc_tool = L"tools\\assoc.exe";
  profile.menu_dll = L"zelclipmorphmenu.dll";
  profile.menu_dll64 = L"zelclipmorphmenu64.dll";
  profile.post_install_tool = L"post.exe";
  profile.post_install_args = L"--after \"install\"";
  profile.register_dlls = c.register_dlls;
  profile.register_dlls64 = c.register_dlls64;
  profile.register_dlls_any = c.register_dlls_any;
  install::RegisterShellIntegration(profile, dir, c.os_bits);

  for (const std::wstring& dll : c.registered) {
    EXPECT_TRUE(WaitForFile(dir + dll + L".registered", 30000)) << sys::WideToUtf8(dll);
  }
  const std::wstring assoc_log = dir + L"tools\\assoc.exe.log";
  // The quotes belong to the expected argument, since the folder's name holds a space.
  const std::string regdll = "regdll=\"" + sys::WideToUtf8(dir + c.menu_dll) + "\"";
  std::string log;
  // Up to 200 rounds of 50 ms, about ten seconds in all. Both texts are awaited, in either order,
  // and on a timeout the checks below fail and print the log.
  for (int i = 0; i < 200; ++i) {
    log = ReadFileBytes(assoc_log);
    if (log.find("relatefile") != std::string::npos && log.find(regdll) != std::string::npos) break;
    Sleep(50);
  }
  EXPECT_NE(log.find("relatefile\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(regdll + "\r\n"), std::string::npos) << log;
  ASSERT_TRUE(WaitForFile(dir + L"post.exe.log", 10000));
  // The log can exist before its text is written, so its appearance alone is not enough to read
  // it.
  Sleep(200);
  EXPECT_NE(ReadFileBytes(dir + L"post.exe.log").find("--after \"install\""), std::string::npos);

  Sleep(1000);  // the lists are registered side by side: give a wrong one time to show
  for (const std::wstring& dll : c.not_registered) {
    EXPECT_FALSE(Exists(dir + dll + L".registered")) << sys::WideToUtf8(dll);
  }
}

// bits32 expects register_dlls and the list for any bitness, bits64 expects register_dlls64 and
// again the list for any. In only64 register_dlls is empty, and then c.dll from the 64-bit list is
// not registered even on 64 bits, while d.dll still is.
INSTANTIATE_TEST_SUITE_P(Profiles, ShellIntegrationTest,
                         testing::Values(IntegrationCase{"bits32",
                                                         32,
                                                         L"a.dll||b.dll|",
                                                         L"c.dll",
                                                         L"d.dll",
                                                         {L"a.dll", L"b.dll", L"d.dll"},
                                                         {L"c.dll"},
                                                         L"zelclipmorphmenu.dll"},
                                         IntegrationCase{"bits64",
                                                         64,
                                                         L"a.dll||b.dll|",
                                                         L"c.dll",
                                                         L"d.dll",
                                                         {L"c.dll", L"d.dll"},
                                                         {L"a.dll", L"b.dll"},
                                                         L"zelclipmorphmenu64.dll"},
                                         IntegrationCase{"only64",
                                                         64,
                                                         L"",
                                                         L"c.dll",
                                                         L"|d.dll",
                                                         {L"d.dll"},
                                                         {L"c.dll"},
                                                         L"zelclipmorphmenu64.dll"}),
                         [](const testing::TestParamInfo<IntegrationCase>& info) {
                           // The label becomes part of the test's name, so it must be unique in
                           // the suite and hold only letters and digits.
                           return info.param.label;
                         });

}  // namespace
