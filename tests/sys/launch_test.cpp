#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "desktop_user.h"
#include "folders.h"
#include "launch.h"
#include "test_paths.h"
#include "text.h"

namespace {

// record_launch.exe copied into a scratch folder; its log lands beside it.
struct Recorder {
  std::wstring dir;
  std::wstring exe;
  std::wstring log;
};

Recorder MakeRecorder(const std::wstring& name) {
  Recorder r;
  r.dir = ScratchDir(name);
  r.exe = r.dir + L"rec.exe";
  r.log = r.exe + L".log";
  CopyFileW((EnvPath(L"VX_HARNESS_BIN") + L"\\record_launch.exe").c_str(), r.exe.c_str(), FALSE);
  sys::CreateDirTree(r.dir + L"work dir");
  return r;
}

std::string Utf8(const std::wstring& w) { return sys::WideToUtf8(w); }

TEST(LaunchTest, RunHiddenPassesCommandLineAndWorkingFolder) {
  const Recorder r = MakeRecorder(L"hidden");
  const std::wstring cmd = L"\"" + r.exe + L"\" one \"two words\"";
  ASSERT_TRUE(sys::RunHidden(cmd, L"", r.dir + L"work dir"));
  ASSERT_TRUE(WaitForFile(r.log, 10000));
  Sleep(200);
  const std::string log = ReadFileBytes(r.log);
  EXPECT_NE(log.find("cmdline=" + Utf8(cmd) + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("cwd=" + Utf8(r.dir + L"work dir")), std::string::npos) << log;
  EXPECT_FALSE(sys::RunHidden(L"\"C:\\no\\such.exe\"", L"", L""));
  EXPECT_FALSE(sys::RunHidden(std::wstring(1100, L'x'), L"", L""));
}

// A child that inherited an exclusive handle would keep the file locked after
// the parent let go of it.
TEST(LaunchTest, RunHiddenChildrenInheritNoHandles) {
  const Recorder r = MakeRecorder(L"inherit");
  const std::wstring held = r.dir + L"held.bin";
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE file = CreateFileW(held.c_str(), GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetEnvironmentVariableW(L"VX_RECORD_LAUNCH_STAY_MS", L"5000");
  const bool started = sys::RunHidden(L"\"" + r.exe + L"\"", L"", L"");
  SetEnvironmentVariableW(L"VX_RECORD_LAUNCH_STAY_MS", nullptr);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WaitForFile(r.log, 10000));  // the child runs (and stays for 5 s)
  CloseHandle(file);
  HANDLE again = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the child holds the parent's handle";
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
}

TEST(LaunchTest, ShellOpenStartsTheFileWithItsParameters) {
  const Recorder r = MakeRecorder(L"shellopen");
  EXPECT_TRUE(sys::ShellOpen(r.exe, L"/assoc \u4e2d"));
  ASSERT_TRUE(WaitForFile(r.log, 10000));
  Sleep(200);
  EXPECT_NE(ReadFileBytes(r.log).find("/assoc " + Utf8(L"\u4e2d")), std::string::npos);
  EXPECT_TRUE(sys::ShellOpen(L"C:\\no\\such.exe", L""));  // always true
}

TEST(LaunchTest, RegisterDllRunsRegsvr32Silently) {
  const std::wstring dir = ScratchDir(L"regdll");
  const std::wstring dll = dir + L"with space\\marker.dll";
  sys::CreateDirTree(dir + L"with space");
  ASSERT_TRUE(CopyFileW((EnvPath(L"VX_SYS_BIN") + L"\\marker_dll.dll").c_str(), dll.c_str(),
                        FALSE));
  EXPECT_EQ(sys::RegisterDllCommandLine(dll), L"regsvr32.exe /s \"" + dll + L"\"");
  ASSERT_TRUE(sys::RegisterDll(dll));
  EXPECT_TRUE(WaitForFile(dll + L".registered", 20000));
}

// shell_window.exe as the desktop shell while the object lives.
class ShellStandIn {
 public:
  ShellStandIn(const std::wstring& stop_file, const wchar_t* option) : stop_file_(stop_file) {
    std::wstring cmd = L"\"" + EnvPath(L"VX_HARNESS_BIN") + L"\\shell_window.exe\" \"" +
                       stop_file + L"\"" + option;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &process_)) {
      return;
    }
    for (int i = 0; i < 200 && !GetShellWindow(); ++i) Sleep(100);
  }
  ~ShellStandIn() {
    if (!process_.hProcess) return;
    HANDLE f = CreateFileW(stop_file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  ShellStandIn(const ShellStandIn&) = delete;
  ShellStandIn& operator=(const ShellStandIn&) = delete;

 private:
  std::wstring stop_file_;
  PROCESS_INFORMATION process_{};
};

int Elevation(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size)) return -1;
  return elevation.TokenIsElevated != 0 ? 1 : 0;
}

