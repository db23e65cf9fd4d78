/*
 * Starts other programs by different routes: with the desktop user's token, through the shell, or
 * as a hidden child process. No route waits for the program it starts; process handles that come
 * back are closed at once, which leaves the program running. DLL registration is built on the
 * hidden route, with regsvr32 taken from the system folder.
 */
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "desktop_user.h"
#include "launch.h"
#include "text.h"

namespace sys {
namespace {

// Gives a writable copy with its closing null, because the process creation calls take a non-const
// command line. The quotes keep a path with spaces as one argument: C:\a b\c.exe becomes "C:\a
// b\c.exe".
std::vector<wchar_t> QuotedCommandLine(const std::wstring& program) {
  const std::wstring quoted = L"\"" + program + L"\"";
  return std::vector<wchar_t>(quoted.c_str(), quoted.c_str() + quoted.size() + 1);
}

}  // namespace

bool RunAsDesktopUser(const std::wstring& program, const std::wstring& working_dir) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  std::vector<wchar_t> command_line = QuotedCommandLine(program);

  // Stays alive until the function returns, so the token is still usable in the call below.
  const DesktopUser user = DesktopUser::FromShell();
  if (!user.found()) return false;
  const BOOL created = CreateProcessWithTokenW(
      user.token(), 0, program.c_str(), command_line.data(), NORMAL_PRIORITY_CLASS, nullptr,
      working_dir.empty() ? nullptr : working_dir.c_str(), &startup, &process);
  if (created) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return created != FALSE;
}

bool ShellOpen(const std::wstring& file, const std::wstring& parameters) {
  // The shell may hand the start to COM-based extensions, which need an initialized apartment on
  // this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  // No error dialog: a failed start shows nothing to the user.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOW;
  // The process handle can be null even on success, for example when a program already running
  // takes the file.
  if (ShellExecuteExW(&info) && info.hProcess) CloseHandle(info.hProcess);
  // Only a successful initialization is balanced, S_FALSE (already initialized) included. If the
  // thread has another apartment model, the call above failed and there is nothing to undo.
  if (SUCCEEDED(com)) CoUninitialize();
  return true;
}

bool RunHidden(const std::wstring& command_line, const std::wstring& program,
               const std::wstring& working_dir) {
  constexpr size_t kMaxCommandLine = 1024;
  // Up to 1023 characters pass, which with the closing null fill 1024; longer lines are refused,
  // not cut.
  if (command_line.size() >= kMaxCommandLine) return false;
  // CreateProcessW may write into the command line, so it gets a copy. With an empty `program` the
  // executable is taken from the first word of this line.
  std::vector<wchar_t> buffer(command_line.c_str(), command_line.c_str() + command_line.size() + 1);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  // The child inherits none of the installer's handles (the held package among them).
  if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), buffer.data(), nullptr, nullptr,
                      FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      working_dir.empty() ? nullptr : working_dir.c_str(), &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// /s keeps regsvr32 from showing message boxes. For C:\a b\c.dll the result is regsvr32.exe /s
// "C:\a b\c.dll".
std::wstring RegisterDllCommandLine(const std::wstring& dll_path) {
  return L"regsvr32.exe /s \"" + dll_path + L"\"";
}

bool RegisterDll(const std::wstring& dll_path) {
  wchar_t system_dir[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
  // On success n is the length without the null; a value of MAX_PATH or more is the size needed,
  // and the buffer then holds no usable path.
  if (n == 0 || n >= MAX_PATH) return false;
  const std::wstring regsvr32 = std::wstring(system_dir, n) + L"\\regsvr32.exe";
  // The full path keeps Windows from searching other folders for regsvr32. True means it was
  // started; its exit code is not read.
  return RunHidden(RegisterDllCommandLine(dll_path), regsvr32, L"");
}

}  // namespace sys