// The elevation of the token the calling thread acts with; -1 when it acts with
// the process's own.
int ThreadTokenElevation() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return -1;
  const int elevation = Elevation(token);
  CloseHandle(token);
  return elevation;
}

TEST(LaunchTest, RunAsDesktopUserNeedsTheShell) {
  const Recorder r = MakeRecorder(L"desktop");
  // Nothing in a fresh prefix has declared itself the shell.
  ASSERT_EQ(GetShellWindow(), nullptr);
  EXPECT_FALSE(sys::DesktopUser::FromShell().found());
  EXPECT_FALSE(sys::RunAsDesktopUser(r.exe, r.dir + L"work dir"));
  Sleep(300);
  EXPECT_EQ(GetFileAttributesW(r.log.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The shell of a UAC desktop runs with the limited token; on a desktop without
// UAC (or as the built-in Administrator) with the full one, which is then the
// user's own level. Either way the program starts with the shell's token, and the
// installer acts as the shell's user with exactly that token. (Wine's
// CreateProcessWithTokenW gives the child the caller's token whatever it is
// handed: the log says elevated=1 there; the thread token shows the choice.)
TEST(LaunchTest, RunAsDesktopUserStartsWithTheShellsTokenWhateverItsElevation) {
  const struct {
    const wchar_t* option;
    int elevation;
  } shells[] = {{L"", 0}, {L" --elevated", 1}};
  for (const auto& shell : shells) {
    const std::wstring name = shell.elevation ? L"desktop-elevated" : L"desktop-limited";
    SCOPED_TRACE(sys::WideToUtf8(name));
    const Recorder r = MakeRecorder(name);
    {
      const ShellStandIn stand_in(r.dir + L"stop-shell", shell.option);
      ASSERT_NE(GetShellWindow(), nullptr);
      EXPECT_TRUE(sys::RunAsDesktopUser(r.exe, r.dir + L"work dir"));
      EXPECT_TRUE(WaitForFile(r.log, 10000));
      Sleep(200);
      const std::string log = ReadFileBytes(r.log);
      EXPECT_NE(log.find("cmdline=\"" + Utf8(r.exe) + "\"\r\n"), std::string::npos) << log;
      EXPECT_NE(log.find("cwd=" + Utf8(r.dir + L"work dir")), std::string::npos) << log;

      const sys::DesktopUser user = sys::DesktopUser::FromShell();
      ASSERT_TRUE(user.found());
      EXPECT_EQ(Elevation(user.token()), shell.elevation);
      EXPECT_EQ(ThreadTokenElevation(), -1);
      {
        const sys::ActAsDesktopUser acting(user);
        EXPECT_TRUE(acting.active());
        EXPECT_EQ(ThreadTokenElevation(), shell.elevation);
      }
      EXPECT_EQ(ThreadTokenElevation(), -1) << "still acting as the desktop user";
    }
    for (int i = 0; i < 100 && GetShellWindow(); ++i) Sleep(100);
  }
}

}  // namespace
